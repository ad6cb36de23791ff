// The event record a backend's surface hands to the window's content. The
// window layer passes it through unchanged; the content interprets it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace weft::platform {

enum class SurfaceEventKind : uint8_t {
  kFrame = 0,
  kResize = 1,
  kPointerMove = 2,
  kPointerDown = 3,
  kPointerUp = 4,
  kPointerCancel = 5,
  kPointerLeave = 6,
  kScroll = 7,
  kZoom = 8,
  kKeyDown = 9,
  kKeyUp = 10,
  kModifiers = 11,
  kRawKeyDown = 12,
  kRawKeyUp = 13,
  kTextInsert = 14,
  kComposition = 15,
  kFocus = 16,
  kBlur = 17,
  kEditCommand = 18,
  kFileDragOver = 20,
  kFileDragLeave = 21,
  kFileDrop = 22,
  kAccessibilityOn = 23,
  kAccessibilityAction = 24,
  kShown = 25,
  kHidden = 26,
  kDataDragOver = 27,
  kDataDragLeave = 28,
  kDataDrop = 29,
  kSurfaceRenewed = 30,
  kSurfaceLost = 33,
};

// Modifier bits of SurfaceEvent::Mods.
inline constexpr uint8_t kModShift = 1, kModControl = 2, kModAlt = 4, kModSuper = 8;

// The data of an in-application drag (drag and drop is not built yet; the
// record keeps the slot so the event layout stays stable).
struct DataDrag {
  std::string Type;
  std::string Data;
};

struct SurfaceEvent {
  SurfaceEventKind Kind = SurfaceEventKind::kFrame;
  double X = 0, Y = 0;  // DIPs
  int Button = 0, Clicks = 0;
  double DX = 0, DY = 0;
  bool Precise = false, Momentum = false, Swipe = false;
  double Scale = 0, Rotation = 0;
  uint8_t Pointer = 0;
  double Pressure = 0, Width = 0, Height = 0;
  uint16_t Key = 0, PhysicalKey = 0, ScanKey = 0;
  uint8_t Mods = 0;
  bool Repeat = false;
  bool* Handled = nullptr;  // set by the content when it consumed the event
  std::string Text;
  int Caret = 0;
  bool Replace = false;
  int From = 0, To = 0;
  std::vector<std::string> Files;
  const DataDrag* Drag = nullptr;
  uint64_t ID = 0;
  int Action = 0;
  uint64_t WebView = 0;
  bool Canceled = false;
  bool Touch = false;
  bool Paced = false;  // a frame from the paced paint path
};

}  // namespace weft::platform
