// Argument values of formatted messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft::i18n {

// A number or a string. Integers and floating-point numbers are kept apart so
// integers print without a fraction and stay exact.
class Value {
 public:
  enum class Kind { kInt, kDouble, kString };

  Value(int v) : kind_(Kind::kInt), int_(v) {}
  Value(long v) : kind_(Kind::kInt), int_(v) {}
  Value(long long v) : kind_(Kind::kInt), int_(v) {}
  Value(unsigned v) : kind_(Kind::kInt), int_(v) {}
  Value(unsigned long v) { setUnsigned(v); }
  Value(unsigned long long v) { setUnsigned(v); }
  Value(double v) : kind_(Kind::kDouble), double_(v) {}
  Value(std::string v) : kind_(Kind::kString), string_(std::move(v)) {}
  Value(std::string_view v) : kind_(Kind::kString), string_(v) {}
  Value(const char* v) : kind_(Kind::kString), string_(v) {}

  Kind kind() const { return kind_; }
  bool IsNumber() const { return kind_ != Kind::kString; }
  int64_t Int() const { return int_; }
  double Double() const { return kind_ == Kind::kInt ? static_cast<double>(int_) : double_; }
  const std::string& String() const { return string_; }

 private:
  void setUnsigned(unsigned long long v) {
    if (v <= static_cast<unsigned long long>(INT64_MAX)) {
      kind_ = Kind::kInt;
      int_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::kDouble;
      double_ = static_cast<double>(v);
    }
  }

  Kind kind_ = Kind::kInt;
  int64_t int_ = 0;
  double double_ = 0;
  std::string string_;
};

// Named arguments ({"n", 3}); positional arguments are named "0", "1", …
using Args = std::vector<std::pair<std::string, Value>>;

}  // namespace weft::i18n
