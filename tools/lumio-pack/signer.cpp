/*
 * Finds the first PKCS#7 SignedData entry in a certificate table and returns the subject name of
 * its first signer certificate as text. Entries of other types are skipped. The first matching
 * entry decides the result, whether or not it parses.
 */
#include "tools/lumio-pack/signer.h"

#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace lumio::pack {

base::Result<std::string> SignerSubject(const installer::ReadAtFn& read, int64_t offset,
                                        int64_t size) {
  auto entries = installer::ReadCertificateEntries(read, offset, size);
  if (!entries) return base::Fail(entries.error());
  for (const auto& e : *entries) {
    if (e.type != installer::kCertTypePkcsSignedData) continue;
    // The entry's DER body follows its 8-byte header, so it is the entry length minus 8, read from
    // offset plus 8.
    std::vector<unsigned char> der(e.length - 8);
    if (auto st = read(der.data(), der.size(), e.offset + 8); !st) return base::Fail(st.error());
    const unsigned char* p = der.data();
    // d2i_PKCS7 advances p past what it parsed; the unique_ptr frees the structure on every return
    // path.
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
        d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())), PKCS7_free);
    if (!p7 || !PKCS7_type_is_signed(p7.get())) {
      return base::Fail("the signature at offset " + std::to_string(e.offset) +
                        " is not PKCS#7 signed data");
    }
    // The stack returned here is freed on its own while its certificates belong to p7, so it is
    // released before p7 goes out of scope.
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
    if (!signers || sk_X509_num(signers) == 0) {
      sk_X509_free(signers);
      return base::Fail("the signature at offset " + std::to_string(e.offset) +
                        " does not carry its signer's certificate");
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // RFC 2253, with UTF-8 kept as it is rather than escaped.
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(sk_X509_value(signers, 0)), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    sk_X509_free(signers);
    char* text = nullptr;
    // The memory BIO's text is not NUL terminated, so the returned length bounds the copy, which
    // is made before bio frees its buffer.
    const long n = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<size_t>(n));
  }
  return base::Fail("the certificate table holds no Authenticode signature");
}

}  // namespace lumio::pack
