/*
 * Checks the open-dialog plan on Windows-style paths: where the dialog starts, how the OK label
 * loses its underscores, and how filters become patterns.
 */
#include "weft/internal/platform/open_dialog_plan.h"

#include <gtest/gtest.h>

namespace weft::platform {
namespace {

TEST(OpenDialogPlan, StartFolderAndFileName) {
  using base::path::Style;
  EXPECT_EQ(PlanDialogStart("C:\\Users\\me\\AppData\\Local\\Lumio", true, Style::kWindows),
            (DialogStart{"C:\\Users\\me\\AppData\\Local\\Lumio", ""}));
  // A path that is not an existing directory opens in its parent with the
  // base name pre-filled.
  EXPECT_EQ(PlanDialogStart("C:\\Users\\me\\AppData\\Local\\Lumio", false, Style::kWindows),
            (DialogStart{"C:\\Users\\me\\AppData\\Local", "Lumio"}));
  // An empty default path gives an empty start, whatever the directory flag says.
  EXPECT_EQ(PlanDialogStart("", false, Style::kWindows), DialogStart{});
}

TEST(OpenDialogPlan, OkLabelLosesItsUnderscores) {
  EXPECT_EQ(DialogOkLabel("_Select"), "Select");
  EXPECT_EQ(DialogOkLabel("选择(_S)"), "选择(S)");
  EXPECT_EQ(DialogOkLabel("Plain"), "Plain");
}

TEST(OpenDialogPlan, FileTypePatterns) {
  std::vector<FileFilter> filters = {
      {"Images", {"png", ".jpg"}, {"image/gif"}},
      {"All", {"*"}, {}},
      {"Nothing", {}, {"x/unknown"}},
  };
  // Stands in for the system's MIME lookup; only image/gif has an extension, given with a leading
  // dot to show that the dot is stripped.
  auto mime = [](std::string_view m) -> std::vector<std::string> {
    if (m == "image/gif") return {".gif"};
    return {};
  };
  // "Nothing" has no extensions and an unknown MIME type, so it is dropped and the result has two
  // entries.
  EXPECT_EQ(DialogFileTypes(filters, mime),
            (std::vector<FileTypeSpec>{{"Images", "*.png;*.jpg;*.gif"}, {"All", "*.*"}}));
}

}  // namespace
}  // namespace weft::platform
