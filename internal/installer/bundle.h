// The setup file: the setup program (the stub) followed by the payload (a
// Zstandard-compressed tar archive), a JSON metadata record and a 24-byte
// trailer: payload size (u64 LE), metadata size (u64 LE), "LMINST01".
//
// A signed setup file goes on: zero to seven zero bytes of padding, then the
// Authenticode certificate table that the PE header's security directory names
// and that ends the file (pe_signature.h). The trailer is then read right
// before the padding; the same padding is accepted on unsigned files, where a
// signature was removed. A stub that was itself signed before packing keeps
// its certificate table at its end; the packer clears the header's entry for
// it (so that the whole file can be signed) and records the table's size in
// the metadata, and CopyStubTo points the uninstaller's header at it again.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "internal/installer/pe_signature.h"

namespace lumio::installer {

inline constexpr char kTrailerMagic[] = "LMINST01";
inline constexpr int64_t kTrailerSize = 24;
inline constexpr int64_t kMaxMetadataSize = 1 << 20;

struct Metadata {
  std::string Name;
  std::string Identifier;
  std::string Version;
  std::string Arch;
  std::string ExeName;
  std::string Publisher;
  int64_t FileCount = 0;
  int64_t InstalledSize = 0;
  // "stubSignatureSize": bytes of the stub's own certificate table, which ends
  // the stub; 0 (and left out of the record) when the stub is unsigned.
  int64_t StubSignatureSize = 0;
};

// A certificate table in the setup file; Size 0 means there is none.
struct CertificateTable {
  int64_t Offset = 0;
  int64_t Size = 0;
  bool operator==(const CertificateTable&) const = default;
};

struct Bundle {
  std::string Path;
  int64_t StubSize = 0;
  int64_t PayloadOffset = 0;
  int64_t PayloadSize = 0;
  Metadata Meta;
  // The setup file's own signature: the table at the end of the file.
  CertificateTable Signature;
  // The stub's signature, inside the stub; the uninstaller's header names it.
  CertificateTable StubSignature;

  // Writes the stub alone (no payload) to `dest`, atomically. The copy's
  // security directory names StubSignature (or nothing), not the setup file's
  // signature that lies beyond the stub; when that changes a header the PE
  // checksum is computed again. An unsigned setup file's stub is copied as is.
  base::Status CopyStubTo(const std::string& dest) const;
};

// "未找到内嵌的安装数据包": the file carries no payload.
const base::Error& ErrNoPayload();
// "Lumio 正在运行": the application runs and closing it was not allowed.
const base::Error& ErrAppRunning();

// Opens and validates a setup file. Besides the trailer's errors, a certificate
// table whose size is zero, that runs past the end of the file, that overlaps
// the payload, metadata or trailer, that is damaged, or that does not end the
// file (unless it lies inside the stub) is an error with its offsets.
base::Result<Bundle> OpenBundle(const std::string& path);

// OpenBundle on bytes read through `read` from a file of `size` bytes; `path`
// only fills Bundle::Path.
base::Result<Bundle> ReadBundle(const std::string& path, int64_t size, const ReadAtFn& read);

// Decoding and encoding of the metadata record (the encoder writes the compact
// form with the keys in the record's order, as the packer appends it).
base::Result<Metadata> DecodeMetadata(std::string_view json);
std::string EncodeMetadata(const Metadata& m);
// The 24 trailer bytes for the given payload and metadata sizes.
std::string EncodeTrailer(uint64_t payload_size, uint64_t metadata_size);

}  // namespace lumio::installer
