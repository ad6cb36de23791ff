#include "internal/installer/bundle.h"

#include <cstring>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/json_util.h"
#include "internal/installer/rename.h"

namespace lumio::installer {

const base::Error& ErrNoPayload() {
  static const base::Error e = base::Error::New("未找到内嵌的安装数据包");
  return e;
}

const base::Error& ErrAppRunning() {
  static const base::Error e = base::Error::New("Lumio 正在运行");
  return e;
}

namespace {

uint64_t LoadLE64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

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
  if (doc->is_null()) return m;
  if (!doc->is_object()) {
    return base::Fail("json: cannot unmarshal " + jsonutil::TypeName(*doc) +
                      " into the metadata object");
  }
  const auto& o = *doc;
  for (auto st : {DecodeString(o, "name", m.Name), DecodeString(o, "identifier", m.Identifier),
                  DecodeString(o, "version", m.Version), DecodeString(o, "arch", m.Arch),
                  DecodeString(o, "exeName", m.ExeName), DecodeString(o, "publisher", m.Publisher),
                  DecodeInt64(o, "fileCount", m.FileCount),
                  DecodeInt64(o, "installedSize", m.InstalledSize)}) {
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
  return j.dump();
}

std::string EncodeTrailer(uint64_t payload_size, uint64_t metadata_size) {
  std::string t;
  t.reserve(kTrailerSize);
  StoreLE64(t, payload_size);
  StoreLE64(t, metadata_size);
  t.append(kTrailerMagic, 8);
  return t;
}

base::Result<Bundle> OpenBundle(const std::string& path) {
  auto f = base::File::Open(path, base::OpenMode::kRead);
  if (!f) return base::Fail(f.error());
  auto size = f->Size();
  if (!size) return base::Fail(size.error());
  const int64_t n = *size;
  if (n < kTrailerSize) return base::Fail(ErrNoPayload());

  unsigned char trailer[kTrailerSize];
  if (auto st = f->ReadFullAt(trailer, sizeof trailer, n - kTrailerSize); !st) {
    return base::Fail(st.error());
  }
  if (std::memcmp(trailer + 16, kTrailerMagic, 8) != 0) return base::Fail(ErrNoPayload());

  const auto p = static_cast<int64_t>(LoadLE64(trailer));
  const uint64_t m = LoadLE64(trailer + 8);
  // Each term is checked against what is left so the sum cannot overflow.
  const bool fits = p > 0 && m >= 1 && m <= static_cast<uint64_t>(kMaxMetadataSize) &&
                    p <= n - kTrailerSize && static_cast<int64_t>(m) <= n - kTrailerSize - p;
  if (!fits) return base::Fail("安装包尾部元数据已损坏");

  std::string meta_bytes(static_cast<size_t>(m), '\0');
  if (auto st = f->ReadFullAt(meta_bytes.data(), meta_bytes.size(),
                              n - static_cast<int64_t>(m) - kTrailerSize);
      !st) {
    return base::Fail(st.error());
  }
  auto meta = DecodeMetadata(meta_bytes);
  if (!meta) return base::Fail(base::Wrap("解析安装包信息失败: ", meta.error()));

  Bundle b;
  b.Path = path;
  b.StubSize = b.PayloadOffset = n - p - static_cast<int64_t>(m) - kTrailerSize;
  b.PayloadSize = p;
  b.Meta = std::move(*meta);
  return b;
}

base::Status Bundle::CopyStubTo(const std::string& dest) const {
  auto src = base::File::Open(Path, base::OpenMode::kRead);
  if (!src) return base::Fail(src.error());
  const std::string dir = base::path::Dir(dest);
  if (auto st = base::MkdirAll(dir, 0755); !st) return st;
  auto tmp = base::CreateTemp(dir, ".uninstall-*.tmp");
  if (!tmp) return base::Fail(tmp.error());

  base::Status copied;
  std::string buf(65536, '\0');
  for (int64_t off = 0; off < StubSize && copied;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(StubSize - off, buf.size()));
    auto got = src->ReadAt(buf.data(), want, off);
    if (!got) {
      copied = base::Fail(got.error());
    } else if (*got == 0) {
      copied = base::Fail("setup file is shorter than its stub");
    } else {
      copied = tmp->file.Write(buf.data(), *got);
      off += static_cast<int64_t>(*got);
    }
  }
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
