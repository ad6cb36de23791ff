// Who signed a file: the subject of the certificate that made the first
// Authenticode signature (PKCS#7 SignedData) of a certificate table. Uses
// OpenSSL; the packer is a build-machine tool, the setup program never needs it.
#pragma once

#include <string>

#include "base/error.h"
#include "internal/installer/pe_signature.h"

namespace lumio::pack {

// The signer's subject in RFC 2253 form ("CN=Lumio Release,O=tallow808,C=CN")
// of the table [offset, offset + size) read through `read`. Fails when no
// entry holds a signature or its data is not a signed PKCS#7 structure.
base::Result<std::string> SignerSubject(const installer::ReadAtFn& read, int64_t offset,
                                        int64_t size);

}  // namespace lumio::pack
