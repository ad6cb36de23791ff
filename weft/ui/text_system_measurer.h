// Layout measures text through the process's text system (weft::text: the
// platform's engine on Windows, the stub engine elsewhere). The system
// caches layouts itself; each measurement keeps the system's layout as the
// TextLayout's Native value (a weft::text::Layout) for painting.
#pragma once

#include "weft/internal/text/system.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

class TextSystemMeasurer final : public TextMeasurer {
 public:
  explicit TextSystemMeasurer(text::System& system) : system_(system) {}

  void Layout(const TextParams& p, TextLayout& out) override;
  uint64_t Generation() const override { return system_.Generation(); }

  // The system's layout behind a measurement, or null.
  static const text::Layout* NativeLayout(const TextLayout& l) {
    return static_cast<const text::Layout*>(l.Native.get());
  }

 private:
  text::System& system_;
  text::Params params_;  // reused, so its strings keep their capacity
  std::vector<text::Span> spans_;
};

}  // namespace weft::ui
