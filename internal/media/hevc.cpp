// Installing the HEVC video extension: ask PowerShell whether the package is
// there; if not, side-load it from the Store's download servers; if that
// fails, ask the Store to install it.
#include "internal/media/hevc.h"

#include "base/file.h"
#include "base/path.h"

namespace lumio::media {
namespace {

// Removes the temporary directory on every way out.
class TempDir {
 public:
  // Takes ownership of a directory path; the destructor below deletes that whole tree when the
  // guard goes out of scope.
  explicit TempDir(std::string dir) : dir_(std::move(dir)) {}
  // The status of RemoveAll is discarded, so a failed removal is silent and never changes what
  // sideloadHEVC returns.
  ~TempDir() { (void)base::RemoveAll(dir_); }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// Strips a leading "error " (six characters) from a script answer, so "error notallowed" becomes
// "notallowed"; any other answer, such as "something else", passes through unchanged.
std::string_view withoutErrorPrefix(std::string_view result) {
  if (result.starts_with("error ")) result.remove_prefix(6);
  return result;
}

}  // namespace

base::Status sideloadHEVC(const base::Context& ctx, const PercentFn& percent,
                          const HEVCSteps& steps) {
  base::HttpClientOptions opts;
  opts.ca_file = steps.ca_file;
  auto client = base::NewHttpClient(std::move(opts));
  // A hook set by tests replaces the real build, which picks the package version; off Windows
  // windowsBuildNumber answers 0.
  const uint16_t build = steps.windowsBuild ? steps.windowsBuild() : windowsBuildNumber();

  // The package and its file name are settled before any temporary folder exists, so a catalog
  // failure or a rejected name leaves nothing on disk.
  auto pkg = resolveStorePackage(ctx, *client, kHEVCProductID, build, steps.store);
  if (!pkg) return base::Fail(pkg.error());
  auto name = sanitizeStoreFileName(pkg->Name);
  if (!name) return base::Fail(name.error());

  auto dir =
      base::MkdirTemp(steps.temp_root.empty() ? base::TempDir() : steps.temp_root, "lumio-hevc-*");
  if (!dir) return base::Fail(dir.error());
  // Declared after the folder is created, so every return below, whether from a failed download, a
  // PowerShell failure or success, removes it.
  TempDir guard(*dir);
  const std::string path = base::path::Join(*dir, *name + ".appxbundle");

  // Download progress is scaled into 0–90 to leave 100 for the install step: 100 gives 90, and 33
  // gives 33*9/10 = 29 in integer arithmetic.
  auto scaled = [&percent](int pct) {
    if (percent) percent(pct * 9 / 10);
  };
  if (auto st = downloadStoreFile(ctx, *client, path, scaled, *pkg); !st) return st;

  // The path reaches the script as an environment variable, never as code.
  auto result = steps.powershell(ctx, hevcSideloadScript(), nullptr, {{kHEVCPathVar, path}});
  if (!result) return base::Fail(result.error());
  // Only the exact answer "done" counts as installed; any other text becomes an error that names
  // the package.
  if (*result == "done") {
    if (percent) percent(100);
    return {};
  }
  return base::Fail("media: Add-AppxPackage " + *name + ": " +
                    std::string(withoutErrorPrefix(*result)));
}

base::Result<bool> InstallHEVC(const base::Context& ctx, const PercentFn& percent,
                               const HEVCSteps& steps) {
  // A failed presence check, for example PowerShell not starting, is not fatal; control falls
  // through to the sideload as if the package were missing.
  auto present = steps.powershell(ctx, hevcPresenceScript(), nullptr, {});
  if (present && *present == "installed") return true;

  // A no-op stands in for an empty callback, so the later steps always receive a callable.
  const PercentFn report = percent ? percent : PercentFn([](int) {});
  auto side = sideloadHEVC(ctx, report, steps);
  // false means "installed by this call", as opposed to true for "already present".
  if (side) return false;
  // Checked before trying the Store, so a canceled context returns the cancellation rather than
  // starting the Store script.
  if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);

  auto store = steps.powershell(ctx, hevcStoreInstallScript(), report, {});
  if (store && *store == "done") return false;
  // Checked after the Store answer, so a cancellation during the Store step wins over whatever the
  // Store replied.
  if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);
  // A Store answer other than "done" gets a "Store: " prefix; a PowerShell failure keeps its own
  // message unchanged.
  const std::string storeErr =
      store ? "Store: " + std::string(withoutErrorPrefix(*store)) : store.error().Message();
  return base::Fail("media: HEVC install failed: " + side.error().Message() + "; " + storeErr);
}

HEVCProvider NewHEVCProvider() {
  // The lambda adapts InstallHEVC to the two-argument install signature, using the default
  // HEVCSteps.
  return {HasHEVCDecoder, [](const base::Context& ctx, const std::function<void(int)>& percent) {
            return InstallHEVC(ctx, percent);
          }};
}

}  // namespace lumio::media
