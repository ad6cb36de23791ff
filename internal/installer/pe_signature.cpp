/*
 * Reads and edits the parts of a PE file that Authenticode signing touches, taking every offset
 * from untrusted bytes. ParsePeSignatureFields finds the checksum and security-entry offsets in
 * the header bytes, and StoreSecurityEntry writes back through those offsets.
 * ReadCertificateEntries walks the table that the entry points to, using a caller's read function.
 * PeChecksum computes the image checksum in a stream: AddByte folds little-endian 16-bit words
 * into a one's-complement-style sum, and Finish adds the byte count.
 */
#include "internal/installer/pe_signature.h"

#include <algorithm>
#include <string>

namespace lumio::installer {

namespace {

// Little-endian reads; callers must have checked that `at`..`at+3` lies within `b`.
uint16_t Load16(std::span<const unsigned char> b, int64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Load32(std::span<const unsigned char> b, int64_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void Store32(std::span<unsigned char> b, int64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr int64_t kCoffHeaderSize = 20;
constexpr int64_t kChecksumInOptional = 64;
constexpr int kSecurityDirectory = 4;
constexpr int kMaxCertificateEntries = 64;

}  // namespace

std::optional<PeSignatureFields> ParsePeSignatureFields(std::span<const unsigned char> head) {
  const auto n = static_cast<int64_t>(std::min<size_t>(head.size(), kPeHeadSize));
  if (n < 64 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  // The DOS header's e_lfanew field. It is read as unsigned, so a value near 4 GiB stays positive
  // and is rejected by the bound on the next line.
  const int64_t pe = Load32(head, 0x3C);
  // Guarantees that the signature and the 20-byte COFF header lie within the head. That covers
  // SizeOfOptionalHeader at pe+20.
  if (pe > n - 4 - kCoffHeaderSize) return std::nullopt;
  if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0) {
    return std::nullopt;
  }
  const int64_t optional_size = Load16(head, pe + 4 + 16);
  const int64_t opt = pe + 4 + kCoffHeaderSize;
  if (opt > n - 2) return std::nullopt;
  int64_t count_at = 0;
  // The magic picks where NumberOfRvaAndSizes sits. For PE32+ it is at opt+108, so the directories
  // start at opt+112 and the security entry (index 4) is at opt+144. For PE32 every offset is 16
  // bytes earlier.
  switch (Load16(head, opt)) {
    case 0x10B:
      count_at = 92;
      break;  // PE32
    case 0x20B:
      count_at = 108;
      break;  // PE32+
    default:
      return std::nullopt;
  }
  const int64_t dirs = opt + count_at + 4;
  const int64_t entry = dirs + 8 * kSecurityDirectory;
  // The entry must exist, be counted and lie inside the optional header and the bytes read.
  if (entry + 8 > n || entry + 8 > opt + optional_size) return std::nullopt;
  // Directory index 4 exists only when the header declares at least five directories.
  if (Load32(head, opt + count_at) <= kSecurityDirectory) return std::nullopt;
  PeSignatureFields f;
  f.checksumOffset = opt + kChecksumInOptional;
  f.securityEntryOffset = entry;
  f.tableOffset = Load32(head, entry);
  f.tableSize = Load32(head, entry + 4);
  return f;
}

void StoreSecurityEntry(std::span<unsigned char> head, const PeSignatureFields& at,
                        uint32_t table_offset, uint32_t table_size) {
  Store32(head, at.securityEntryOffset, table_offset);
  Store32(head, at.securityEntryOffset + 4, table_size);
}

base::Result<std::vector<CertificateEntry>> ReadCertificateEntries(const ReadAtFn& read,
                                                                   int64_t offset, int64_t size) {
  std::vector<CertificateEntry> out;
  const int64_t end = offset + size;
  // Each entry's header is read separately through `read`. The loop stops on the first damaged
  // entry, and the lambda below reports the current `pos`.
  for (int64_t pos = offset; pos < end;) {
    auto damaged = [&](const std::string& why) {
      return base::Fail("签名证书表已损坏：偏移 " + std::to_string(pos) + " 处的条目" + why);
    };
    // Checked before the 65th entry is read, so at most 64 entries are returned.
    if (out.size() == kMaxCertificateEntries) return damaged("超出条目数上限");
    if (end - pos < 8) return damaged("不完整");
    unsigned char h[8];
    if (auto st = read(h, sizeof h, pos); !st) return base::Fail(st.error());
    CertificateEntry e{pos, Load32(h, 0), Load16(h, 4), Load16(h, 6)};
    // `end - pos` is at least 8 here, so a length of 0xFFFFFFFF or one that runs past the table is
    // caught without overflow.
    if (e.length < 8 || e.length > end - pos) {
      return damaged("长度 " + std::to_string(e.length) + " 不符");
    }
    if ((e.revision != 0x0100 && e.revision != 0x0200) || e.type < 1 || e.type > 4) {
      return damaged("类型未知");
    }
    out.push_back(e);
    // Entries start on eight-byte boundaries. For example, a length of 21 advances `pos` by 24.
    pos += (static_cast<int64_t>(e.length) + 7) / 8 * 8;
  }
  if (out.empty()) return base::Fail("签名证书表为空");
  return out;
}

void PeChecksum::AddByte(unsigned char b) {
  const int64_t at = pos_++;
  // The four bytes at the stored CheckSum field count as zero, wherever they fall in the pieces
  // passed to Add.
  if (at >= skip_ && at < skip_ + 4) b = 0;
  // Bytes pair up as little-endian words, so 0x01 followed by 0x02 adds 0x0201. The low byte waits
  // in pending_, which carries a word across calls to Add.
  if (pending_ < 0) {
    pending_ = b;
    return;
  }
  sum_ += static_cast<uint64_t>(pending_) | (static_cast<uint64_t>(b) << 8);
  // Folds the carry back into the low 16 bits after each word, so sum_ never grows past 17 bits.
  sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  pending_ = -1;
}

void PeChecksum::Add(std::span<const unsigned char> bytes) {
  for (unsigned char b : bytes) AddByte(b);
}

uint32_t PeChecksum::Finish() const {
  uint64_t s = sum_;
  if (pending_ >= 0) s += static_cast<uint64_t>(pending_);  // an odd length pads with zero
  // Two folds are needed because the first one can itself produce a carry.
  s = (s & 0xFFFF) + (s >> 16);
  s = (s & 0xFFFF) + (s >> 16);
  // The folded sum plus the total number of bytes fed in.
  return static_cast<uint32_t>(s + static_cast<uint64_t>(pos_));
}

}  // namespace lumio::installer
