/*
 * Holds a view function and its host surroundings until a window attaches them; AttachContent then
 * makes one windowHost on the window's connection and hands it the function.
 */
#include "weft/ui/content.h"

#include "base/error.h"
#include "weft/internal/app/conn.h"
#include "weft/ui/window_host.h"

namespace weft::ui {

Content::Content(ViewFunc view, hostEnv env) : view_(std::move(view)), env_(std::move(env)) {}

Content::~Content() = default;

void Content::AttachContent(const std::shared_ptr<Conn>& conn) {
  // Attaching twice panics instead of replacing the first host.
  if (host_) base::Panic("ui: a View is the content of one window only");
  host_ = std::make_shared<windowHost>(conn, env_);
  host_->attach(view_);
}

std::shared_ptr<Content> View(Content::ViewFunc view) {
  return View(std::move(view), DefaultHostEnv());
}

std::shared_ptr<Content> View(Content::ViewFunc view, hostEnv env) {
  return std::make_shared<Content>(std::move(view), std::move(env));
}

}  // namespace weft::ui
