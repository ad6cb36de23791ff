#include "internal/installer/settings.h"

#include <cmath>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/features.h"
#include "internal/installer/json_util.h"

namespace lumio::installer {

std::string UserSettingsPath() {
  // The per-user configuration directory: %APPDATA% on Windows, the XDG one elsewhere.
#ifdef _WIN32
  std::string dir = base::Getenv("APPDATA");
#else
  std::string dir = base::Getenv("XDG_CONFIG_HOME");
  if (base::TrimSpace(dir).empty() && !base::Getenv("HOME").empty()) {
    dir = base::path::Join(base::Getenv("HOME"), ".config");
  }
#endif
  if (base::TrimSpace(dir).empty()) return "";
  return base::path::Join({dir, "Lumio", "settings.json"});
}

namespace {

// Numbers of the application's members pass through a 64-bit float, as the
// application itself reads them, and are written in the shortest form that
// reads back the same: 3.0 is written 3, 2^63 + 1 becomes 9223372036854775808.
void NormalizeNumbers(nlohmann::json& v) {
  if (v.is_structured()) {
    for (auto& child : v) NormalizeNumbers(child);
    return;
  }
  if (!v.is_number()) return;
  const double d = v.get<double>();
  if (std::trunc(d) == d && std::fabs(d) < 1e21) {
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      v = static_cast<int64_t>(d);
      return;
    }
    if (d >= 0 && d < 18446744073709551616.0) {
      v = static_cast<uint64_t>(d);
      return;
    }
  }
  v = d;
}

}  // namespace

EnabledModes ReadEnabledModes(const std::string& path) {
  if (base::TrimSpace(path).empty()) return {};
  auto text = base::ReadFile(path);
  if (!text) return {};
  auto doc = jsonutil::Parse(*text);
  if (!doc || !doc->is_object()) return {};
  std::vector<std::string> ids;
  if (auto it = doc->find("enabledModes"); it != doc->end() && !it->is_null()) {
    if (!it->is_array()) return {};
    for (const auto& v : *it) {
      if (!v.is_string()) return {};
      ids.push_back(v.get<std::string>());
    }
  }
  EnabledModes out;
  out.ids = NormalizeFeatureIDs(ids);
  out.found = !out.ids.empty();
  return out;
}

base::Status WriteEnabledModes(const std::string& path, std::span<const std::string> ids) {
  if (base::TrimSpace(path).empty()) return {};
  std::vector<std::string> norm = NormalizeFeatureIDs(ids);
  if (norm.empty()) return base::Fail("至少需要选择一个功能模块");

  // nlohmann::json keeps object members sorted by key, as the file is written.
  nlohmann::json obj = nlohmann::json::object();
  if (auto text = base::ReadFile(path); text && !base::TrimSpace(*text).empty()) {
    if (auto doc = jsonutil::Parse(*text); doc && doc->is_object()) obj = std::move(*doc);
  }
  obj["enabledModes"] = norm;
  bool keep_mode = false;
  if (auto it = obj.find("mode"); it != obj.end() && it->is_string()) {
    std::string c = CanonicalFeatureID(it->get<std::string>());
    for (const auto& id : norm) keep_mode = keep_mode || (!c.empty() && id == c);
  }
  if (!keep_mode) obj["mode"] = norm.front();

  NormalizeNumbers(obj);
  std::string text;
  try {
    // Invalid UTF-8 in the application's members is replaced, not fatal.
    text = obj.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(e.what());
  }

  if (auto st = base::MkdirAll(base::path::Dir(path), 0755); !st) return st;
  const std::string tmp = path + ".tmp";
  if (auto st = base::WriteFile(tmp, text, 0644); !st) return st;
  if (auto st = base::Rename(tmp, path); !st) {
    (void)base::Remove(tmp);
    return st;
  }
  return {};
}

}  // namespace lumio::installer
