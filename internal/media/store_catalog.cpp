// The Store display catalog: which packages a product has, the Windows build
// each needs, and the update category the update service files them under.
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/utf.h"
#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

using nlohmann::json;

// Only dependencies whose PlatformName equals one of these exactly, with case counted, set a
// package's MinBuild, so "windows.desktop" or "Windows.Xbox" leave it unset.
constexpr const char* kMinBuildPlatforms[] = {"Windows.Universal", "Windows.Desktop"};

// Gives the JSON kind as the word used in type error messages; all three numeric kinds report
// "number", and null and any other kind fall to "null".
const char* typeName(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "object";
    case json::value_t::array:
      return "array";
    case json::value_t::string:
      return "string";
    case json::value_t::boolean:
      return "bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number";
    default:
      return "null";
  }
}

// Members are matched the way the service's other clients read them: an
// exact name first, else one that differs only in case. A null member counts
// as absent.
const json* member(const json& obj, std::string_view name) {
  // A non-object holder has no members, so callers see the member as absent.
  if (!obj.is_object()) return nullptr;
  const json* folded = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // An exact match wins at once, even over a case-folded match found earlier; an exact null is
    // absent and does not fall back to the folded one.
    if (it.key() == name) return it->is_null() ? nullptr : &*it;
    // Only the first case-folded match is kept; later ones are ignored.
    if (folded == nullptr && base::EqualFoldAscii(it.key(), name)) folded = &*it;
  }
  return folded != nullptr && folded->is_null() ? nullptr : folded;
}

// Produces messages such as "json: cannot unmarshal string into field MinVersion of type uint64".
base::Error typeError(const json& v, std::string_view field, const char* want) {
  return base::Error::New("json: cannot unmarshal " + std::string(typeName(v)) + " into field " +
                          std::string(field) + " of type " + want);
}

// A member that must be an object when present.
base::Result<const json*> object(const json& obj, std::string_view name) {
  // Absent or null gives success with nullptr; any other non-object is a type error.
  const json* m = member(obj, name);
  if (m != nullptr && !m->is_object()) return base::Fail(typeError(*m, name, "object"));
  return m;
}

base::Result<const json*> array(const json& obj, std::string_view name) {
  const json* m = member(obj, name);
  if (m != nullptr && !m->is_array()) return base::Fail(typeError(*m, name, "array"));
  return m;
}

// Absent and null both read as the empty string, so callers cannot tell them from "".
base::Result<std::string> string(const json& obj, std::string_view name) {
  const json* m = member(obj, name);
  if (m == nullptr) return std::string();
  if (!m->is_string()) return base::Fail(typeError(*m, name, "string"));
  return m->get<std::string>();
}

// Absent gives 0; negative integers and any float, even 3.0, are type errors.
base::Result<uint64_t> uint64(const json& obj, std::string_view name) {
  const json* m = member(obj, name);
  if (m == nullptr) return uint64_t{0};
  if (!m->is_number_unsigned() && !(m->is_number_integer() && m->get<int64_t>() >= 0)) {
    return base::Fail(typeError(*m, name, "uint64"));
  }
  return m->get<uint64_t>();
}

struct Availability {
  std::string category;
  std::vector<storeCatalogPackage> packages;
};

// A missing Sku or Properties gives an empty Availability, which the caller skips for its empty
// category; a missing FulfillmentData leaves the category empty but packages are still read. Any
// type error aborts the whole parse.
base::Result<Availability> readAvailability(const json& a) {
  Availability out;
  if (!a.is_object()) return base::Fail(typeError(a, "DisplaySkuAvailabilities", "object"));
  auto sku = object(a, "Sku");
  if (!sku) return base::Fail(sku.error());
  if (*sku == nullptr) return out;
  auto props = object(**sku, "Properties");
  if (!props) return base::Fail(props.error());
  if (*props == nullptr) return out;
  auto fulfil = object(**props, "FulfillmentData");
  if (!fulfil) return base::Fail(fulfil.error());
  if (*fulfil != nullptr) {
    auto cat = string(**fulfil, "WuCategoryId");
    if (!cat) return base::Fail(cat.error());
    out.category = *cat;
  }
  auto pkgs = array(**props, "Packages");
  if (!pkgs) return base::Fail(pkgs.error());
  if (*pkgs == nullptr) return out;
  for (const json& p : **pkgs) {
    // Every package entry must be an object; one bad entry fails the catalog.
    if (!p.is_object()) return base::Fail(typeError(p, "Packages", "object"));
    storeCatalogPackage pkg;
    auto name = string(p, "PackageFullName");
    if (!name) return base::Fail(name.error());
    pkg.FullName = *name;
    auto deps = array(p, "PlatformDependencies");
    if (!deps) return base::Fail(deps.error());
    if (*deps != nullptr) {
      for (const json& d : **deps) {
        if (!d.is_object()) return base::Fail(typeError(d, "PlatformDependencies", "object"));
        auto platform = string(d, "PlatformName");
        if (!platform) return base::Fail(platform.error());
        auto min = uint64(d, "MinVersion");
        if (!min) return base::Fail(min.error());
        // Each matching dependency overwrites MinBuild, so the last one wins. Example:
        // 10.0.19041.0 packs to 0x000A00004A610000; shifted right 16 it is 0x000A00004A61, and the
        // cast keeps 0x4A61, which is 19041.
        if (std::find(std::begin(kMinBuildPlatforms), std::end(kMinBuildPlatforms), *platform) !=
            std::end(kMinBuildPlatforms)) {
          // MinVersion packs major.minor.build.revision, 16 bits each.
          pkg.MinBuild = static_cast<uint16_t>(*min >> 16);
        }
      }
    }
    // A package is kept even with an empty name or no qualifying dependency; MinBuild then keeps
    // its default.
    out.packages.push_back(std::move(pkg));
  }
  return out;
}

}  // namespace

uint64_t packageVersion(std::string_view fullName) {
  size_t us = fullName.find('_');
  if (us == std::string_view::npos) return 0;
  std::string_view ver = fullName.substr(us + 1);
  // The version ends at the next underscore, or at the end of the name when there is none.
  ver = ver.substr(0, ver.find('_'));
  uint64_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth field takes all that remains, so in "1.2.3.4.5" it is "4.5", fails the digit test
    // and counts as 0.
    size_t dot = i < 3 ? ver.find('.') : std::string_view::npos;
    std::string_view part = ver.substr(0, dot);
    uint64_t n = 0;
    // Digits only: signs are rejected, so "-1" and "+2" count as 0, as does an empty field.
    bool digits = !part.empty() && std::all_of(part.begin(), part.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
      // A field that overflows uint64 or exceeds 65535 clamps to 65535; for example, 70000 becomes
      // 0xFFFF.
      if (ec == std::errc::result_out_of_range || n > 65535) n = 65535;
    }
    value = value * 65536 + n;
    // Fewer than four fields stop here without padding, so the value is not shifted further.
    if (dot == std::string_view::npos) break;
    ver.remove_prefix(dot + 1);
  }
  return value;
}

// Builds the URL from svc.catalog, kCatalogPath and the product ID plus a fixed query. It reads
// the whole body before parsing and prefixes every failure with "media: Store catalog".
base::Result<StoreCatalog> storeCatalog(const base::Context& ctx, base::HttpClient& client,
                                        std::string_view productID, const StoreService& svc) {
  const std::string url = svc.catalog + kCatalogPath + std::string(productID) +
                          "?market=US&languages=en-US,neutral&fieldsTemplate=Details";
  auto resp = client.Do(ctx, {"GET", url, {{"User-Agent", StoreUserAgent()}}, ""});
  if (!resp) return base::Fail(base::Wrap("media: Store catalog: ", resp.error()));
  // Any status other than 200 fails, including other 2xx codes.
  if (resp->status != 200) {
    return base::Fail("media: Store catalog: HTTP " + std::to_string(resp->status));
  }
  std::string body;
  char buf[32768];
  for (;;) {
    auto n = resp->body->Read(buf, sizeof buf);
    if (!n) return base::Fail(base::Wrap("media: Store catalog: ", n.error()));
    if (*n == 0) break;
    body.append(buf, *n);
  }
  resp->body.reset();
  return parseStoreCatalog(body, productID);
}

base::Result<StoreCatalog> parseStoreCatalog(std::string_view body, std::string_view productID) {
  json doc;
  try {
    doc = json::parse(body.begin(), body.end());
  } catch (const json::exception& e) {
    // Keep the parser's position text, without the library's tag.
    std::string_view what = e.what();
    // Strips the library's "[json.exception...] " tag and keeps the rest, which the tests expect
    // to contain "syntax error".
    if (auto close = what.find("] "); what.starts_with("[json.exception") && close != what.npos) {
      what.remove_prefix(close + 2);
    }
    return base::Fail(base::Wrap("media: Store catalog: ", base::Error::New(std::string(what))));
  }
  // A missing Product or availability list yields an empty catalog, which the check below turns
  // into the "no download" error.
  auto walk = [&]() -> base::Result<StoreCatalog> {
    auto product = object(doc, "Product");
    if (!product) return base::Fail(product.error());
    if (*product == nullptr) return StoreCatalog{};
    auto avail = array(**product, "DisplaySkuAvailabilities");
    if (!avail) return base::Fail(avail.error());
    if (*avail == nullptr) return StoreCatalog{};
    // A type error in any availability up to the first one with a category fails the call; later
    // ones are never read.
    for (const json& a : **avail) {
      auto got = readAvailability(a);
      if (!got) return base::Fail(got.error());
      if (got->category.empty()) continue;
      StoreCatalog out{std::move(got->category), std::move(got->packages)};
      // Sorts newest first by packageVersion; being stable, it keeps catalog order among equal
      // versions.
      std::stable_sort(out.packages.begin(), out.packages.end(), [](const auto& x, const auto& y) {
        return packageVersion(x.FullName) > packageVersion(y.FullName);
      });
      return out;
    }
    return StoreCatalog{};
  };
  // A top-level null, such as the body "null", passes here and ends as "no download"; arrays and
  // scalars are type errors.
  if (!doc.is_object() && !doc.is_null()) {
    return base::Fail(base::Wrap("media: Store catalog: ", typeError(doc, "catalog", "object")));
  }
  auto out = walk();
  if (!out) return base::Fail(base::Wrap("media: Store catalog: ", out.error()));
  // With no category there is nothing to download, and the error names the product.
  if (out->categoryID.empty()) {
    return base::Fail("media: Store catalog has no download for " + std::string(productID));
  }
  return out;
}

}  // namespace lumio::media
