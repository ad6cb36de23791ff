// The Store side of HEVC provisioning: turning a Store product ID into a
// direct, verifiable package download the way the Store client does. The
// display catalog names the product's packages and its update category; the
// Windows Update client web service ("FE3") then gives, in three SOAP
// exchanges, a cookie, the packages' update identities with digests and
// sizes, and finally the chosen package's download address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http.h"

namespace lumio::media {

// The services' hosts. Tests build a StoreService of their own that points
// at a local server.
inline constexpr char kDisplayCatalogHost[] = "https://displaycatalog.mp.microsoft.com";
inline constexpr char kFE3Host[] = "https://fe3.delivery.mp.microsoft.com";
// The update service's content-delivery network: the one place plain HTTP
// downloads are accepted from (the file is still checked against the digest
// the service sent over HTTPS).
inline constexpr char kStoreCDNDomain[] = "dl.delivery.mp.microsoft.com";

inline constexpr char kCatalogPath[] = "/v7.0/products/";
inline constexpr char kFE3Path[] = "/ClientWebService/client.asmx";
inline constexpr char kFE3SecuredPath[] = "/ClientWebService/client.asmx/secured";
inline constexpr size_t kMaxFE3Response = 16777216;  // 16 MiB; more is cut off

// The User-Agent of every request to the Store services: the setup and its
// version ("Lumio-Setup/0.4.0").
const std::string& StoreUserAgent();

// Where the protocol's requests go, and the clock and random source of its
// envelopes. Empty functions mean the system's.
struct StoreService {
  std::string catalog = kDisplayCatalogHost;
  std::string fe3 = kFE3Host;
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<base::Status(std::span<uint8_t>)> random;
};

struct storeCatalogPackage {
  std::string FullName;
  uint16_t MinBuild = 0;  // 0 when not stated
  bool operator==(const storeCatalogPackage&) const = default;
};

struct storeFile {
  std::string Name;
  std::string URL;
  std::string SHA1;  // Base64 of the digest, as the service reports it
  int64_t Size = 0;  // 0 or less when unknown
};

struct fe3File {
  std::string Name;
  std::string SHA1;
  int64_t Size = 0;
  std::string updateID;
  std::string revision;
};

struct StoreCatalog {
  std::string categoryID;
  std::vector<storeCatalogPackage> packages;  // newest first
};

// The newest package of the product that installs on `build`, with its
// download address.
base::Result<storeFile> resolveStorePackage(const base::Context& ctx, base::HttpClient& client,
                                            std::string_view productID, uint16_t build,
                                            const StoreService& svc = {});

base::Result<StoreCatalog> storeCatalog(const base::Context& ctx, base::HttpClient& client,
                                        std::string_view productID, const StoreService& svc = {});

// The catalog walk of storeCatalog over a response body, with its messages.
base::Result<StoreCatalog> parseStoreCatalog(std::string_view body, std::string_view productID);

// The version part of a package full name ("Name_2.2.9.0_x64__id") folded
// into one comparable number, 16 bits per field.
uint64_t packageVersion(std::string_view fullName);

// The files of the category's packages, by package identity.
base::Result<std::map<std::string, fe3File>> fe3Files(const base::Context& ctx,
                                                      base::HttpClient& client,
                                                      std::string_view categoryID,
                                                      const StoreService& svc = {});

// The download address of the file with `digest` in the given update.
base::Result<std::string> fe3FileURL(const base::Context& ctx, base::HttpClient& client,
                                     std::string_view updateID, std::string_view revision,
                                     std::string_view digest, const StoreService& svc = {});

// A decoded XML element: its local name, the text directly inside it and its
// child elements.
struct XmlNode {
  std::string name;
  std::string text;
  std::vector<XmlNode> children;

  // The elements reached from this one by following `path` (local names),
  // in document order, through every matching element at each step.
  std::vector<const XmlNode*> Find(std::initializer_list<std::string_view> path) const;
  // The text of the first child named `name`, or empty.
  std::string ChildText(std::string_view name) const;
};

// Sends one SOAP request and decodes the response's root element into
// `target`.
base::Status fe3Call(const base::Context& ctx, base::HttpClient& client,
                     const std::string& endpoint, std::string_view action, std::string_view bodyXML,
                     XmlNode& target, const StoreService& svc = {});

// The full envelope fe3Call sends (exposed so tests can check it byte for byte).
std::string fe3Envelope(std::string_view endpoint, std::string_view action,
                        std::string_view messageID, std::chrono::system_clock::time_point created,
                        std::string_view bodyXML);
// "urn:uuid:" and the 16 bytes in lower-case hex grouped 4-2-2-2-6.
std::string fe3MessageID(std::span<const uint8_t, 16> bytes);
// "2026-12-14T15:04:05.123Z".
std::string fe3Timestamp(std::chrono::system_clock::time_point t);

// The three request bodies.
std::string getCookieBody(std::chrono::system_clock::time_point now);
std::string syncUpdatesBody(std::string_view cookie, std::string_view categoryID);
std::string getExtendedUpdateInfo2Body(std::string_view updateID, std::string_view revision);

// Calls `fn` for every start tag of the fragment (wrapped in a root element
// "r", which is reported too) with its local name and its attributes by local
// name. A malformed fragment ends the walk quietly at the first error.
void forEachElement(std::string_view fragment,
                    const std::function<void(std::string_view name,
                                             const std::map<std::string, std::string>& attrs)>& fn);

// Parses a whole XML document into its root element.
base::Result<XmlNode> decodeXML(std::string_view doc);

// Escapes text for element content and attribute values.
std::string xmlEscapeText(std::string_view text);

// ---- Download ----

base::Status validateStoreDownloadURL(std::string_view text);
base::Result<std::string> sanitizeStoreFileName(std::string_view name);

using PercentFn = std::function<void(int)>;

// Downloads the file to `dest`, verifying its SHA-1 while it streams; no file
// is left at `dest` when this fails.
base::Status downloadStoreFile(const base::Context& ctx, base::HttpClient& client,
                               const std::string& dest, const PercentFn& percent,
                               const storeFile& file);

}  // namespace lumio::media
