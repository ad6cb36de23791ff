/*
 * Stores the swap journal as JSON in the install root and reads it back under strict checks.
 * writeSwapJournal writes it through the root's atomic write. readSwapJournal treats a missing
 * file as no journal. It rejects bad JSON, a directory name without the setup's prefix or with
 * path syntax, and a path not in clean archive form, wrapping each rejection around
 * ErrBadSwapJournal so callers can test for it. removeSwapJournal accepts an already missing file.
 */
#include "internal/installer/swap_journal.h"

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "internal/installer/archive_path.h"
#include "internal/installer/setup_names.h"

namespace lumio::installer {

namespace {

// A top-level name starting with `prefix`, nothing that could lead elsewhere.
bool isOwnDirName(const std::string& name, std::string_view prefix) {
  // Requiring more than the prefix forces at least one character after it; excluding '/', '\\' and
  // ':' keeps the name to a single component with no drive part.
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

bool isInstallPath(const std::string& rel) {
  // A path counts only if cleaning leaves it unchanged and it has a platform-local form, so any
  // other spelling of a path is refused rather than normalised.
  return cleanArchiveName(rel) == rel && localizeArchivePath(rel).has_value();
}

base::Error corrupt(std::string_view why) {
  return base::Wrap(std::string(kSwapJournalName) + ": " + std::string(why) + ": ",
                    ErrBadSwapJournal());
}

}  // namespace

const base::Error& ErrBadSwapJournal() {
  static const base::Error e = base::Error::New("damaged swap journal");
  return e;
}

base::Status writeSwapJournal(base::Root& root, const SwapJournal& j) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& e : j.entries) entries.push_back({{"path", e.path}, {"old", e.hadOld}});
  const nlohmann::json doc = {
      {"stage", j.stageDir}, {"backup", j.backupDir}, {"dirs", j.dirs}, {"entries", entries}};
  return root.WriteFileAtomic(kSwapJournalName, doc.dump(), 0644);
}

base::Result<std::optional<SwapJournal>> readSwapJournal(base::Root& root) {
  auto text = root.ReadFile(kSwapJournalName);
  if (!text) {
    if (base::IsNotExist(text.error())) return std::optional<SwapJournal>{};
    return base::Fail(text.error());
  }
  // Without exceptions, bad text yields a discarded value, which the next line checks.
  auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return base::Fail(corrupt("not a journal"));
  SwapJournal j;
  auto str = [&](const char* key, std::string& out) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  // Short-circuiting stops at the first missing or mis-prefixed name, and a bad stage or backup
  // name gets the same message.
  if (!str("stage", j.stageDir) || !isOwnDirName(j.stageDir, kStagePrefix) ||
      !str("backup", j.backupDir) || !isOwnDirName(j.backupDir, kBackupPrefix)) {
    return base::Fail(corrupt("bad staging or backup directory"));
  }
  auto dirs = doc.find("dirs");
  auto entries = doc.find("entries");
  if (dirs == doc.end() || !dirs->is_array() || entries == doc.end() || !entries->is_array()) {
    return base::Fail(corrupt("no lists"));
  }
  for (const auto& d : *dirs) {
    if (!d.is_string() || !isInstallPath(d.get<std::string>())) {
      return base::Fail(corrupt("bad directory"));
    }
    j.dirs.push_back(d.get<std::string>());
  }
  for (const auto& e : *entries) {
    // Presence and type are checked before each operator[], because operator[] on a const JSON
    // object with a missing key is not allowed.
    if (!e.is_object() || !e.contains("path") || !e["path"].is_string() || !e.contains("old") ||
        !e["old"].is_boolean() || !isInstallPath(e["path"].get<std::string>())) {
      return base::Fail(corrupt("bad entry"));
    }
    j.entries.push_back({e["path"].get<std::string>(), e["old"].get<bool>()});
  }
  return std::optional(std::move(j));
}

base::Status removeSwapJournal(base::Root& root) {
  auto st = root.Remove(kSwapJournalName);
  // Any removal error other than absence is returned; swapIn then reports that the work
  // directories must stay.
  if (!st && !base::IsNotExist(st.error())) return st;
  return {};
}

}  // namespace lumio::installer
