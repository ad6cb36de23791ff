#include "weft/internal/text/family.h"

#include <gtest/gtest.h>

namespace weft::text {
namespace {

FamilySet installed(std::vector<std::string> names, std::vector<std::string> app = {}) {
  std::vector<FontFamily> sys, reg;
  for (auto& n : names) sys.push_back({n, false, false});
  for (auto& n : app) reg.push_back({n, false, true});
  return FamilySet(sys, reg);
}

TEST(Families, Resolve) {
  const std::string setup = "MiSans, system-ui, Microsoft YaHei UI";
  struct Case {
    std::string list;
    FamilySet families;
    ResolvedFamilies want;
  } cases[] = {
      // The setup's list on a machine with none of its own families.
      {setup, installed({"Segoe UI", "Arial"}), {"Segoe UI", {}}},
      {setup, installed({"Segoe UI", "Microsoft YaHei UI"}), {"Segoe UI", {"Microsoft YaHei UI"}}},
      {setup,
       installed({"MiSans", "Segoe UI", "Microsoft YaHei UI"}),
       {"MiSans", {"Segoe UI", "Microsoft YaHei UI"}}},
      // Wine has no Segoe UI: system-ui goes down its list.
      {setup, installed({"Tahoma", "Arial"}), {"Tahoma", {}}},
      // Nothing resolves: the system-ui list, and finally Segoe UI by name.
      {"Nope, Nada", installed({"Arial"}), {"Arial", {}}},
      {"Nope", installed({"Wingdings"}), {"Segoe UI", {}}},
      {"", installed({"Tahoma"}), {"Tahoma", {}}},
      // Quotes and blanks trimmed, names compared case-insensitively.
      {" 'segoe ui' , \"ARIAL\" ", installed({"Segoe UI", "Arial"}), {"Segoe UI", {"Arial"}}},
      // Only the first generic name that resolves joins the fallback chain.
      {"Arial, serif, monospace, Consolas",
       installed({"Arial", "Georgia", "Consolas"}),
       {"Arial", {"Georgia", "Consolas"}}},
      {"monospace", installed({"Courier New", "Consolas"}), {"Consolas", {}}},
      // An application font wins over an installed family of that name.
      {"misans", installed({"MiSans Old"}, {"MiSans"}), {"MiSans", {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveFamilies(c.list, c.families), c.want) << c.list;
  }
}

TEST(Families, UIFamilyLeadsSystemUI) {
  auto f = installed({"Segoe UI", "MiSans"});
  EXPECT_EQ(ResolveFamilies("system-ui", f, "MiSans").Primary, "MiSans");
  EXPECT_EQ(ResolveFamilies("system-ui", f, "Missing").Primary, "Segoe UI");
}

TEST(Families, HanLanguage) {
  struct Case {
    std::string locale;
    std::vector<std::string> ui, profile;
    std::string want;
  } cases[] = {
      {"ja-JP", {}, {}, "ja"},
      {"zh-CN", {}, {}, "zh-Hans"},
      {"zh_TW", {}, {}, "zh-Hant"},
      {"ZH-Hant-HK", {}, {}, "zh-Hant"},
      {"ko-KR", {"ja-JP"}, {}, "ko"},
      {"en-US", {"fr-FR", "ja-JP"}, {"zh-CN"}, "ja"},
      {"en-US", {"fr-FR"}, {"de-DE", "yue-HK"}, "zh-Hant"},
      {"en-US", {"en-GB"}, {"de-DE"}, ""},
      {"cmn", {}, {}, "zh-Hans"},
      {"jav-ID", {}, {}, ""},  // "jav" is not "ja"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HanLanguage(c.locale, c.ui, c.profile), c.want) << c.locale;
  }
}

}  // namespace
}  // namespace weft::text
