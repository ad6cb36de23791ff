// The names the setup itself creates at the top of an install directory while
// it works: the staging and backup directories of a file swap, the swap
// journal, the temporary files of atomic writes and of the uninstaller copy.
// Only entries with these names are ever cleaned up as leftovers of an
// interrupted run, and no archive entry may take one of them.
#pragma once

#include <string_view>

namespace lumio::installer {

inline constexpr char kStagePrefix[] = ".lumio-stage-";    // + random text: staging directory
inline constexpr char kBackupPrefix[] = ".lumio-backup-";  // + random text: backup directory
// Written before a swap touches the install directory, removed once it is over.
inline constexpr char kSwapJournalName[] = ".lumio-swap-journal.json";

// True for a top-level name the setup creates while it works (the staging
// and backup directories, the swap journal and every temporary file: the
// manifest's or the journal's "<name>.*.tmp", the uninstaller's
// ".uninstall-*.tmp"). Letter case is ignored, as on Windows.
bool isSetupWorkName(std::string_view name);

// The same without the swap journal: the leftovers that are removed once any
// interrupted swap has been brought to an end.
bool isSetupLeftoverName(std::string_view name);

}  // namespace lumio::installer
