/*
 * Builds and draws a single status line for packing. Format turns a progress snapshot and the
 * elapsed seconds into text: percent, bytes and files, read rate, compression ratio and a time
 * estimate. Update redraws that text in place over the previous line, keeps the latest snapshot,
 * and draws at most once per 200 ms by the injected clock, which also fixes the start time at
 * construction. Finish redraws the kept snapshot with the total time and ends the line, but only
 * if Update drew at least once.
 */
#include "tools/lumio-pack/progress_line.h"

#include <cmath>

#include "internal/installer/format_bytes.h"

namespace lumio::pack {

namespace {

// Rounds up to whole seconds, then picks the form by size: 45.2 gives "46 s", 203 gives "3:23",
// 8000 gives "2:13:20"; fields after the first are zero padded.
std::string Duration(double seconds) {
  const auto s = static_cast<long long>(std::ceil(seconds));
  char buf[32];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%lld s", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  }
  return buf;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now)), start_(now_()) {}

std::string ProgressLine::Format(const PackProgress& p, double elapsed, bool done) {
  using installer::FormatBytes;
  // A zero total counts as complete, which also avoids dividing by zero; integer division
  // truncates, so 10 MB of 1024 MB shows 0%.
  const int pct = p.totalBytes ? static_cast<int>(p.bytesRead * 100 / p.totalBytes) : 100;
  std::string line = "packing " + std::to_string(pct) + "%: " + FormatBytes(p.bytesRead) + " of " +
                     FormatBytes(p.totalBytes) + ", " + std::to_string(p.filesRead) + " of " +
                     std::to_string(p.totalFiles) + " files";
  // Rates over the first half second say little.
  const bool measured = elapsed >= 0.5 && p.bytesRead > 0;
  // Averaged over the whole run rather than a recent window: 256 MB in 4 s gives 64 MB/s, and the
  // remaining 768 MB at that rate gives 12 s left.
  const double rate = measured ? static_cast<double>(p.bytesRead) / elapsed : 0;
  if (measured) {
    line += ", " + FormatBytes(static_cast<uint64_t>(rate)) + "/s";
    // Written size as a rounded share of bytes read: 64 MB written for 256 MB read shows 25%.
    if (p.bytesWritten > 0) {
      line += ", compressed to " +
              std::to_string(static_cast<int>(
                  std::lround(100.0 * static_cast<double>(p.bytesWritten) / p.bytesRead))) +
              "%";
    }
  }
  if (done) return line + ", done in " + Duration(elapsed);
  if (!measured) return line + ", estimating";
  // Reading has caught up but done is not yet reported, so no estimate is shown; this also keeps
  // the unsigned subtraction below from wrapping.
  if (p.bytesRead >= p.totalBytes) return line + ", finishing";
  return line + ", " + Duration(static_cast<double>(p.totalBytes - p.bytesRead) / rate) + " left";
}

void ProgressLine::Update(const PackProgress& p) {
  last_ = p;
  const auto now = now_();
  // The first report always draws; later ones within 200 ms of the last draw only update last_,
  // which Finish shows.
  if (any_ && now - drawn_ < std::chrono::milliseconds(200)) return;
  drawn_ = now;
  any_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // "\r" returns to the line's start; "\033[K" clears what a longer line left.
  std::fprintf(out_, "\r%s\033[K", Format(p, elapsed).c_str());
  std::fflush(out_);
}

void ProgressLine::Finish() {
  if (!any_) return;
  const double elapsed = std::chrono::duration<double>(now_() - start_).count();
  // Uses last_, so the final line reflects the latest report even when its own redraw was
  // throttled away.
  std::fprintf(out_, "\r%s\033[K\n", Format(last_, elapsed, true).c_str());
  std::fflush(out_);
}

}  // namespace lumio::pack
