/*
 * Builds the report for the inspect command. OpenBundle parses the setup file, and the file is
 * opened again to read its size and both certificate tables. The signer of each table is then
 * looked up. InspectionText and InspectionJson render the same Inspection for people and for
 * scripts.
 */
#include "tools/lumio-pack/inspect.h"

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "internal/installer/format_bytes.h"
#include "tools/lumio-pack/signer.h"

namespace lumio::pack {

namespace {

SignatureReport Report(base::File& f, const installer::CertificateTable& t) {
  SignatureReport r;
  // A table of size zero means unsigned, and the report is returned with isSigned false and no
  // subject.
  if (t.Size == 0) return r;
  r.isSigned = true;
  r.table = t;
  // The signer is read through positioned reads on the open file. A failure is kept as text rather
  // than failing the whole inspection.
  auto subject = SignerSubject(
      [&](void* buf, size_t n, int64_t at) { return f.ReadFullAt(buf, n, at); }, t.Offset, t.Size);
  if (subject) {
    r.subject = *subject;
  } else {
    r.subjectError = subject.error().Message();
  }
  return r;
}

std::string Describe(const SignatureReport& r) {
  if (!r.isSigned) return "no";
  std::string who = r.subject.empty() ? "signer unreadable: " + r.subjectError : "by " + r.subject;
  return "yes, " + who + " (certificate table at offset " + std::to_string(r.table.Offset) + ", " +
         std::to_string(r.table.Size) + " bytes)";
}

nlohmann::ordered_json Json(const SignatureReport& r) {
  nlohmann::ordered_json j;
  j["signed"] = r.isSigned;
  // An empty subject becomes JSON null, so scripts can tell an unreadable signer from a named one.
  j["subject"] = r.subject.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.subject);
  j["offset"] = r.table.Offset;
  j["size"] = r.table.Size;
  return j;
}

}  // namespace

base::Result<Inspection> Inspect(const std::string& path) {
  auto b = installer::OpenBundle(path);
  if (!b) return base::Fail(b.error());
  // The file is opened again here for its size and for the certificate reads that Report makes.
  auto f = base::File::Open(path, base::OpenMode::kRead);
  if (!f) return base::Fail(f.error());
  auto size = f->Size();
  if (!size) return base::Fail(size.error());
  Inspection i;
  i.bundle = std::move(*b);
  i.fileSize = *size;
  i.signature = Report(*f, i.bundle.Signature);
  i.stubSignature = Report(*f, i.bundle.StubSignature);
  return i;
}

std::string InspectionText(const Inspection& i) {
  const auto& b = i.bundle;
  const auto& m = b.Meta;
  std::string out;
  auto line = [&](const char* key, const std::string& value) {
    char buf[32];
    // Pads the key to 15 columns. The longest key, installedSize, has 13 characters, so every
    // value follows at least two spaces.
    std::snprintf(buf, sizeof buf, "%-15s", key);
    out += buf + value + "\n";
  };
  line("setup file", b.Path);
  line("size", std::to_string(i.fileSize) + " bytes");
  line("stub", std::to_string(b.StubSize) + " bytes (payload offset " +
                   std::to_string(b.PayloadOffset) + ")");
  line("payload", std::to_string(b.PayloadSize) + " bytes (Zstandard tar)");
  line("name", m.Name);
  line("identifier", m.Identifier);
  line("version", m.Version);
  line("arch", m.Arch);
  line("exeName", m.ExeName);
  line("publisher", m.Publisher);
  line("fileCount", std::to_string(m.FileCount));
  line("installedSize",
       std::to_string(m.InstalledSize) + " (" +
           installer::FormatBytes(static_cast<uint64_t>(std::max<int64_t>(0, m.InstalledSize))) +
           ")");
  line("signed", Describe(i.signature));
  line("stub signed", Describe(i.stubSignature));
  return out;
}

std::string InspectionJson(const Inspection& i) {
  const auto& b = i.bundle;
  const auto& m = b.Meta;
  nlohmann::ordered_json j;
  j["path"] = b.Path;
  j["fileSize"] = i.fileSize;
  j["stubSize"] = b.StubSize;
  j["payloadOffset"] = b.PayloadOffset;
  j["payloadSize"] = b.PayloadSize;
  j["metadata"] = {{"name", m.Name},           {"identifier", m.Identifier},
                   {"version", m.Version},     {"arch", m.Arch},
                   {"exeName", m.ExeName},     {"publisher", m.Publisher},
                   {"fileCount", m.FileCount}, {"installedSize", m.InstalledSize}};
  j["signature"] = Json(i.signature);
  j["stubSignature"] = Json(i.stubSignature);
  // Invalid UTF-8 in a name is replaced rather than failing the whole report.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace lumio::pack
