/*
 * Decides whether a top-level name belongs to the setup's own work by matching a case-insensitive
 * prefix and suffix around a non-empty middle. The swap journal's exact name counts as a work name
 * but never as a leftover.
 */
#include "internal/installer/setup_names.h"

#include "base/utf.h"
#include "internal/installer/archive_path.h"

namespace lumio::installer {

namespace {

// `name` is `prefix` followed by something and then `suffix`, ignoring case.
bool hasShape(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The strict <= demands at least one character between prefix and suffix, so a name that is only
  // the prefix, or only prefix plus suffix, does not match.
  if (name.size() <= prefix.size() + suffix.size()) return false;
  return base::EqualFold(name.substr(0, prefix.size()), prefix) &&
         base::EqualFold(name.substr(name.size() - suffix.size()), suffix);
}

// The manifest and journal temporaries are "<name>.<text>.tmp", so the dot is part of the prefix.
std::string dotted(std::string_view name) { return std::string(name) + "."; }

}  // namespace

bool isSetupLeftoverName(std::string_view name) {
  return hasShape(name, kStagePrefix, "") || hasShape(name, kBackupPrefix, "") ||
         hasShape(name, ".uninstall-", ".tmp") || hasShape(name, dotted(kManifestName), ".tmp") ||
         hasShape(name, dotted(kSwapJournalName), ".tmp");
}

bool isSetupWorkName(std::string_view name) {
  return base::EqualFold(name, kSwapJournalName) || isSetupLeftoverName(name);
}

}  // namespace lumio::installer
