/*
 * Reads the layout of a setup file: a stub program, then the payload, a JSON metadata record and a
 * trailer holding the payload and metadata sizes and a magic, optionally followed by zero padding
 * and a certificate table. ReadBundle takes the security entry from the PE headers and finds the
 * trailer, either just before a table that ends the file or at the file's end. It then
 * bounds-checks the sizes, validates the tables and decodes the metadata into a Bundle. OpenBundle
 * feeds ReadBundle a file on disk. CopyStubTo later copies the stub part of that file elsewhere,
 * rewriting its security entry and checksum when the whole setup file was signed.
 */
#include "internal/installer/bundle.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/json_util.h"
#include "internal/installer/rename.h"

namespace lumio::installer {

// Built on first use; every call returns the same object.
const base::Error& ErrNoPayload() {
  static const base::Error e = base::Error::New("未找到内嵌的安装数据包");
  return e;
}

const base::Error& ErrAppRunning() {
  static const base::Error e = base::Error::New("Lumio 正在运行");
  return e;
}

namespace {

// Byte 7 is shifted in first, so p[0] ends up lowest; bytes 01 02 followed by six zeros give 513.
uint64_t LoadLE64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Writes the lowest byte first, the inverse of LoadLE64.
void StoreLE64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

base::Error TypeError(const nlohmann::json& v, std::string_view key, std::string_view want) {
  return base::Error::New("json: cannot unmarshal " + jsonutil::TypeName(v) + " into field \"" +
                          std::string(key) + "\" of type " + std::string(want));
}

// Standard decoding rules: unknown members ignored, null leaves a field at its
// zero value, a value of the wrong type is an error.
base::Status DecodeString(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return base::Fail(TypeError(*it, key, "string"));
  out = it->get<std::string>();
  return {};
}

base::Status DecodeInt64(const nlohmann::json& obj, const char* key, int64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  // Floating-point values, and unsigned ones above INT64_MAX, are rejected: 5 passes, while 5.0
  // and 2^63 fail.
  if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX)) {
    out = it->get<int64_t>();
    return {};
  }
  return base::Fail(TypeError(*it, key, "int64"));
}

}  // namespace

base::Result<Metadata> DecodeMetadata(std::string_view text) {
  auto doc = jsonutil::Parse(text);
  if (!doc) return base::Fail(doc.error());
  Metadata m;
  // A document that is JSON null yields a default Metadata rather than an error.
  if (doc->is_null()) return m;
  if (!doc->is_object()) {
    return base::Fail("json: cannot unmarshal " + jsonutil::TypeName(*doc) +
                      " into the metadata object");
  }
  const auto& o = *doc;
  // Every decoder runs while the list is built, left to right, and the loop then returns the first
  // failure in key order.
  for (auto st :
       {DecodeString(o, "name", m.Name), DecodeString(o, "identifier", m.Identifier),
        DecodeString(o, "version", m.Version), DecodeString(o, "arch", m.Arch),
        DecodeString(o, "exeName", m.ExeName), DecodeString(o, "publisher", m.Publisher),
        DecodeInt64(o, "fileCount", m.FileCount), DecodeInt64(o, "installedSize", m.InstalledSize),
        DecodeInt64(o, "stubSignatureSize", m.StubSignatureSize)}) {
    if (!st) return base::Fail(st.error());
  }
  return m;
}

std::string EncodeMetadata(const Metadata& m) {
  nlohmann::ordered_json j;
  j["name"] = m.Name;
  j["identifier"] = m.Identifier;
  j["version"] = m.Version;
  j["arch"] = m.Arch;
  j["exeName"] = m.ExeName;
  j["publisher"] = m.Publisher;
  j["fileCount"] = m.FileCount;
  j["installedSize"] = m.InstalledSize;
  // Written only when non-zero; decoding a record without this key leaves the field as
  // constructed.
  if (m.StubSignatureSize != 0) j["stubSignatureSize"] = m.StubSignatureSize;
  return j.dump();
}

// Payload size and metadata size, 8 bytes little-endian each, then the 8-byte magic: 24 bytes in
// all.
std::string EncodeTrailer(uint64_t payload_size, uint64_t metadata_size) {
  std::string t;
  t.reserve(kTrailerSize);
  StoreLE64(t, payload_size);
  StoreLE64(t, metadata_size);
  t.append(kTrailerMagic, 8);
  return t;
}

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

base::Error TableError(std::string_view what, const CertificateTable& t, std::string_view tail) {
  return base::Error::New("安装包的签名证书表" + std::string(what) + "（偏移 " + Num(t.Offset) +
                          "，大小 " + Num(t.Size) + std::string(tail) + "）");
}

// The end of the trailer when it ends at `end` or is followed only by the up
// to seven zero bytes that signing tools pad with.
base::Result<std::optional<int64_t>> FindTrailer(const ReadAtFn& read, int64_t end) {
  constexpr int64_t kMaxPad = 7;
  // Reads at most a trailer plus seven pad bytes before `end`; a shorter region cannot hold a
  // trailer.
  const int64_t len = std::min(end, kTrailerSize + kMaxPad);
  if (len < kTrailerSize) return std::nullopt;
  unsigned char tail[kTrailerSize + kMaxPad];
  if (auto st = read(tail, static_cast<size_t>(len), end - len); !st) return base::Fail(st.error());
  // At pad 0 the magic must end at `end`. Each further step looks one byte earlier, but only while
  // the byte just skipped is zero, since the padding holds only zeros. A match returns where the
  // trailer ends, `end - pad`.
  for (int64_t pad = 0; pad <= len - kTrailerSize; ++pad) {
    const unsigned char* magic = tail + len - pad - 8;
    if (std::memcmp(magic, kTrailerMagic, 8) == 0) return end - pad;
    if (tail[len - pad - 1] != 0) break;
  }
  return std::nullopt;
}

// Reads the entries only to validate the table, prefixing any failure with `whose`.
base::Status CheckTable(const ReadAtFn& read, const CertificateTable& t, std::string_view whose) {
  auto entries = ReadCertificateEntries(read, t.Offset, t.Size);
  if (!entries) return base::Fail(base::Wrap(whose, entries.error()));
  return {};
}

}  // namespace

base::Result<Bundle> ReadBundle(const std::string& path, int64_t n, const ReadAtFn& read) {
  // A file shorter than a trailer cannot carry a bundle.
  if (n < kTrailerSize) return base::Fail(ErrNoPayload());

  // 1. The security directory: where a signature says the file's data ends.
  unsigned char head[kPeHeadSize];
  // A file shorter than the header area is read only as far as it goes.
  const auto head_len = static_cast<size_t>(std::min(n, kPeHeadSize));
  if (auto st = read(head, head_len, 0); !st) return base::Fail(st.error());
  CertificateTable entry;
  // Headers that do not parse leave the entry all zero, which means no signature.
  if (auto pe = ParsePeSignatureFields({head, head_len})) {
    entry = {pe->tableOffset, pe->tableSize};
  }
  const bool has_entry = entry != CertificateTable{};
  // An entry with only one of offset and size zero is malformed rather than absent.
  if (has_entry && (entry.Offset == 0 || entry.Size == 0)) {
    return base::Fail(TableError("无效", entry, ""));
  }
  if (entry.Offset + entry.Size > n) {
    return base::Fail(TableError("超出文件末尾", entry, "，文件 " + Num(n) + " 字节"));
  }
  // A table that ends the file was appended after the bundle, so the trailer is looked for just
  // before it.
  const bool table_ends_file = has_entry && entry.Offset + entry.Size == n;

  // 2. The trailer, right before the table that ends the file or at the end.
  auto found = FindTrailer(read, table_ends_file ? entry.Offset : n);
  if (!found) return base::Fail(found.error());
  // No trailer was found there. A trailer at the very end means the entry points into the bundle.
  // Otherwise a table that ends the file is still validated before no payload is reported, and any
  // other entry is reported as misplaced.
  if (!*found) {
    if (table_ends_file) {
      auto at_end = FindTrailer(read, n);
      if (!at_end) return base::Fail(at_end.error());
      if (*at_end) return base::Fail(TableError("与安装数据重叠", entry, "，文件末尾是安装数据"));
      if (auto st = CheckTable(read, entry, "安装包的"); !st) return base::Fail(st.error());
    } else if (has_entry) {
      return base::Fail(TableError("不在文件末尾", entry, "，文件 " + Num(n) + " 字节"));
    }
    return base::Fail(ErrNoPayload());
  }
  const int64_t end = **found;

  unsigned char trailer[kTrailerSize];
  if (auto st = read(trailer, sizeof trailer, end - kTrailerSize); !st) {
    return base::Fail(st.error());
  }
  const auto p = static_cast<int64_t>(LoadLE64(trailer));
  const uint64_t m = LoadLE64(trailer + 8);
  // Each term is checked against what is left so the sum cannot overflow.
  const bool fits = p > 0 && m >= 1 && m <= static_cast<uint64_t>(kMaxMetadataSize) &&
                    p <= end - kTrailerSize && static_cast<int64_t>(m) <= end - kTrailerSize - p;
  if (!fits) return base::Fail("安装包尾部元数据已损坏");
  // With a 24-byte trailer, end 1000, p 500 and m 100 put the metadata at 876 and the payload at
  // 376, which is also the stub's size.
  const int64_t meta_offset = end - static_cast<int64_t>(m) - kTrailerSize;
  const int64_t payload_offset = meta_offset - p;

  // 3. A table that does not end the file can only be the stub's own.
  if (has_entry && !table_ends_file && entry.Offset + entry.Size > payload_offset) {
    // Reached when the stub's own table runs past the start of the payload.
    return base::Fail(
        TableError("与安装数据重叠", entry, "，安装数据从偏移 " + Num(payload_offset) + " 开始"));
  }
  // The appended table is validated only now, once the trailer found before it shows the table
  // does not overlap the bundle.
  if (table_ends_file) {
    if (auto st = CheckTable(read, entry, "安装包的"); !st) return base::Fail(st.error());
  }

  std::string meta_bytes(static_cast<size_t>(m), '\0');
  if (auto st = read(meta_bytes.data(), meta_bytes.size(), meta_offset); !st) {
    return base::Fail(st.error());
  }
  auto meta = DecodeMetadata(meta_bytes);
  if (!meta) return base::Fail(base::Wrap("解析安装包信息失败: ", meta.error()));

  Bundle b;
  b.Path = path;
  // The stub is everything before the payload, [0, payload_offset).
  b.StubSize = b.PayloadOffset = payload_offset;
  b.PayloadSize = p;
  b.Meta = std::move(*meta);
  if (table_ends_file) b.Signature = entry;

  // 4. The stub's signature: recorded by the packer, or left in the header by
  // a packer that did not know about signing.
  if (const int64_t s = b.Meta.StubSignatureSize; s != 0) {
    // The size is rejected below 8 bytes or past the stub. It is also rejected when the stub's
    // size exceeds 32 bits, since StubHead stores the entry as 32-bit values.
    if (s < 8 || s > b.StubSize || b.StubSize > UINT32_MAX) {
      return base::Fail("安装包内程序的签名大小无效（" + Num(s) + " 字节，程序 " + Num(b.StubSize) +
                        " 字节）");
    }
    // The recorded signature is taken as the last s bytes of the stub.
    b.StubSignature = {b.StubSize - s, s};
    if (auto st = CheckTable(read, b.StubSignature, "安装包内程序的"); !st) {
      return base::Fail(st.error());
    }
  } else if (has_entry && !table_ends_file) {
    // Without a recorded size, an entry that does not end the file is the stub's own table,
    // already shown to end before the payload.
    b.StubSignature = entry;
  }
  return b;
}

base::Result<Bundle> OpenBundle(const std::string& path) {
  auto f = base::File::Open(path, base::OpenMode::kRead);
  if (!f) return base::Fail(f.error());
  auto size = f->Size();
  if (!size) return base::Fail(size.error());
  // The read function captures the open file by reference and is used only during this call.
  return ReadBundle(path, *size, [&](void* buf, size_t n, int64_t offset) {
    return f->ReadFullAt(buf, n, offset);
  });
}

namespace {

using Sink = std::function<base::Status(std::span<const unsigned char>)>;

// Streams bytes [from, to) of `src` into `sink`; a shorter source is an error.
base::Status StreamRange(base::File& src, int64_t from, int64_t to, const Sink& sink) {
  // Copies in 64 KiB chunks; a read of zero bytes before `to` means the file ended early.
  std::vector<unsigned char> buf(65536);
  for (int64_t off = from; off < to;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(to - off, buf.size()));
    auto got = src.ReadAt(buf.data(), want, off);
    if (!got) return base::Fail(got.error());
    if (*got == 0) return base::Fail("setup file is shorter than its stub");
    if (auto st = sink({buf.data(), *got}); !st) return st;
    off += static_cast<int64_t>(*got);
  }
  return {};
}

// Reads the stub's headers and, when the security directory does not name the
// stub's own signature (the setup file was signed as a whole), rewrites the
// entry and the checksum to what the stub alone needs.
base::Result<std::vector<unsigned char>> StubHead(base::File& src, const Bundle& b) {
  // Only the header area, or the whole stub if that is smaller, is buffered; `at` tracks where the
  // next chunk lands.
  std::vector<unsigned char> head(static_cast<size_t>(std::min(b.StubSize, kPeHeadSize)));
  if (auto st = StreamRange(src, 0, static_cast<int64_t>(head.size()),
                            [&, at = size_t{0}](std::span<const unsigned char> d) mutable {
                              std::memcpy(head.data() + at, d.data(), d.size());
                              at += d.size();
                              return base::Status{};
                            });
      !st) {
    return base::Fail(st.error());
  }
  auto pe = ParsePeSignatureFields(head);
  // Nothing is rewritten when the headers do not parse or already name the stub's signature.
  if (!pe || CertificateTable{pe->tableOffset, pe->tableSize} == b.StubSignature) return head;

  // Once the entry changes, the checksum is recomputed over the edited head plus the rest of the
  // stub, streamed from the file, and stored little-endian at the checksum offset.
  StoreSecurityEntry(head, *pe, static_cast<uint32_t>(b.StubSignature.Offset),
                     static_cast<uint32_t>(b.StubSignature.Size));
  PeChecksum sum(pe->checksumOffset);
  sum.Add(head);
  auto rest = StreamRange(src, static_cast<int64_t>(head.size()), b.StubSize,
                          [&](std::span<const unsigned char> d) {
                            sum.Add(d);
                            return base::Status{};
                          });
  if (!rest) return base::Fail(rest.error());
  const uint32_t c = sum.Finish();
  for (int i = 0; i < 4; ++i)
    head[pe->checksumOffset + i] = static_cast<unsigned char>(c >> (8 * i));
  return head;
}

}  // namespace

// Writes the stub to a temporary file in dest's directory and renames it onto dest only after the
// copy and the close both succeed, so a failed copy never reaches dest.
base::Status Bundle::CopyStubTo(const std::string& dest) const {
  auto src = base::File::Open(Path, base::OpenMode::kRead);
  if (!src) return base::Fail(src.error());
  const std::string dir = base::path::Dir(dest);
  if (auto st = base::MkdirAll(dir, 0755); !st) return st;
  auto tmp = base::CreateTemp(dir, ".uninstall-*.tmp");
  if (!tmp) return base::Fail(tmp.error());

  base::Status copied;
  auto write = [&](std::span<const unsigned char> d) {
    return tmp->file.Write(d.data(), d.size());
  };
  // The possibly rewritten head goes first, then the rest of the stub straight from the file.
  auto head = StubHead(*src, *this);
  if (!head) {
    copied = base::Fail(head.error());
  } else if (copied = write(*head); copied) {
    copied = StreamRange(*src, static_cast<int64_t>(head->size()), StubSize, write);
  }
  // The file is closed even after a failed copy, and a copy error is reported ahead of a close
  // error.
  base::Status closed = tmp->file.Close();
  if (!copied || !closed) {
    (void)base::Remove(tmp->path);
    return copied ? closed : copied;
  }
  (void)base::Chmod(tmp->path, 0755);
  if (auto st = renameWithRetry(tmp->path, dest); !st) {
    (void)base::Remove(tmp->path);
    return st;
  }
  return {};
}

}  // namespace lumio::installer
