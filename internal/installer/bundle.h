// The setup file: the setup program (the stub) followed by the payload (a
// Zstandard-compressed tar archive), a JSON metadata record and a 24-byte
// trailer: payload size (u64 LE), metadata size (u64 LE), "LMINST01".
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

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
};

struct Bundle {
  std::string Path;
  int64_t StubSize = 0;
  int64_t PayloadOffset = 0;
  int64_t PayloadSize = 0;
  Metadata Meta;

  // Writes the stub alone (no payload) to `dest`, atomically.
  base::Status CopyStubTo(const std::string& dest) const;
};

// "未找到内嵌的安装数据包": the file carries no payload.
const base::Error& ErrNoPayload();
// "Lumio 正在运行": the application runs and closing it was not allowed.
const base::Error& ErrAppRunning();

base::Result<Bundle> OpenBundle(const std::string& path);

// Decoding and encoding of the metadata record (the encoder writes the compact
// form with the keys in the record's order, as the packer appends it).
base::Result<Metadata> DecodeMetadata(std::string_view json);
std::string EncodeMetadata(const Metadata& m);
// The 24 trailer bytes for the given payload and metadata sizes.
std::string EncodeTrailer(uint64_t payload_size, uint64_t metadata_size);

}  // namespace lumio::installer
