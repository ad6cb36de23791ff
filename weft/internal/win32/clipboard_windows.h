// Plain-text clipboard access for text inputs.
#pragma once

#include "weft/internal/platform/backend.h"

namespace weft::win32 {

class Clipboard : public platform::ClipboardService {
 public:
  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  void Close() override {}  // data is copied when written; nothing to flush
};

}  // namespace weft::win32
