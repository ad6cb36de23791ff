#ifndef _WIN32
#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "base/file.h"
#include "cmd/lumio-setup/silent.h"

namespace lumio::setup {

// Development builds on other systems have no message box; the report goes
// to standard error instead.
base::Status showErrorMessageBox(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  return {};
}

base::Result<base::File> openLogForAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Fail(base::Error::Errno(errno, "open " + path));
  return base::File::FromHandle(fd);
}

}  // namespace lumio::setup
#endif
