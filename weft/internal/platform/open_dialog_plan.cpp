/*
 * Turns the open dialog's options into the system dialog's settings with plain string work: a
 * start folder and file name from the default path, an OK label without mnemonic underscores, and
 * one semicolon-joined pattern list per file filter. The three functions share no state and may be
 * called in any order.
 */
#include "weft/internal/platform/open_dialog_plan.h"

namespace weft::platform {

// The style only chooses the separator rules of base::path. For a Windows path to a file, the
// parent becomes Folder and the last component becomes FileName.
DialogStart PlanDialogStart(std::string_view defaultPath, bool isDirectory,
                            base::path::Style style) {
  // An empty path leaves both fields empty, so the system picks the folder.
  if (defaultPath.empty()) return {};
  if (isDirectory) return {std::string(defaultPath), {}};
  return {base::path::Dir(defaultPath, style), base::path::Base(defaultPath, style)};
}

// Every underscore goes, doubled ones included; "选择(_S)" becomes "选择(S)".
std::string DialogOkLabel(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c != '_') out += c;
  }
  return out;
}

std::vector<FileTypeSpec> DialogFileTypes(
    const std::vector<FileFilter>& filters,
    const std::function<std::vector<std::string>(std::string_view mime)>& mimeExtensions) {
  std::vector<FileTypeSpec> out;
  for (const auto& f : filters) {
    std::vector<std::string> patterns;
    auto addExt = [&](std::string_view ext) {
      if (ext == "*") {
        patterns.push_back("*.*");
        return;
      }
      // Only one leading dot is dropped, and an extension of just "." ends up empty and adds
      // nothing.
      if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
      if (ext.empty()) return;
      patterns.push_back("*." + std::string(ext));
    };
    for (const auto& e : f.Extensions) addExt(e);
    // An empty callback means MIME types add no patterns. Patterns are not de-duplicated, so an
    // extension given both directly and through a MIME type appears twice.
    if (mimeExtensions) {
      for (const auto& m : f.MIMETypes) {
        for (const auto& e : mimeExtensions(m)) addExt(e);
      }
    }
    // A filter that yields no pattern is left out, so the output can be shorter than `filters` and
    // its indices need not match.
    if (patterns.empty()) continue;
    std::string joined;
    for (const auto& p : patterns) {
      if (!joined.empty()) joined += ';';
      joined += p;
    }
    out.push_back({f.Name, joined});
  }
  return out;
}

}  // namespace weft::platform
