/*
 * Builds and inspects the immutable, shared Error records declared in error.h. Each constructor
 * fills a fresh Rep and hands it to Error through a shared pointer. Wrap and WrapWith add a Rep
 * whose message already contains the cause's text and whose cause field points at the wrapped Rep,
 * forming a singly linked chain. Is and OsCode walk that chain from the outermost Rep inward, so
 * identity and OS codes stay reachable through any depth of wrapping.
 */
#include "base/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#endif

namespace base {

namespace {
// A null Error has no Rep, so Message returns this function-local static, giving callers a
// reference that stays valid for the whole program.
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error Error::New(std::string message) {
  auto rep = std::make_shared<Rep>();
  rep->message = std::move(message);
  return Error(std::move(rep));
}

Error Error::Os(OsCodeKind kind, int64_t code, std::string message) {
  auto rep = std::make_shared<Rep>();
  rep->message = std::move(message);
  rep->os_kind = kind;
  rep->os_code = code;
  return Error(std::move(rep));
}

Error Error::Errno(int code, std::string_view op) {
  std::string msg(op);
  msg += ": ";
  msg += std::strerror(code);
  return Os(OsCodeKind::kErrno, code, std::move(msg));
}

Error Error::Win32(uint32_t code, std::string_view op) {
  std::string text;
#ifdef _WIN32
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  if (n > 0 && buf) {
    // Strips the trailing CR, LF, spaces and periods that system text ends with, so "<op>: <text>"
    // composes cleanly inside wrapped messages.
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' ||
                     buf[n - 1] == L'.')) {
      --n;
    }
    text = WideToUtf8(std::wstring_view(buf, n));
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the buffer, which must then be
  // released with LocalFree.
  if (buf) LocalFree(buf);
#endif
  // When no system text is available, including on other platforms, falls back to text such as
  // "Win32 error 5".
  if (text.empty()) {
    char tmp[32];
    std::snprintf(tmp, sizeof tmp, "Win32 error %lu", static_cast<unsigned long>(code));
    text = tmp;
  }
  std::string msg(op);
  // An empty op yields just the text, without a leading ": ".
  if (!msg.empty()) msg += ": ";
  msg += text;
  return Os(OsCodeKind::kWin32, code, std::move(msg));
}

const std::string& Error::Message() const { return rep_ ? rep_->message : EmptyString(); }

Error Error::Cause() const {
  if (!rep_ || !rep_->cause) return Error();
  return Error(rep_->cause);
}

Error Wrap(std::string_view prefix, const Error& cause) { return WrapWith(prefix, cause, {}); }

Error WrapWith(std::string_view prefix, const Error& cause, std::string_view suffix) {
  auto rep = std::make_shared<Error::Rep>();
  rep->message.reserve(prefix.size() + cause.Message().size() + suffix.size());
  rep->message.append(prefix);
  rep->message.append(cause.Message());
  rep->message.append(suffix);
  rep->cause = cause.rep_;
  return Error(std::move(rep));
}

// Compares Rep addresses, not messages; a null sentinel never matches, even when err is null too.
bool Is(const Error& err, const Error& sentinel) {
  if (!sentinel.rep_) return false;
  for (const Error::Rep* r = err.rep_.get(); r; r = r->cause.get()) {
    if (r == sentinel.rep_.get()) return true;
  }
  return false;
}

// The outermost match wins, so an errno error wrapping another errno error reports the outer code.
int64_t OsCode(const Error& err, OsCodeKind kind) {
  for (const Error::Rep* r = err.rep_.get(); r; r = r->cause.get()) {
    if (r->os_kind == kind) return r->os_code;
  }
  return 0;
}

int64_t OsCode(const Error& err) {
#ifdef _WIN32
  return OsCode(err, OsCodeKind::kWin32);
#else
  return OsCode(err, OsCodeKind::kErrno);
#endif
}

void Panic(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace base
