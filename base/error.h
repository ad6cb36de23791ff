// Error values. An Error is cheap to copy (one shared pointer) and immutable.
// It carries a message, optionally the error it wraps, optionally an
// operating-system code (Win32 error or errno) and an identity used by Is() to
// recognise sentinel errors through any amount of wrapping.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace base {

enum class OsCodeKind : uint8_t { kNone, kWin32, kErrno };

class Error {
 public:
  // A null error; only meaningful as a default-constructed placeholder.
  Error() = default;

  // A new error with the given message.
  static Error New(std::string message);
  // An error carrying an OS code; message is the human-readable text.
  static Error Os(OsCodeKind kind, int64_t code, std::string message);
  // The error for errno `code`, message "<op>: <strerror>".
  static Error Errno(int code, std::string_view op);
  // The error for Win32 error `code` (GetLastError value), message "<op>: <system text>".
  static Error Win32(uint32_t code, std::string_view op);

  const std::string& Message() const;
  // The wrapped error, or a null Error.
  Error Cause() const;
  bool IsNull() const { return !rep_; }

  // Identity comparison: true when both refer to the same error object.
  bool SameAs(const Error& other) const { return rep_ && rep_ == other.rep_; }

 private:
  struct Rep {
    std::string message;
    std::shared_ptr<const Rep> cause;
    OsCodeKind os_kind = OsCodeKind::kNone;
    int64_t os_code = 0;
  };
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;

  friend Error Wrap(std::string_view prefix, const Error& cause);
  friend Error WrapWith(std::string_view prefix, const Error& cause, std::string_view suffix);
  friend bool Is(const Error& err, const Error& sentinel);
  friend int64_t OsCode(const Error& err, OsCodeKind kind);
};

// Renders like Go's fmt.Errorf("<prefix>%w", cause): the message is prefix +
// cause's message; the cause stays reachable for Is/OsCode.
Error Wrap(std::string_view prefix, const Error& cause);
// Like Wrap, for formats where text follows the wrapped error.
Error WrapWith(std::string_view prefix, const Error& cause, std::string_view suffix);

// True when `err` or any error it wraps is `sentinel` (identity, not text).
bool Is(const Error& err, const Error& sentinel);

// The first OS code of the given kind found walking the chain, or 0.
int64_t OsCode(const Error& err, OsCodeKind kind);
// The first Win32 code (on Windows) or errno (elsewhere).
int64_t OsCode(const Error& err);

template <typename T = void>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error::New(std::move(message)));
}

// Programming error: prints the message to stderr and aborts.
[[noreturn]] void Panic(std::string_view message);

}  // namespace base
