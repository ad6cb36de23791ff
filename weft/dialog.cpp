/*
 * Implements Dialog.Open. It converts the public options into platform options, registers the call
 * as pending so that a quit can fail it, posts the showing of the dialog to the main loop, and
 * then waits with await, which pumps the loop when on the main thread. The backend's completion
 * callback delivers the paths or error into the shared asyncCall.
 */
#include "weft/dialog.h"

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/window_internals.h"
#include "weft/window.h"

namespace weft {

DialogModule Dialog;

base::Result<std::vector<std::string>> DialogModule::Open(const OpenDialogOptions& options) {
  appInternals::requireBackend(
      "Dialog.Open",
      " called before App.Run; call it once the application is ready (App.WhenReady)");

  // The call is shared because the posted closure and the backend's callback each keep a copy, and
  // the callback may run on another thread after the dialog ends.
  auto call = std::make_shared<asyncCall>();
  platform::OpenDialogOptions o;
  o.Title = options.Title;
  o.DefaultPath = options.DefaultPath;
  o.ButtonLabel = options.ButtonLabel;
  o.Message = options.Message;
  for (const auto& f : options.Filters) o.Filters.push_back({f.Name, f.Extensions, f.MIMETypes});
  // Directory picks exactly one of OpenFiles and OpenDirectories.
  o.OpenFiles = !options.Directory;
  o.OpenDirectories = options.Directory;
  o.Multiple = options.Multiple;
  o.ShowHiddenFiles = options.ShowHiddenFiles;
  o.CreateDirectories = options.CreateDirectories;
  o.TreatPackagesAsDirectories = options.TreatPackagesAsDirectories;

  // The call is registered before posting, so a quit that comes before the dialog answers still
  // fails it.
  appInternals::addPending(call);
  std::shared_ptr<Window> parent = options.Parent;
  bool posted = mainLoop.post([call, parent, o] {
    platform::Window* owner = parent ? windowInternals::platformWindow(*parent) : nullptr;
    appInternals::backend().Dialogs().ShowOpenDialog(
        owner, o, [call](std::vector<std::string> paths, base::Error err) {
          if (call->deliver(std::move(paths), std::move(err))) appInternals::backend().Wake();
        });
  });
  // Posting fails once the loop has closed, and then Open returns ErrLoopStopped without waiting.
  if (!posted) {
    appInternals::removePending(call);
    return base::Fail(ErrLoopStopped());
  }
  appInternals::await(*call);
  appInternals::removePending(call);
  // A set error wins. Empty paths with a null error is the cancelled case.
  if (!call->err.IsNull()) return base::Fail(call->err);
  return std::move(call->paths);
}

}  // namespace weft
