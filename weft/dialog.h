// The Dialog module: the system's open dialog for files or folders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace weft {

class Window;

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;  // "png", ".png" or "*"
  std::vector<std::string> MIMETypes;
};

struct OpenDialogOptions {
  std::shared_ptr<Window> Parent;
  std::string Title, DefaultPath, ButtonLabel, Message;
  std::vector<FileFilter> Filters;
  bool Directory = false, Multiple = false, ShowHiddenFiles = false, CreateDirectories = false,
       TreatPackagesAsDirectories = false;
};

class DialogModule {
 public:
  // Shows the dialog modally over Parent and answers the chosen paths; a
  // cancelled dialog answers no paths and no error. Any thread; on the main
  // thread the message loop keeps running while the dialog is open. After
  // the application has quit: "weft: the event loop has stopped".
  base::Result<std::vector<std::string>> Open(const OpenDialogOptions& options);
};

extern DialogModule Dialog;

}  // namespace weft
