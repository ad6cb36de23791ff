/*
 * Decodes Zstandard from another ByteReader through a streaming decoder. New allocates the decoder
 * and an input buffer of the library's recommended size. Each Read refills that buffer from the
 * source once it is used up, then decompresses into the caller's buffer until some output appears
 * or the source ends.
 */
#include "internal/installer/zstd_stream.h"

#include <zstd.h>

#include <vector>

namespace lumio::installer {

struct ZstdReader::Impl {
  ByteReader* src = nullptr;
  ZSTD_DStream* ds = nullptr;
  std::vector<unsigned char> in;
  ZSTD_inBuffer ib{nullptr, 0, 0};
  bool src_end = false;
  bool in_frame = false;  // a frame has started and not yet ended

  ~Impl() {
    if (ds) ZSTD_freeDStream(ds);
  }
};

ZstdReader::ZstdReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZstdReader::~ZstdReader() = default;

base::Result<std::unique_ptr<ZstdReader>> ZstdReader::New(ByteReader& src) {
  auto impl = std::make_unique<Impl>();
  impl->src = &src;
  impl->ds = ZSTD_createDStream();
  if (!impl->ds) return base::Fail("zstd: cannot allocate a decoder");
  size_t r = ZSTD_initDStream(impl->ds);
  if (ZSTD_isError(r)) return base::Fail(std::string("zstd: ") + ZSTD_getErrorName(r));
  impl->in.resize(ZSTD_DStreamInSize());
  impl->ib.src = impl->in.data();
  return std::unique_ptr<ZstdReader>(new ZstdReader(std::move(impl)));
}

base::Result<size_t> ZstdReader::Read(void* buf, size_t n) {
  Impl& z = *impl_;
  if (n == 0) return size_t{0};
  for (;;) {
    // Refill only once the decoder has consumed all buffered input, so no compressed bytes are
    // overwritten before use.
    if (z.ib.pos == z.ib.size && !z.src_end) {
      auto got = z.src->Read(z.in.data(), z.in.size());
      if (!got) return base::Fail(got.error());
      z.ib.size = *got;
      z.ib.pos = 0;
      if (*got == 0) z.src_end = true;
    }
    ZSTD_outBuffer ob{buf, n, 0};
    const size_t before = z.ib.pos;
    size_t r = ZSTD_decompressStream(z.ds, &ob, &z.ib);
    if (ZSTD_isError(r)) return base::Fail(std::string("zstd: ") + ZSTD_getErrorName(r));
    // in_frame changes only when the decoder made progress; a nonzero result means the current
    // frame is unfinished.
    if (z.ib.pos > before || ob.pos > 0) z.in_frame = r != 0;
    if (ob.pos > 0) return ob.pos;
    // An empty source gives no progress, so in_frame stays false and Read returns 0. A source cut
    // inside a frame leaves in_frame true, and Read fails.
    if (z.ib.pos == z.ib.size && z.src_end) {
      if (z.in_frame) return base::Fail("zstd: unexpected end of compressed data");
      return size_t{0};
    }
  }
}

}  // namespace lumio::installer
