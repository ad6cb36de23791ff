// Fuzzes what the setup reads from a setup file it did not write: the tar
// stream of the payload (headers, pax records, long names, entry names) and
// the metadata record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/installer/archive_path.h"
#include "internal/installer/bundle.h"
#include "internal/installer/tar_reader.h"

namespace {

class MemoryReader : public lumio::installer::ByteReader {
 public:
  MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  base::Result<size_t> Read(void* buf, size_t n) override {
    // Uneven reads, as a decompressor delivers them.
    n = std::min({n, size_ - pos_, static_cast<size_t>(1 + (pos_ * 7919) % 4096)});
    if (n) std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)lumio::installer::DecodeMetadata(
      std::string_view(reinterpret_cast<const char*>(data), size));

  MemoryReader src(data, size);
  lumio::installer::TarReader tar(src);
  lumio::installer::TarHeader hdr;
  char buf[4096];
  for (int entries = 0; entries < 10000; ++entries) {
    auto more = tar.Next(hdr);
    if (!more || !*more) break;
    std::string clean = lumio::installer::cleanArchiveName(hdr.name);
    (void)lumio::installer::localizeArchivePath(clean);
    for (;;) {
      auto n = tar.Read(buf, sizeof buf);
      if (!n || *n == 0) break;
    }
  }
  return 0;
}
