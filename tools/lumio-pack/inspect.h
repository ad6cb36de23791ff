// What `lumio-pack inspect` reports about a setup file: the bundle as the
// setup program opens it, and who signed the file and the stub inside it.
#pragma once

#include <string>

#include "base/error.h"
#include "internal/installer/bundle.h"

namespace lumio::pack {

struct SignatureReport {
  bool isSigned = false;
  installer::CertificateTable table;
  std::string subject;       // the signer; empty when it could not be read
  std::string subjectError;  // why it could not be read
};

struct Inspection {
  installer::Bundle bundle;
  int64_t fileSize = 0;
  SignatureReport signature;      // the setup file's
  SignatureReport stubSignature;  // the stub's own, which the uninstaller keeps
};

// Opens the setup file; fails with OpenBundle's error.
base::Result<Inspection> Inspect(const std::string& path);

// Aligned "key  value" lines for people.
std::string InspectionText(const Inspection& i);

// One JSON object for scripts:
//   {"path": string, "fileSize": int, "stubSize": int, "payloadOffset": int,
//    "payloadSize": int,
//    "metadata": {"name", "identifier", "version", "arch", "exeName",
//                 "publisher": string, "fileCount", "installedSize": int},
//    "signature": {"signed": bool, "subject": string or null,
//                  "offset": int, "size": int},
//    "stubSignature": {the same members}}
// Every member is always present; offset and size are 0 when unsigned.
std::string InspectionJson(const Inspection& i);

}  // namespace lumio::pack
