// The system appearance on Windows: dark mode, accent and accessibility
// preferences from the registry and system parameters.
#pragma once

#include <mutex>
#include <string>

#include "weft/internal/platform/backend.h"

namespace weft::win32 {

class Backend;

class Theme : public platform::ThemeService {
 public:
  explicit Theme(Backend* backend) : backend_(backend) {}

  bool IsDark() override;
  weft::Preferences Preferences() override;
  void SetSource(std::string_view source) override;
  std::string UIFont() override;
  platform::FontRendering GetFontRendering() override;

 private:
  Backend* backend_;
  std::mutex mu_;
  std::string source_ = "system";
};

}  // namespace weft::win32
