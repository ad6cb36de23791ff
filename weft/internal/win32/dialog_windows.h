// The system open dialog (files or folders) through the shell's
// IFileOpenDialog.
#pragma once

#include "weft/internal/platform/backend.h"

namespace weft::win32 {

class Backend;

class Dialogs : public platform::DialogService {
 public:
  explicit Dialogs(Backend* backend) : backend_(backend) {}
  // Modal: returns after the dialog closed, with `done` already called.
  void ShowOpenDialog(platform::Window* owner, const platform::OpenDialogOptions& options,
                      platform::OpenDialogCallback done) override;

 private:
  Backend* backend_;
};

}  // namespace weft::win32
