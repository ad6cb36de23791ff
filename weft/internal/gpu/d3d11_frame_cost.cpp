/*
 * Each of the four slots holds a disjoint query and two timestamps. Begin opens the first slot not
 * in flight, and End closes it and stamps it with an issue number. Latest polls the in-flight
 * slots without flushing and keeps the newest valid reading in nanoseconds. RefreshPeriod reads
 * the current display frequency of the window's monitor.
 */
#include "weft/internal/gpu/d3d11_frame_cost.h"

namespace weft::gpu {

bool frameCost::Init(ID3D11Device* device) {
  Release();
  if (device == nullptr) return false;
  D3D11_QUERY_DESC disjoint{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
  D3D11_QUERY_DESC stamp{D3D11_QUERY_TIMESTAMP, 0};
  for (slot& s : slots_) {
    if (FAILED(device->CreateQuery(&disjoint, &s.disjoint)) ||
        FAILED(device->CreateQuery(&stamp, &s.begin)) ||
        FAILED(device->CreateQuery(&stamp, &s.end))) {
      // A partial set of queries is dropped, so a failed Init never leaves the object available.
      Release();
      return false;
    }
  }
  available_ = true;
  return true;
}

void frameCost::Begin(ID3D11DeviceContext* context) {
  open_ = nullptr;
  if (!available_) return;
  for (slot& s : slots_) {
    if (s.inFlight) continue;
    context->Begin(s.disjoint.Get());
    context->End(s.begin.Get());
    open_ = &s;
    return;
  }
  // Every set is still in flight: this frame goes unmeasured rather than
  // waiting for one.
}

void frameCost::End(ID3D11DeviceContext* context) {
  if (open_ == nullptr) return;
  context->End(open_->end.Get());
  context->End(open_->disjoint.Get());
  open_->inFlight = true;
  // Issue numbers start at 1, so the first reading passes the check against latestFrame_, which
  // starts at 0.
  open_->frame = ++frames_;
  open_ = nullptr;
}

std::optional<int64_t> frameCost::Latest(ID3D11DeviceContext* context) {
  if (!available_) return std::nullopt;
  constexpr UINT kNoFlush = D3D11_ASYNC_GETDATA_DONOTFLUSH;
  for (slot& s : slots_) {
    if (!s.inFlight) continue;
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock{};
    UINT64 t0 = 0, t1 = 0;
    // S_FALSE: not back yet; the three come back in issue order, the
    // disjoint query last.
    if (context->GetData(s.disjoint.Get(), &clock, sizeof clock, kNoFlush) != S_OK) continue;
    const bool read = context->GetData(s.begin.Get(), &t0, sizeof t0, kNoFlush) == S_OK &&
                      context->GetData(s.end.Get(), &t1, sizeof t1, kNoFlush) == S_OK;
    if (!read) continue;
    // The slot is freed once read, even when the reading is then discarded.
    s.inFlight = false;
    // Slots can come back in any order, so a reading older than one already taken is skipped.
    if (clock.Disjoint || clock.Frequency == 0 || t1 < t0 || s.frame < latestFrame_) continue;
    latestFrame_ = s.frame;
    // Ticks to nanoseconds: whole seconds apart so long costs do not
    // overflow.
    const UINT64 ticks = t1 - t0, f = clock.Frequency;
    // For example, 2'500'000 ticks at 1'000'000 Hz gives 2 s plus 0.5e9 ns, which is 2'500'000'000
    // ns.
    latest_ = int64_t(ticks / f) * 1'000'000'000 + int64_t(double(ticks % f) * 1e9 / double(f));
  }
  return latest_;
}

void frameCost::Release() {
  for (slot& s : slots_) s = slot{};
  open_ = nullptr;
  available_ = false;
  frames_ = 0;
  latestFrame_ = 0;
  latest_.reset();
}

int64_t RefreshPeriod(HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return 0;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  if (mode.dmDisplayFrequency <= 1) return 0;
  // For example, 60 Hz gives 16'666'666 ns.
  return 1'000'000'000 / int64_t(mode.dmDisplayFrequency);
}

}  // namespace weft::gpu
