// The update service's client web service (FE3): SOAP 1.2 envelopes with
// WS-Addressing and WS-Security headers, and the three exchanges that lead
// from a Store update category to a package's download address. The
// envelopes are built by concatenation so that every byte is the one the
// service's own client sends.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "base/crypto.h"
#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

// Namespaces of the SOAP envelope and of its addressing, security and authorization headers;
// fe3Envelope writes them verbatim.
constexpr char kAddressingNS[] = "http://www.w3.org/2005/08/addressing";
constexpr char kSoapNS[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kClientWebServiceNS[] =
    "http://www.microsoft.com/SoftwareDistribution/Server/ClientWebService";
constexpr char kSecextNS[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kUtilityNS[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr char kAuthorizationNS[] =
    "http://schemas.microsoft.com/msus/2014/10/WindowsUpdateAuthorization";

// Already escaped for element content.
constexpr char kDeviceAttributes[] =
    "E:BranchReadinessLevel=CBB&amp;CurrentBranch=ni_release&amp;FlightRing=Retail&amp;"
    "AttrDataVer=177&amp;InstallLanguage=en-US&amp;OSUILocale=en-US&amp;InstallationType=Client&"
    "amp;"
    "OSArchitecture=AMD64&amp;IsRetailOS=1&amp;OSVersion=10.0.22621.1&amp;App=WU_STORE&amp;"
    "AppVer=10.0.22621.1&amp;TelemetryLevel=1";

// The non-leaf updates a current Windows client reports as installed; the
// service answers with the category's applicable updates only relative to
// them.
constexpr unsigned kInstalledNonLeafUpdateIDs[] = {
    1,         2,         3,         11,        19,        544,       549,       2359974,
    2359977,   5169044,   8788830,   23110993,  23110994,  54341900,  54343656,  59830006,
    59830007,  59830008,  60484010,  62450018,  62450019,  62450020,  66027979,  66053150,
    97657898,  98822896,  98959022,  98959023,  98959024,  98959025,  98959026,  104433538,
    104900364, 105489019, 117765322, 129905029, 130040031, 132387090, 132393049, 133399034,
    138537048, 140377312, 143747671, 158941041, 158941042, 158941043, 158941044, 159123858,
    159130928, 164836897, 164847386, 164848327, 164852241, 164852246, 164852252, 164852253};
// Guards the list against an accidental addition or loss; syncUpdatesBody sends every entry, in
// this order.
static_assert(std::size(kInstalledNonLeafUpdateIDs) == 56);

// The service's clock hook, when set, replaces the system clock, so callers can fix the timestamps
// written into the envelopes.
std::chrono::system_clock::time_point now(const StoreService& svc) {
  return svc.now ? svc.now() : std::chrono::system_clock::now();
}

// Wraps text in name's start and end tags without escaping, so callers escape any text from
// outside, as they do for the cookie, the IDs and the endpoint.
std::string element(std::string_view name, std::string_view text) {
  std::string s;
  s.append("<").append(name).append(">").append(text).append("</").append(name).append(">");
  return s;
}

}  // namespace

// Formats as UTC with millisecond precision and a trailing Z: floor to milliseconds, split into
// the day and the time since its midnight, then print zero-padded fields. Flooring rather than
// truncation keeps times before the epoch on the right day.
std::string fe3Timestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return buf;
}

// Lays the 32 lowercase hex digits of the 16 bytes out as a UUID URN in groups of 8, 4, 4, 4 and
// 12, with the byte order unchanged.
std::string fe3MessageID(std::span<const uint8_t, 16> b) {
  const std::string hex = base::HexLower(b);
  return "urn:uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Writes the headers in a fixed order: Action, MessageID, To, then the security header with its
// timestamp window and an MSA ticket with an empty user. The action and endpoint are escaped, the
// message ID is built only from hex and needs no escaping, and bodyXML is inserted as it is.
std::string fe3Envelope(std::string_view endpoint, std::string_view action,
                        std::string_view messageID, std::chrono::system_clock::time_point created,
                        std::string_view bodyXML) {
  // The timestamp window ends five minutes after created.
  const std::string expires = fe3Timestamp(created + std::chrono::minutes(5));
  std::string s;
  s.reserve(2048 + bodyXML.size());
  s.append("<s:Envelope xmlns:a=\"").append(kAddressingNS);
  s.append("\" xmlns:s=\"").append(kSoapNS).append("\">");
  s.append("<s:Header>");
  s.append("<a:Action s:mustUnderstand=\"1\">").append(kClientWebServiceNS).append("/");
  s.append(xmlEscapeText(action)).append("</a:Action>");
  s.append(element("a:MessageID", messageID));
  s.append("<a:To s:mustUnderstand=\"1\">").append(xmlEscapeText(endpoint)).append("</a:To>");
  s.append("<o:Security s:mustUnderstand=\"1\" xmlns:o=\"").append(kSecextNS).append("\">");
  s.append("<Timestamp xmlns=\"").append(kUtilityNS).append("\">");
  s.append(element("Created", fe3Timestamp(created))).append(element("Expires", expires));
  s.append("</Timestamp>");
  s.append("<wuws:WindowsUpdateTicketsToken wsu:id=\"ClientMSA\" xmlns:wsu=\"").append(kUtilityNS);
  s.append("\" xmlns:wuws=\"").append(kAuthorizationNS).append("\">");
  s.append(
      "<TicketType Name=\"MSA\" Version=\"1.0\" Policy=\"MBI_SSL\"><User></User></TicketType>");
  s.append("</wuws:WindowsUpdateTicketsToken>");
  s.append("</o:Security>");
  s.append("</s:Header>");
  s.append("<s:Body>").append(bodyXML).append("</s:Body>");
  s.append("</s:Envelope>");
  return s;
}

// An empty oldCookie asks for a fresh cookie; currentTime follows the clock passed in, and the
// other values are fixed.
std::string getCookieBody(std::chrono::system_clock::time_point t) {
  std::string s = "<GetCookie xmlns=\"" + std::string(kClientWebServiceNS) + "\">";
  s += element("oldCookie", "");
  s += element("lastChange", "2015-10-21T17:01:07.1472913Z");
  s += element("currentTime", fe3Timestamp(t));
  s += element("protocolVersion", "1.40");
  s += "</GetCookie>";
  return s;
}

// Sends the installed IDs, the encrypted data of the cookie from GetCookie (escaped) and the
// category to filter on, which is also treated as installed. The remaining parameters are
// constant.
std::string syncUpdatesBody(std::string_view cookie, std::string_view categoryID) {
  std::string ids;
  for (unsigned id : kInstalledNonLeafUpdateIDs) ids += element("int", std::to_string(id));
  std::string s = "<SyncUpdates xmlns=\"" + std::string(kClientWebServiceNS) + "\">";
  s += element("cookie", element("Expiration", "2045-03-11T02:02:48Z") +
                             element("EncryptedData", xmlEscapeText(cookie)));
  std::string p;
  p += element("ExpressQuery", "false");
  p += element("InstalledNonLeafUpdateIDs", ids);
  p += element("SkipSoftwareSync", "false");
  p += element("NeedTwoGroupOutOfScopeUpdates", "true");
  p += element("FilterAppCategoryIds",
               element("CategoryIdentifier", element("Id", xmlEscapeText(categoryID))));
  p += element("TreatAppCategoryIdsAsInstalled", "true");
  p += element("AlsoPerformRegularSync", "false");
  p += element("ComputerSpec", "");
  p += element("ExtendedUpdateInfoParameters",
               element("XmlUpdateFragmentTypes", element("XmlUpdateFragmentType", "Extended")) +
                   element("Locales", element("string", "en-US") + element("string", "en")));
  p += element("ClientPreferredLanguages", element("string", "en-US"));
  p += element("ProductsParameters", element("SyncCurrentVersionOnly", "false") +
                                         element("DeviceAttributes", kDeviceAttributes) +
                                         element("CallerAttributes", "Interactive=1;IsSeeker=0;") +
                                         element("Products", ""));
  s += element("parameters", p);
  s += "</SyncUpdates>";
  return s;
}

// Asks for the file URL and file decryption fragments of one update revision.
std::string getExtendedUpdateInfo2Body(std::string_view updateID, std::string_view revision) {
  std::string s = "<GetExtendedUpdateInfo2 xmlns=\"" + std::string(kClientWebServiceNS) + "\">";
  s += element("updateIDs",
               element("UpdateIdentity", element("UpdateID", xmlEscapeText(updateID)) +
                                             element("RevisionNumber", xmlEscapeText(revision))));
  s += element("infoTypes", element("XmlUpdateFragmentType", "FileUrl") +
                                element("XmlUpdateFragmentType", "FileDecryption"));
  s += element("deviceAttributes", kDeviceAttributes);
  s += "</GetExtendedUpdateInfo2>";
  return s;
}

// Performs one exchange: a random 16-byte message ID, the envelope, a POST, then the response body
// decoded as XML into target. Each error is prefixed with the action, so messages read "media: FE3
// GetCookie: ...".
base::Status fe3Call(const base::Context& ctx, base::HttpClient& client,
                     const std::string& endpoint, std::string_view action, std::string_view bodyXML,
                     XmlNode& target, const StoreService& svc) {
  const std::string prefix = "media: FE3 " + std::string(action) + ": ";
  std::array<uint8_t, 16> id{};
  // The service's random hook replaces the system source when set; its failure ends the call
  // before any request is sent.
  auto random = svc.random ? svc.random(id) : base::RandomBytes(id);
  if (!random) return base::Fail(base::Wrap(prefix, random.error()));
  const std::string envelope = fe3Envelope(endpoint, action, fe3MessageID(id), now(svc), bodyXML);

  auto resp = client.Do(ctx, {"POST",
                              endpoint,
                              {{"Content-Type", "application/soap+xml; charset=utf-8"},
                               {"User-Agent", StoreUserAgent()}},
                              envelope});
  if (!resp) return base::Fail(base::Wrap(prefix, resp.error()));
  std::string body;
  char buf[32768];
  // At most kMaxFE3Response bytes are read. The min keeps the last read from passing that limit,
  // and the loop then stops without error, so a longer response is cut off and fails later, in
  // decoding.
  while (body.size() < kMaxFE3Response) {
    auto n = resp->body->Read(buf, std::min(sizeof buf, kMaxFE3Response - body.size()));
    if (!n) return base::Fail(base::Wrap(prefix, n.error()));
    if (*n == 0) break;
    body.append(buf, *n);
  }
  // The stream is released before the status is checked, so a non-200 status is reported only
  // after its body has been read, and a read failure is reported instead of it.
  resp->body.reset();
  if (resp->status != 200) {
    return base::Fail(prefix + "HTTP " + std::to_string(resp->status));
  }
  auto doc = decodeXML(body);
  if (!doc) return base::Fail(base::Wrap(prefix, doc.error()));
  // target is replaced only after a successful decode; on failure it keeps its previous content.
  target = std::move(*doc);
  return {};
}

// Runs GetCookie, then SyncUpdates, on the plain endpoint and joins the two parts of the sync
// response by update ID. NewUpdates gives each ID its identity, and ExtendedUpdateInfo gives the
// files of those IDs. The result maps each file's installer identifier to its digest, size and
// identity.
base::Result<std::map<std::string, fe3File>> fe3Files(const base::Context& ctx,
                                                      base::HttpClient& client,
                                                      std::string_view categoryID,
                                                      const StoreService& svc) {
  const std::string endpoint = svc.fe3 + kFE3Path;

  XmlNode cookieResp;
  if (auto st =
          fe3Call(ctx, client, endpoint, "GetCookie", getCookieBody(now(svc)), cookieResp, svc);
      !st) {
    return base::Fail(st.error());
  }
  std::string cookie;
  if (auto found =
          cookieResp.Find({"Body", "GetCookieResponse", "GetCookieResult", "EncryptedData"});
      !found.empty()) {
    cookie = found.front()->text;
  }
  // A fault, or any response without the cookie path, ends here, before SyncUpdates is sent.
  if (cookie.empty()) return base::Fail("media: FE3 sent no cookie");

  XmlNode sync;
  if (auto st = fe3Call(ctx, client, endpoint, "SyncUpdates", syncUpdatesBody(cookie, categoryID),
                        sync, svc);
      !st) {
    return base::Fail(st.error());
  }

  struct Identity {
    std::string updateID, revision;
  };
  std::map<std::string, Identity> identities;
  // The Xml child holds escaped XML text that forEachElement scans. Only its first UpdateIdentity
  // element counts, and an ID met again in a later UpdateInfo keeps its first identity.
  for (const XmlNode* u : sync.Find(
           {"Body", "SyncUpdatesResponse", "SyncUpdatesResult", "NewUpdates", "UpdateInfo"})) {
    const std::string id = u->ChildText("ID");
    bool seen = false;
    forEachElement(u->ChildText("Xml"), [&](std::string_view name, const auto& attrs) {
      if (seen || name != "UpdateIdentity") return;
      seen = true;
      if (identities.count(id)) return;
      auto get = [&](const char* k) {
        auto it = attrs.find(k);
        return it == attrs.end() ? std::string() : it->second;
      };
      identities[id] = {get("UpdateID"), get("RevisionNumber")};
    });
  }

  std::map<std::string, fe3File> files;
  for (const XmlNode* u : sync.Find({"Body", "SyncUpdatesResponse", "SyncUpdatesResult",
                                     "ExtendedUpdateInfo", "Updates", "Update"})) {
    auto ident = identities.find(u->ChildText("ID"));
    // Files of updates without an identity are dropped, since there would be no update ID and
    // revision to ask GetExtendedUpdateInfo2 for.
    if (ident == identities.end()) continue;
    forEachElement(u->ChildText("Xml"), [&](std::string_view name, const auto& attrs) {
      if (name != "File") return;
      auto get = [&](const char* k) {
        auto it = attrs.find(k);
        return it == attrs.end() ? std::string() : it->second;
      };
      std::string installer = get("InstallerSpecificIdentifier");
      // Files without an installer identifier are skipped; a later file with the same identifier
      // overwrites the earlier one.
      if (installer.empty()) return;
      fe3File f;
      f.Name = installer;
      f.SHA1 = get("Digest");
      const std::string size = get("Size");
      int64_t n = 0;
      // Size must parse whole as an integer: "22" gives 22, while "unknown" or "22x" gives 0.
      auto [ptr, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
      f.Size = (ec == std::errc() && ptr == size.data() + size.size()) ? n : 0;
      f.updateID = ident->second.updateID;
      f.revision = ident->second.revision;
      files[installer] = std::move(f);
    });
  }
  return files;
}

// Uses the secured endpoint and returns the first location whose digest equals the one requested
// and whose URL is not empty.
base::Result<std::string> fe3FileURL(const base::Context& ctx, base::HttpClient& client,
                                     std::string_view updateID, std::string_view revision,
                                     std::string_view digest, const StoreService& svc) {
  XmlNode resp;
  if (auto st = fe3Call(ctx, client, svc.fe3 + kFE3SecuredPath, "GetExtendedUpdateInfo2",
                        getExtendedUpdateInfo2Body(updateID, revision), resp, svc);
      !st) {
    return base::Fail(st.error());
  }
  for (const XmlNode* loc :
       resp.Find({"Body", "GetExtendedUpdateInfo2Response", "GetExtendedUpdateInfo2Result",
                  "FileLocations", "FileLocation"})) {
    std::string url = loc->ChildText("Url");
    if (loc->ChildText("FileDigest") == digest && !url.empty()) return url;
  }
  return base::Fail("media: FE3 gave no address for the package");
}

base::Result<storeFile> resolveStorePackage(const base::Context& ctx, base::HttpClient& client,
                                            std::string_view productID, uint16_t build,
                                            const StoreService& svc) {
  auto catalog = storeCatalog(ctx, client, productID, svc);
  if (!catalog) return base::Fail(catalog.error());
  auto files = fe3Files(ctx, client, catalog->categoryID, svc);
  if (!files) return base::Fail(files.error());
  // Packages are tried in catalog order, and the first that fits wins: MinBuild 22000 rules a
  // package out for build 21999 and allows it for 22000. A package the sync did not report is
  // skipped, but a failed URL lookup ends the search.
  for (const auto& pkg : catalog->packages) {
    if (pkg.MinBuild > build) continue;
    auto f = files->find(pkg.FullName);
    if (f == files->end()) continue;
    auto url = fe3FileURL(ctx, client, f->second.updateID, f->second.revision, f->second.SHA1, svc);
    if (!url) return base::Fail(url.error());
    return storeFile{f->second.Name, *url, f->second.SHA1, f->second.Size};
  }
  // Reached when no package passes the build check and also has a reported file.
  return base::Fail("media: no package of " + std::string(productID) +
                    " installs on Windows build " + std::to_string(build));
}

}  // namespace lumio::media
