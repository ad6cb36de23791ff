// Where a Windows executable keeps its Authenticode signature. The PE optional
// header's security data directory names a certificate table by file offset
// and size; signing tools (signtool, osslsigncode) pad the file with zero
// bytes to a multiple of eight and append the table at its end. The table is a
// run of WIN_CERTIFICATE entries (u32 length, u16 revision, u16 type, data),
// each starting on an eight-byte boundary.
//
// The signature's hash covers every byte of the file except the header's
// checksum, the security directory entry and the table itself, so both header
// fields may be rewritten without disturbing the signature they describe.
//
// Everything here reads bytes from files this program did not write: every
// offset and size is checked before it is used. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"

namespace lumio::installer {

// Headers are looked for in this many bytes at the start of a file.
inline constexpr int64_t kPeHeadSize = 4096;

// The two header fields that signing rewrites, with their file offsets.
struct PeSignatureFields {
  int64_t checksumOffset = 0;       // the optional header's 4-byte CheckSum
  int64_t securityEntryOffset = 0;  // the 8-byte security data directory entry
  uint32_t tableOffset = 0;         // the entry: file offset of the certificate table
  uint32_t tableSize = 0;  // the entry: its size in bytes (0 together with offset 0: unsigned)
};

// Reads the fields from the first bytes of a file (up to kPeHeadSize). Returns
// nullopt when the bytes are not a PE image (no "MZ", no "PE\0\0" where the DOS
// header points, an unknown optional header or fewer than five data
// directories) or when the headers do not lie within `head`. The entry's
// values are returned as stored: judging them against the file is the caller's.
std::optional<PeSignatureFields> ParsePeSignatureFields(std::span<const unsigned char> head);

// Writes a security directory entry into `head` (which must hold the fields).
void StoreSecurityEntry(std::span<unsigned char> head, const PeSignatureFields& at,
                        uint32_t table_offset, uint32_t table_size);

// Reads n bytes at a file offset; a short read is an error.
using ReadAtFn = std::function<base::Status(void* buf, size_t n, int64_t offset)>;

struct CertificateEntry {
  int64_t offset = 0;   // file offset of the WIN_CERTIFICATE header
  uint32_t length = 0;  // dwLength: header and data, without the padding to eight bytes
  uint16_t revision = 0;
  uint16_t type = 0;  // 2: PKCS#7 SignedData (Authenticode)
};

inline constexpr uint16_t kCertTypePkcsSignedData = 2;

// Walks the WIN_CERTIFICATE entries of the table [offset, offset + size).
// Fails with a message naming the offset of the first entry that is too short,
// runs past the table, or has an unknown revision or type (at most 64 entries).
base::Result<std::vector<CertificateEntry>> ReadCertificateEntries(const ReadAtFn& read,
                                                                   int64_t offset, int64_t size);

// The PE image checksum (as CheckSumMappedFile computes it), fed in file order
// in pieces of any size. The four bytes at the checksum's own offset count as
// zero.
class PeChecksum {
 public:
  explicit PeChecksum(int64_t checksum_offset) : skip_(checksum_offset) {}
  void Add(std::span<const unsigned char> bytes);
  uint32_t Finish() const;

 private:
  void AddByte(unsigned char b);
  int64_t skip_;
  int64_t pos_ = 0;
  uint64_t sum_ = 0;
  int pending_ = -1;  // the low byte of a word whose high byte has not come yet
};

}  // namespace lumio::installer
