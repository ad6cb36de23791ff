// Silent mode: install, update or uninstall without any window. The install
// path doubles as the update path; a failure is appended to an error log in
// the user's cache directory and reported in one message box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "internal/installer/bundle.h"
#include "internal/installer/platform.h"

namespace lumio::setup {

// The seams of silent mode. An empty function turns the step off: no log is
// written, or no message box is shown.
extern std::function<std::string()> silentErrorLogDirFunc;
extern std::function<base::Status(const std::string& title, const std::string& message)>
    silentErrorNotifier;

// `bundle` is null when the setup file carries no payload.
base::Status runSilent(bool silent, bool uninstall, bool launch, const std::string& dir,
                       const std::vector<std::string>& modes, const installer::Bundle* bundle,
                       installer::Platform& platform);

// Appends "[<time>] <operation> failed: <error>\n" to setup-error.log in the
// log directory; returns the log's path, or "" when nothing was written.
std::string writeSilentErrorLog(const std::string& operation, const base::Error& err);
// The line itself, for a given RFC 3339 time.
std::string formatSilentErrorLine(const std::string& time, const std::string& operation,
                                  const base::Error& err);

// The user's cache directory joined with "Lumio" (the temporary directory
// when there is no cache directory).
std::string defaultSilentErrorLogDir();

// A modal, owner-less error box (MessageBoxW of user32, loaded on first use).
// A title or message holding a NUL character cannot be passed and is an error.
base::Status notifySilentError(const std::string& title, const std::string& message);

// The platform parts behind the functions above.
base::Status showErrorMessageBox(const std::string& title, const std::string& message);
base::Result<base::File> openLogForAppend(const std::string& path);

}  // namespace lumio::setup
