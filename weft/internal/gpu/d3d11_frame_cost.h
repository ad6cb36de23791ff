// What a frame costs the GPU, measured with Direct3D 11 timestamp queries,
// and the display's refresh period it is judged against.
//
// Each measured frame brackets its work with a disjoint query and two
// timestamps. Results are collected a frame or more later with
// GetData(D3D11_ASYNC_GETDATA_DONOTFLUSH), so reading them never stalls the
// pipeline; when every set of queries is still in flight the frame goes
// unmeasured. A reading taken while the GPU's clock was disjoint is dropped.
// When the queries cannot be created there is no cost at all (`Available`
// false), and the pacing counts it as one hour.
//
// Threads: the main thread, with the renderer's device context.
#pragma once

#include <d3d11.h>
#include <windows.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <optional>

namespace weft::gpu {

class frameCost {
 public:
  // Makes the queries on `device`; false (and no measurements) when it
  // cannot.
  bool Init(ID3D11Device* device);
  bool Available() const { return available_; }
  // Bracket one frame's GPU work. End without a Begin does nothing.
  void Begin(ID3D11DeviceContext* context);
  void End(ID3D11DeviceContext* context);
  // Collects the readings that came back; the cost of the most recent
  // measured frame in nanoseconds, none before the first reading or
  // without queries.
  std::optional<int64_t> Latest(ID3D11DeviceContext* context);
  void Release();

 private:
  struct slot {
    Microsoft::WRL::ComPtr<ID3D11Query> disjoint, begin, end;
    bool inFlight = false;
    uint64_t frame = 0;  // order of issue
  };
  // Four sets: readings lag by up to three frames before a frame goes
  // unmeasured.
  std::array<slot, 4> slots_;
  slot* open_ = nullptr;  // between Begin and End
  bool available_ = false;
  uint64_t frames_ = 0;
  uint64_t latestFrame_ = 0;
  std::optional<int64_t> latest_;
};

// The refresh period of the monitor that shows `window`, in nanoseconds;
// 0 when the display reports no trustworthy rate (0 or 1 Hz).
int64_t RefreshPeriod(HWND window);

}  // namespace weft::gpu
