// Downloading a Store package: the address is checked first, the content is
// hashed while it streams to disk, and a file that does not match the
// service's digest is removed rather than left for anyone to install.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/crypto.h"
#include "base/file.h"
#include "base/utf.h"
#include "internal/media/base64.h"
#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

constexpr size_t kChunk = 262144;  // 256 KiB

// Removes the destination unless the download is kept.
class PartialFile {
 public:
  explicit PartialFile(const std::string& path) : path_(path) {}
  ~PartialFile() {
    if (!keep_) (void)base::Remove(path_);
  }
  void Keep() { keep_ = true; }

 private:
  const std::string& path_;
  bool keep_ = false;
};

}  // namespace

base::Status downloadStoreFile(const base::Context& ctx, base::HttpClient& client,
                               const std::string& dest, const PercentFn& percent,
                               const storeFile& file) {
  const std::string prefix = "media: download " + file.Name + ": ";
  if (auto st = validateStoreDownloadURL(file.URL); !st) {
    return base::Fail(base::Wrap(prefix, st.error()));
  }
  auto digest = base64Decode(base::TrimSpace(file.SHA1));
  if (!digest || digest->size() != 20) return base::Fail(prefix + "invalid SHA-1 digest");

  auto resp = client.Do(ctx, {"GET", file.URL, {{"User-Agent", StoreUserAgent()}}, ""});
  if (!resp) return base::Fail(base::Wrap(prefix, resp.error()));
  if (resp->status != 200) return base::Fail(prefix + "HTTP " + std::to_string(resp->status));

  auto out = base::File::Open(dest, base::OpenMode::kWriteTruncate, 0666);
  if (!out) return base::Fail(out.error());
  PartialFile partial(dest);
  base::Sha1 sha;
  std::vector<char> buf(kChunk);
  int64_t total = 0;
  for (;;) {
    auto n = resp->body->Read(buf.data(), buf.size());
    if (!n) {
      (void)out->Close();
      return base::Fail(base::Wrap(prefix, n.error()));
    }
    if (*n == 0) break;
    if (auto st = out->Write(buf.data(), *n); !st) {
      (void)out->Close();
      return base::Fail(st.error());
    }
    sha.Update(buf.data(), *n);
    total += static_cast<int64_t>(*n);
    if (percent && file.Size > 0) percent(static_cast<int>(total * 100 / file.Size));
  }
  resp->body.reset();
  if (auto st = out->Close(); !st) return base::Fail(st.error());
  const base::Sha1Digest got = sha.Finish();
  if (std::memcmp(got.data(), digest->data(), got.size()) != 0) {
    return base::Fail(prefix + "checksum mismatch");
  }
  partial.Keep();
  return {};
}

}  // namespace lumio::media
