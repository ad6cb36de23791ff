// Streaming Zstandard decoder over a ByteReader: a sequence of standard
// frames (skippable frames included) decoded with default settings.
#pragma once

#include <memory>

#include "base/error.h"
#include "internal/installer/byte_reader.h"

namespace lumio::installer {

class ZstdReader : public ByteReader {
 public:
  ~ZstdReader() override;
  ZstdReader(const ZstdReader&) = delete;
  ZstdReader& operator=(const ZstdReader&) = delete;

  // Fails only when the decoder cannot be created.
  static base::Result<std::unique_ptr<ZstdReader>> New(ByteReader& src);

  // Decoded bytes; 0 at the end of the last complete frame. Corrupt data, or
  // a stream that ends inside a frame, is an error.
  base::Result<size_t> Read(void* buf, size_t n) override;

  struct Impl;

 private:
  explicit ZstdReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumio::installer
