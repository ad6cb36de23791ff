/*
 * Platform-independent parts of Root: path validation in SplitRelative, the shared escape error,
 * and file helpers built only on the per-platform OpenFile, Lstat, Mkdir, Rename and Remove.
 */
#include "base/path.h"
#include "base/root.h"

namespace base {

// A single static instance, so every escape failure wraps the same Error.
const Error& ErrPathEscapes() {
  static const Error e = Error::New("path escapes from parent");
  return e;
}

Result<std::vector<std::string>> Root::SplitRelative(std::string_view rel) {
  std::string_view check = rel;
  // A leading separator is rejected separately because on Windows "\x" has no volume, and IsAbs
  // reports it as relative.
  if (path::IsAbs(check) || !path::VolumeName(check).empty() ||
      (!check.empty() && path::IsSeparator(check.front()))) {
    return Fail(Wrap(std::string(rel) + ": ", ErrPathEscapes()));
  }
  std::string clean = path::Clean(rel);
  std::vector<std::string> parts;
  size_t start = 0;
  // After Clean a ".." can only remain at the front, so any ".." element means the path climbs
  // out: "a/../../b" cleans to "../b" and fails. "" and "." give no elements, which callers read
  // as the root itself.
  for (size_t i = 0; i <= clean.size(); ++i) {
    if (i == clean.size() || path::IsSeparator(clean[i])) {
      std::string_view e = std::string_view(clean).substr(start, i - start);
      if (e == "..") return Fail(Wrap(std::string(rel) + ": ", ErrPathEscapes()));
      if (!e.empty() && e != ".") parts.emplace_back(e);
      start = i + 1;
    }
  }
  return parts;
}

const std::string& Root::Path() const { return path_; }

std::string Root::Join(std::string_view rel) const { return path::Join(path_, rel); }

Status Root::MkdirAll(std::string_view rel, uint32_t perm) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  std::string sofar;
  for (const auto& p : *parts) {
    sofar = sofar.empty() ? p : path::Join(sofar, p);
    // Lstat does not follow links, so a link at any prefix fails as not a directory instead of
    // being walked through. An EEXIST from Mkdir is tolerated in case the directory appeared after
    // the Lstat.
    auto info = Lstat(sofar);
    if (info) {
      if (info->type == FileType::kDir) continue;
      return Fail("mkdir " + Join(sofar) + ": not a directory");
    }
    if (!IsNotExist(info.error())) return Fail(info.error());
    if (auto st = Mkdir(sofar, perm); !st && !IsExist(st.error())) return st;
  }
  return {};
}

Result<std::string> Root::ReadFile(std::string_view rel) {
  auto f = OpenFile(rel, OpenMode::kRead);
  if (!f) return Fail(f.error());
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

Status Root::WriteFile(std::string_view rel, std::string_view data, uint32_t perm) {
  auto f = OpenFile(rel, OpenMode::kWriteTruncate, perm);
  if (!f) return Fail(f.error());
  auto w = f->Write(data);
  auto c = f->Close();
  // Close always runs, and a write error takes precedence over a close error.
  return w ? c : w;
}

Status Root::WriteFileAtomic(std::string_view rel, std::string_view data, uint32_t perm) {
  std::string tmp;
  Result<File> f = Fail("no temporary name");
  // Up to ten random names are tried, retrying only when the name already exists; the exclusive
  // open keeps an existing file from being reused.
  for (int attempt = 0; attempt < 10; ++attempt) {
    tmp = std::string(rel) + "." + RandomName(10) + ".tmp";
    f = OpenFile(tmp, OpenMode::kWriteExclusive, perm);
    if (f || !IsExist(f.error())) break;
  }
  if (!f) return Fail(f.error());
  Status st = f->Write(data);
  if (st) st = f->Sync();
  Status closed = f->Close();
  // A close error is reported only when writing and syncing succeeded, and the rename happens only
  // when all three did.
  if (st && !closed) st = closed;
  if (st) st = Rename(tmp, rel);
  // After a successful rename the temporary name is gone; this then fails harmlessly.
  (void)Remove(tmp);
  return st;
}

}  // namespace base
