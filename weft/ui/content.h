// A view function as a window's native content. Pass View(fn) as a window's
// Content: when the window attaches it, the content makes the window's host
// and UI runtime, and from then on the window shows the frames fn builds.
#pragma once

#include <functional>
#include <memory>

#include "weft/internal/app/conn.h"
#include "weft/ui/element.h"
#include "weft/ui/host_env.h"

namespace weft::ui {

class windowHost;

class Content final : public weft::Content {
 public:
  using ViewFunc = std::function<void(Context&)>;

  Content(ViewFunc view, hostEnv env);
  ~Content() override;

  // Main thread, once per window.
  void AttachContent(const std::shared_ptr<Conn>& conn) override;

  // The host made by AttachContent (tests and tools), or null.
  windowHost* host() const { return host_.get(); }

 private:
  ViewFunc view_;
  hostEnv env_;
  std::shared_ptr<windowHost> host_;
};

// Wraps a view function as window content drawn with the default
// surroundings (steady clock, the registered GPU renderer, the CPU
// rasteriser otherwise).
std::shared_ptr<Content> View(Content::ViewFunc view);
// The same with surroundings of the caller's choosing.
std::shared_ptr<Content> View(Content::ViewFunc view, hostEnv env);

}  // namespace weft::ui
