/*
 * Builds a setup file in a temporary file beside the output. Pack checks the stub and app folder,
 * and Walk lists the folder. The sorted list sets both the metadata counts and the archive order.
 * The stub is copied with its security entry zeroed if it is signed. TarWriter then streams the
 * folder through Compressor while a Prefetcher reads file contents on its own thread in the same
 * order. The metadata and trailer follow, the file is renamed to the output, and OpenBundle
 * reopens it to check it.
 */
#include "tools/lumio-pack/pack.h"

#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/pe_signature.h"
#include "tools/lumio-pack/file_reader.h"
#include "tools/lumio-pack/tar_writer.h"

namespace lumio::pack {

namespace {

struct Entry {
  std::string archivePath;  // "/"-separated, relative
  std::string diskPath;
  bool dir = false;
  uint32_t mode = 0;
  uint64_t size = 0;
};

// Appends entries depth-first, each folder before its contents. lstat reports a symbolic link as a
// link, so it is rejected rather than followed.
base::Status Walk(const std::string& disk, const std::string& archive, std::vector<Entry>& out) {
  auto names = base::ListDir(disk);
  if (!names) return base::Fail(names.error());
  for (const auto& n : *names) {
    std::string d = base::path::Join(disk, n);
    std::string a = archive.empty() ? n : archive + "/" + n;
    struct stat st;
    if (::lstat(d.c_str(), &st) != 0) return base::Fail(base::Error::Errno(errno, "lstat " + d));
    Entry e{a, d, false, static_cast<uint32_t>(st.st_mode & 07777), 0};
    if (S_ISDIR(st.st_mode)) {
      e.dir = true;
      out.push_back(e);
      if (auto s = Walk(d, a, out); !s) return s;
    } else if (S_ISREG(st.st_mode)) {
      // The size seen here becomes both the tar header size and the Prefetcher's growth limit.
      e.size = static_cast<uint64_t>(st.st_size);
      out.push_back(e);
    } else {
      return base::Fail(d +
                        ": only regular files and folders can be packed (links and devices "
                        "cannot be installed)");
    }
  }
  return {};
}

// Streams bytes through a Zstandard compressor into the output file.
class Compressor {
 public:
  Compressor(base::File& out, int level) : out_(out), cctx_(ZSTD_createCCtx()) {
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1);
    // A fixed worker count keeps the output identical from machine to machine.
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_nbWorkers, 2);
    buf_.resize(ZSTD_CStreamOutSize());
  }
  ~Compressor() { ZSTD_freeCCtx(cctx_); }
  base::Status Write(std::string_view data) { return Run(data, ZSTD_e_continue); }
  base::Status End() { return Run({}, ZSTD_e_end); }
  uint64_t written() const { return written_; }

 private:
  // With ZSTD_e_continue this returns once all input is consumed, and zstd may still hold some
  // output. With ZSTD_e_end it loops until zstd reports 0 bytes left to flush, which closes the
  // frame. Each output buffer is written out as it fills.
  base::Status Run(std::string_view data, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    for (;;) {
      ZSTD_outBuffer o{buf_.data(), buf_.size(), 0};
      size_t left = ZSTD_compressStream2(cctx_, &o, &in, mode);
      if (ZSTD_isError(left)) return base::Fail(std::string("zstd: ") + ZSTD_getErrorName(left));
      if (o.pos > 0) {
        if (auto st = out_.Write(buf_.data(), o.pos); !st) return st;
        written_ += o.pos;
      }
      bool done = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
      if (done) return {};
    }
  }
  base::File& out_;
  ZSTD_CCtx* cctx_;
  std::vector<char> buf_;
  uint64_t written_ = 0;
};

// The stub's signature fields when it is a signed PE image (tableSize 0 when
// it is unsigned or not a PE image). A signature that does not end the stub,
// or a damaged table, is an error: signing tools would not accept the result.
base::Result<installer::PeSignatureFields> StubSignature(const std::string& path, int64_t size) {
  auto f = base::File::Open(path, base::OpenMode::kRead);
  if (!f) return base::Fail(f.error());
  // Only the start of the stub is parsed; a stub shorter than kPeHeadSize is read whole.
  std::vector<unsigned char> head(static_cast<size_t>(std::min(size, installer::kPeHeadSize)));
  if (auto st = f->ReadFullAt(head.data(), head.size(), 0); !st) return base::Fail(st.error());
  auto pe = installer::ParsePeSignatureFields(head);
  // A file that is not a PE image, or an entry with offset 0 and size 0, counts as unsigned, and
  // the stub is then copied unchanged.
  if (!pe || (pe->tableOffset == 0 && pe->tableSize == 0)) return installer::PeSignatureFields{};
  const int64_t end = static_cast<int64_t>(pe->tableOffset) + pe->tableSize;
  // The table must be the last thing in the stub. For example, with offset 1024 and size 208 the
  // stub must be exactly 1232 bytes long.
  if (pe->tableOffset == 0 || pe->tableSize == 0 || end != size) {
    return base::Fail("the stub " + path + " has a signature entry (offset " +
                      std::to_string(pe->tableOffset) + ", size " + std::to_string(pe->tableSize) +
                      ") that does not end the file; sign the bare lumio-setup.exe again");
  }
  auto entries = installer::ReadCertificateEntries(
      [&](void* buf, size_t n, int64_t at) { return f->ReadFullAt(buf, n, at); }, pe->tableOffset,
      pe->tableSize);
  if (!entries) return base::Fail(base::Wrap("the stub " + path + ": ", entries.error()));
  return *pe;
}

}  // namespace

base::Result<PackResult> Pack(const PackOptions& opts) {
  auto stub_info = base::Stat(opts.stub);
  if (!stub_info) return base::Fail(base::Wrap("cannot read the stub: ", stub_info.error()));
  if (stub_info->type != base::FileType::kFile || stub_info->size == 0) {
    return base::Fail("the stub " + opts.stub + " is not a setup program");
  }
  // A stub that opens as a bundle already has a payload and trailer appended.
  if (installer::OpenBundle(opts.stub)) {
    return base::Fail("the stub " + opts.stub +
                      " already carries a payload; pass the bare lumio-setup.exe");
  }
  auto dir_info = base::Stat(opts.appDir);
  if (!dir_info || dir_info->type != base::FileType::kDir) {
    return base::Fail("the app folder " + opts.appDir + " is not a readable folder");
  }

  std::vector<Entry> entries;
  if (auto st = Walk(opts.appDir, "", entries); !st) return base::Fail(st.error());
  // Plain string comparison puts a path before every path it prefixes, so folders precede their
  // contents. The order also does not depend on the order ListDir returns.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.archivePath < b.archivePath; });
  installer::Metadata meta = opts.meta;
  meta.FileCount = 0;
  meta.InstalledSize = 0;
  bool has_exe = false;
  for (const auto& e : entries) {
    if (e.dir) continue;
    ++meta.FileCount;
    meta.InstalledSize += static_cast<int64_t>(e.size);
    // Only an exact archive path match counts, so the executable must sit at the top level. An
    // empty ExeName falls back to the default name.
    has_exe = has_exe || e.archivePath == (meta.ExeName.empty() ? "Lumio.exe" : meta.ExeName);
  }
  if (!has_exe) {
    return base::Fail("the app folder has no " +
                      (meta.ExeName.empty() ? "Lumio.exe" : meta.ExeName) +
                      " at its top level (see --exe-name)");
  }

  auto stub_signature = StubSignature(opts.stub, stub_info->size);
  if (!stub_signature) return base::Fail(stub_signature.error());
  meta.StubSignatureSize = stub_signature->tableSize;

  std::string out_dir = base::path::Dir(opts.out);
  // The temporary file sits in the output's folder so the rename stays within one file system.
  auto tmp = base::CreateTemp(out_dir, "." + base::path::Base(opts.out) + ".*.tmp");
  if (!tmp) return base::Fail(tmp.error());
  // Failures up to and including the rename go through fail, which closes and deletes the
  // temporary file.
  auto fail = [&](base::Error e) -> base::Result<PackResult> {
    (void)tmp->file.Close();
    (void)base::Remove(tmp->path);
    return base::Fail(std::move(e));
  };

  // The stub's header lies in the first chunk read; its signature entry is cleared there.
  bool first_chunk = true;
  auto copy_stub = [&](std::string_view d) -> base::Status {
    // exchange returns the old flag and clears it, so only the first chunk of a signed stub is
    // patched. Later chunks, and every chunk of an unsigned stub, are written as read.
    if (!std::exchange(first_chunk, false) || stub_signature->tableSize == 0) {
      return tmp->file.Write(d);
    }
    std::string head(d);
    // The security entry's 8 bytes (offset and size) must lie within the first chunk, which
    // ReadChunks makes up to 1 MiB long.
    if (head.size() < static_cast<size_t>(stub_signature->securityEntryOffset + 8)) {
      return base::Fail("the stub " + opts.stub + " was read in pieces too short for its header");
    }
    installer::StoreSecurityEntry({reinterpret_cast<unsigned char*>(head.data()), head.size()},
                                  *stub_signature, 0, 0);
    return tmp->file.Write(head);
  };
  if (auto st = ReadChunks(opts.stub, static_cast<uint64_t>(stub_info->size), copy_stub); !st) {
    return fail(st.error());
  }

  Compressor z(tmp->file, opts.level);
  TarWriter tar([&](std::string_view d) { return z.Write(d); });
  std::vector<Prefetcher::File> files;
  for (const auto& e : entries) {
    if (!e.dir) files.push_back({e.diskPath, e.size});
  }
  // Reading starts here. The list has the same order as the file entries below, so each Next
  // delivers the contents of the entry being written.
  Prefetcher reader(std::move(files));
  PackProgress progress;
  progress.totalBytes = static_cast<uint64_t>(meta.InstalledSize);
  progress.totalFiles = meta.FileCount;
  auto report = [&] {
    if (!opts.progress) return;
    progress.bytesWritten = z.written();
    opts.progress(progress);
  };
  for (const auto& e : entries) {
    base::Status st;
    if (e.dir) {
      st = tar.AddDirectory(e.archivePath, e.mode);
    } else {
      st = tar.BeginFile(e.archivePath, e.mode, e.size);
      if (st) {
        st = reader.Next([&](std::string_view d) {
          progress.bytesRead += d.size();
          report();
          return tar.WriteData(d);
        });
      }
      if (st) st = tar.EndFile();
      ++progress.filesRead;
      report();
    }
    if (!st) return fail(st.error());
  }
  if (auto st = tar.Finish(); !st) return fail(st.error());
  if (auto st = z.End(); !st) return fail(st.error());
  report();

  std::string meta_json = installer::EncodeMetadata(meta);
  // The trailer is built from the compressed payload size and the length of the metadata record.
  std::string tail = meta_json + installer::EncodeTrailer(z.written(), meta_json.size());
  if (auto st = tmp->file.Write(tail); !st) return fail(st.error());
  if (auto st = tmp->file.Close(); !st) return fail(st.error());
  (void)base::Chmod(tmp->path, 0755);
  if (auto st = base::Rename(tmp->path, opts.out); !st) return fail(st.error());

  // The written file is parsed back the way the setup program does, and that parse becomes the
  // result.
  auto b = installer::OpenBundle(opts.out);
  if (!b) return base::Fail(base::Wrap("the written setup file does not open: ", b.error()));
  return PackResult{std::move(*b)};
}

}  // namespace lumio::pack
