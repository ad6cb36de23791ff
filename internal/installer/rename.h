// A rename that rides out the short sharing conflicts Windows reports while a
// virus scanner or the shell's icon cache holds a file open.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"

namespace lumio::installer {

// Renames `from` onto `to`, replacing an existing target. Up to 20 attempts;
// after the k-th transient failure it waits k × 10 ms (2.1 s at most in all).
base::Status renameWithRetry(const std::string& from, const std::string& to);

// True when the error carries Windows error 5 (access denied), 32 (sharing
// violation) or 33 (lock violation).
bool isTransientRenameErr(const base::Error& err);

// The retry loop itself, with the attempt and the wait supplied by the caller.
base::Status retryTransient(const std::function<base::Status()>& attempt,
                            const std::function<void(std::chrono::milliseconds)>& wait);

}  // namespace lumio::installer
