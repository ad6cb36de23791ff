/*
 * Builds test inputs in the layouts the installer reads: tar archives, Zstandard data and setup
 * files, plus helpers that capture an installed tree and give each test its own directory.
 * TarWriter sends 512-byte blocks to a sink as they are made; BeginEntry, WriteData and EndEntry
 * share written_, which counts the data bytes so EndEntry can pad to the block boundary.
 * ZstdFileWriter keeps its stream, file and output buffer in Impl, and must get Write calls
 * followed by one Close. The bundle writers lay out the stub, the payload, the metadata and the
 * trailer.
 */
#include "internal/installer/testing/payload_builder.h"

#include <zstd.h>

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/path.h"

namespace lumio::installer::testing {

namespace {

// Writes len - 1 zero-padded octal digits and a NUL; for len 8 and 0755 (493) the digits come out
// 5, 5, 7 from the right, giving "0000755".
void PutOctal(char* field, size_t len, uint64_t v) {
  std::string s(len - 1, '0');
  for (size_t i = len - 1; i-- > 0 && v;) {
    s[i] = static_cast<char>('0' + (v & 7));
    v >>= 3;
  }
  std::memcpy(field, s.data(), len - 1);
  field[len - 1] = '\0';
}

std::string PaxRecord(std::string_view key, std::string_view value) {
  // The length counts itself, so find the width that is consistent.
  size_t body = key.size() + value.size() + 3;  // ' ', '=', '\n'
  size_t len = body + 1;
  while (std::to_string(len).size() + body != len) ++len;
  return std::to_string(len) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

}  // namespace

void TarWriter::header(std::string_view name, char type, int64_t size, uint32_t mode,
                       std::string_view linkname) {
  char blk[512] = {};
  // Only the first 100 bytes of the name fit; BeginEntry writes a longer name in a separate entry
  // before this header.
  std::memcpy(blk, name.data(), std::min<size_t>(name.size(), 100));
  PutOctal(blk + 100, 8, mode);
  PutOctal(blk + 108, 8, 1000);
  PutOctal(blk + 116, 8, 1000);
  PutOctal(blk + 124, 12, static_cast<uint64_t>(size));
  PutOctal(blk + 136, 12, 1700000000);
  blk[156] = type;
  std::memcpy(blk + 157, linkname.data(), std::min<size_t>(linkname.size(), 100));
  std::memcpy(blk + 257,
              "ustar\0"
              "00",
              8);
  // The checksum is taken with its own field set to spaces; PutOctal with width 7 writes six
  // digits and a NUL, and byte 155 then becomes a space.
  std::memset(blk + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : blk) sum += c;
  PutOctal(blk + 148, 7, sum);
  blk[155] = ' ';
  sink_(std::string_view(blk, sizeof blk));
}

void TarWriter::BeginEntry(const TarEntry& e, int64_t size) {
  if (e.name.size() > 100) {
    // For a pax name the data is one "path" record in a 'x' entry; for a GNU name it is the name
    // plus a NUL in a 'L' entry, and both come before the real header.
    std::string data = e.longName == LongName::kPax ? PaxRecord("path", e.name) : e.name + '\0';
    const char type = e.longName == LongName::kPax ? 'x' : 'L';
    header(e.longName == LongName::kPax ? "PaxHeader" : "././@LongLink", type,
           static_cast<int64_t>(data.size()), 0644, "");
    // written_ is reset so that EndEntry pads the data of the long-name entry by its own length.
    written_ = 0;
    WriteData(data);
    EndEntry();
  }
  header(e.name, e.type, size, e.mode, e.linkname);
  written_ = 0;
}

void TarWriter::WriteData(std::string_view data) {
  sink_(data);
  written_ += static_cast<int64_t>(data.size());
}

void TarWriter::EndEntry() {
  static const char zeros[512] = {};
  // For 1000 bytes written the padding is 24; for 0 or 512 it is 0.
  if (int64_t pad = (512 - written_ % 512) % 512) sink_(std::string_view(zeros, pad));
  written_ = 0;
}

void TarWriter::Add(const TarEntry& e) {
  BeginEntry(e, static_cast<int64_t>(e.data.size()));
  WriteData(e.data);
  EndEntry();
}

void TarWriter::Finish() {
  static const char zeros[1024] = {};
  sink_(std::string_view(zeros, sizeof zeros));
}

std::string BuildTar(const std::vector<TarEntry>& entries) {
  std::string out;
  TarWriter w([&](std::string_view s) { out.append(s); });
  for (auto& e : entries) w.Add(e);
  w.Finish();
  return out;
}

std::string ZstdCompress(std::string_view data, int level) {
  // The output is sized to ZSTD_compressBound, so a one-shot compress always has room; it is then
  // cut to the real length.
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
  if (ZSTD_isError(n)) base::Panic(std::string("zstd compress: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

struct ZstdFileWriter::Impl {
  ZSTD_CStream* cs = nullptr;
  base::File file;
  std::vector<char> out;
  int64_t written = 0;
  ~Impl() {
    if (cs) ZSTD_freeCStream(cs);
  }
  // Writes the first n bytes of out and adds them to written, the compressed size that Close
  // returns.
  void flush(size_t n) {
    if (n == 0) return;
    if (auto st = file.Write(out.data(), n); !st) base::Panic(st.error().Message());
    written += static_cast<int64_t>(n);
  }
};

ZstdFileWriter::~ZstdFileWriter() = default;

base::Result<std::unique_ptr<ZstdFileWriter>> ZstdFileWriter::Create(const std::string& path,
                                                                     int level) {
  auto f = base::File::Open(path, base::OpenMode::kWriteTruncate);
  if (!f) return base::Fail(f.error());
  auto w = std::unique_ptr<ZstdFileWriter>(new ZstdFileWriter());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->file = std::move(*f);
  w->impl_->cs = ZSTD_createCStream();
  ZSTD_initCStream(w->impl_->cs, level);
  w->impl_->out.resize(ZSTD_CStreamOutSize());
  return w;
}

void ZstdFileWriter::Write(std::string_view data) {
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // Each pass gives the stream a fresh output buffer and writes whatever it produced, which may be
  // nothing while zstd holds the input; the loop ends once all input is consumed.
  while (in.pos < in.size) {
    ZSTD_outBuffer ob{impl_->out.data(), impl_->out.size(), 0};
    size_t r = ZSTD_compressStream(impl_->cs, &ob, &in);
    if (ZSTD_isError(r)) base::Panic(ZSTD_getErrorName(r));
    impl_->flush(ob.pos);
  }
}

base::Result<int64_t> ZstdFileWriter::Close() {
  for (;;) {
    ZSTD_outBuffer ob{impl_->out.data(), impl_->out.size(), 0};
    // ZSTD_endStream returns how many bytes are still buffered, so the loop flushes until it
    // returns 0.
    size_t r = ZSTD_endStream(impl_->cs, &ob);
    if (ZSTD_isError(r)) return base::Fail(ZSTD_getErrorName(r));
    impl_->flush(ob.pos);
    if (r == 0) break;
  }
  if (auto st = impl_->file.Close(); !st) return base::Fail(st.error());
  return impl_->written;
}

base::Status WriteBundleFile(const std::string& path, std::string_view stub,
                             std::string_view payload, const Metadata& meta) {
  std::string meta_json = EncodeMetadata(meta);
  std::string all;
  all.reserve(stub.size() + payload.size() + meta_json.size() + kTrailerSize);
  all.append(stub).append(payload).append(meta_json);
  all += EncodeTrailer(payload.size(), meta_json.size());
  return base::WriteFile(path, all, 0755);
}

base::Status WriteBundleFileFrom(const std::string& path, std::string_view stub,
                                 const std::string& payload_path, const Metadata& meta) {
  auto out = base::File::Open(path, base::OpenMode::kWriteTruncate, 0755);
  if (!out) return base::Fail(out.error());
  auto in = base::File::Open(payload_path, base::OpenMode::kRead);
  if (!in) return base::Fail(in.error());
  if (auto st = out->Write(stub); !st) return st;
  uint64_t total = 0;
  std::vector<char> buf(1 << 20);
  // The payload is copied in 1 MiB chunks and counted, since the trailer needs its size and the
  // size is not known beforehand.
  for (;;) {
    auto n = in->Read(buf.data(), buf.size());
    if (!n) return base::Fail(n.error());
    if (*n == 0) break;
    if (auto st = out->Write(buf.data(), *n); !st) return st;
    total += *n;
  }
  std::string meta_json = EncodeMetadata(meta);
  if (auto st = out->Write(meta_json); !st) return st;
  if (auto st = out->Write(EncodeTrailer(total, meta_json.size())); !st) return st;
  return out->Close();
}

Metadata MetadataFor(const std::vector<TarEntry>& entries) {
  Metadata m;
  m.Name = "Lumio";
  m.Identifier = "dev.tallow.lumio";
  m.Version = "0.4.0";
  m.Arch = "amd64";
  m.ExeName = "Lumio.exe";
  m.Publisher = "tallow808";
  for (auto& e : entries) {
    // Only regular files ('0' or '\0') count; for the six entries of the reader test, FileCount is
    // 4 and InstalledSize is 6 + 8 + 70000 + 0 = 70014.
    if (e.type == '0' || e.type == '\0') {
      ++m.FileCount;
      m.InstalledSize += static_cast<int64_t>(e.data.size());
    }
  }
  return m;
}

namespace {
void snapshot(const std::string& dir, const std::string& rel,
              std::map<std::string, std::string>& out) {
  auto names = base::ListDir(rel.empty() ? dir : base::path::Join(dir, rel));
  if (!names) base::Panic("snapshot: " + names.error().Message());
  for (const auto& n : *names) {
    // Keys are joined with "/" whatever the platform, so snapshots compare the same everywhere.
    std::string r = rel.empty() ? n : rel + "/" + n;
    std::string full = base::path::Join(dir, r);
    // Lstat does not follow links, so a link is recorded as "<link>" and never descended into.
    auto info = base::Lstat(full);
    if (!info) base::Panic("snapshot: " + info.error().Message());
    if (info->type == base::FileType::kDir) {
      out[r] = "<dir>";
      snapshot(dir, r, out);
    } else if (info->type == base::FileType::kLink) {
      out[r] = "<link>";
    } else {
      auto data = base::ReadFile(full);
      out[r] = data ? *data : "<unreadable>";
    }
  }
}
}  // namespace

std::map<std::string, std::string> SnapshotTree(const std::string& dir) {
  std::map<std::string, std::string> out;
  snapshot(dir, "", out);
  return out;
}

TempDir::TempDir() {
  auto d = base::MkdirTemp(base::TempDir(), "lumio-test-*");
  if (!d) base::Panic("temp dir: " + d.error().Message());
  path_ = *d;
}

TempDir::~TempDir() { (void)base::RemoveAll(path_); }

std::string TempDir::Join(std::string_view rel) const { return base::path::Join(path_, rel); }

}  // namespace lumio::installer::testing
