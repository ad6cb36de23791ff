// Fuzzes how the setup program finds its bundle in a file it did not write:
// the PE headers' security directory, the certificate table it names, the
// signer's padding and the trailer. Each input is read twice: as a whole
// file, and as the layout parameters and body of a setup file built around a
// valid PE header, so that the deeper checks are reached at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "internal/installer/bundle.h"
#include "internal/installer/pe_signature.h"
#include "internal/installer/testing/pe_image.h"

namespace {

namespace inst = lumio::installer;

void Check(const std::string& file) {
  inst::ReadAtFn read = [&](void* buf, size_t n, int64_t offset) -> base::Status {
    if (offset < 0 || static_cast<uint64_t>(offset) > file.size() ||
        n > file.size() - static_cast<size_t>(offset)) {
      return base::Fail("read past the end");
    }
    std::memcpy(buf, file.data() + offset, n);
    return {};
  };
  const auto size = static_cast<int64_t>(file.size());
  auto b = inst::ReadBundle("fuzz.exe", size, read);
  // What is accepted lies inside the file, in order.
  if (b &&
      (b->PayloadOffset < 0 || b->PayloadSize <= 0 || b->PayloadOffset + b->PayloadSize > size ||
       b->StubSignature.Offset + b->StubSignature.Size > b->StubSize ||
       b->Signature.Offset + b->Signature.Size > size ||
       (b->Signature.Size > 0 && b->Signature.Offset < b->PayloadOffset + b->PayloadSize))) {
    __builtin_trap();
  }
  auto head = reinterpret_cast<const unsigned char*>(file.data());
  if (auto pe = inst::ParsePeSignatureFields({head, file.size()})) {
    (void)inst::ReadCertificateEntries(read, pe->tableOffset, pe->tableSize);
  }
}

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::string(reinterpret_cast<const char*>(data), size));
  if (size < 16) return 0;

  // stub (a PE image) + body + trailer + padding + table, with the sizes and
  // the header's entry taken from the first 16 bytes, off by a little or not.
  const uint32_t a = Word(data), b = Word(data + 4), c = Word(data + 8), d = Word(data + 12);
  std::string file = inst::testing::MakePeImage();
  file.append(reinterpret_cast<const char*>(data + 16), size - 16);
  const uint64_t body = size - 16;
  if (a & 1) file += inst::EncodeTrailer(c % (body + 2), d % (body + 2));
  if (a & 2) {
    const size_t table = inst::testing::AppendCertificateTable(file, b % 512, 'C');
    const auto table_size = static_cast<uint32_t>(file.size() - table);
    if (a & 4) {
      inst::testing::SetSecurityEntry(file, static_cast<uint32_t>(table + (a >> 8) % 17 - 8),
                                      table_size + (a >> 16) % 17 - 8);
    }
  } else if (a & 4) {
    inst::testing::SetSecurityEntry(file, c, d);
  }
  Check(file);
  return 0;
}
