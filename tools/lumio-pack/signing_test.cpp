// The release flow with the real signing tool: sign the stub, pack, sign the
// setup file; both signatures verify, the setup file opens, and the
// uninstaller copy is the signed stub again. Needs openssl and osslsigncode
// (installed by ./dev setup); the test certificate is made here, per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/testing/pe_image.h"
#include "tools/lumio-pack/inspect.h"
#include "tools/lumio-pack/pack.h"

namespace lumio::pack {
namespace {

// For each test, checks for the external tools and makes a temporary directory, a fresh
// self-signed code-signing certificate, a two-file app and an unsigned test PE stub; tests are
// skipped when either tool is absent.
class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // command -v fails for a program not on PATH, so either tool missing makes the shell return
    // non-zero.
    if (std::system("command -v osslsigncode >/dev/null && command -v openssl >/dev/null") != 0) {
      GTEST_SKIP() << "openssl and osslsigncode are needed (./dev setup installs them)";
    }
    dir_ = base::MkdirTemp("", "signing-test-*").value();
    log_ = Path("tool.log");
    ASSERT_EQ(Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout " + Path("k.pem") +
                  " -out " + Path("c.pem") +
                  " -subj '/CN=Lumio Test Signing/O=tallow808' -addext "
                  "extendedKeyUsage=codeSigning"),
              0)
        << Log();
    app_ = Path("app");
    ASSERT_TRUE(base::MkdirAll(app_));
    ASSERT_TRUE(base::WriteFile(base::path::Join(app_, "Lumio.exe"), "MZ app"));
    ASSERT_TRUE(base::WriteFile(base::path::Join(app_, "data.bin"), std::string(50000, 'd')));
    ASSERT_TRUE(base::WriteFile(Path("stub.exe"), installer::testing::MakePeImage()));
  }
  void TearDown() override {
    // dir_ stays empty when SetUp skipped before creating it, so nothing is removed then.
    if (!dir_.empty()) (void)base::RemoveAll(dir_);
  }

  std::string Path(const std::string& name) const { return base::path::Join(dir_, name); }
  int Run(const std::string& cmd) {
    // Each command overwrites the log, so Log shows the output of the latest command only.
    int rc = std::system((cmd + " >" + log_ + " 2>&1").c_str());
    // system returns a wait status; a command ended by a signal maps to -1 rather than to an exit
    // code.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Log() { return base::ReadFile(log_).value_or(""); }
  int Sign(const std::string& in, const std::string& out) {
    return Run("osslsigncode sign -certs " + Path("c.pem") + " -key " + Path("k.pem") + " -in " +
               in + " -out " + out);
  }
  int Verify(const std::string& file) {
    return Run("osslsigncode verify -CAfile " + Path("c.pem") + " -in " + file);
  }
  base::Result<PackResult> PackWith(const std::string& stub, const std::string& out) {
    PackOptions o;
    o.stub = stub;
    o.appDir = app_;
    o.out = out;
    o.meta = {"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 0, 0};
    o.level = 3;
    return Pack(o);
  }

  std::string dir_, app_, log_;
};

// The subject as SignerSubject prints it in RFC 2253 form, which lists the -subj components in
// reverse order, so O comes before CN.
constexpr char kSubject[] = "O=tallow808,CN=Lumio Test Signing";

TEST_F(SigningTest, SignedStubThenSignedSetup) {
  ASSERT_EQ(Sign(Path("stub.exe"), Path("stub-signed.exe")), 0) << Log();
  ASSERT_EQ(Verify(Path("stub-signed.exe")), 0) << Log();

  auto packed = PackWith(Path("stub-signed.exe"), Path("setup.exe"));
  ASSERT_TRUE(packed) << packed.error().Message();
  // The signed stub keeps its signature inside the packed output, while the output itself has none
  // until it is signed.
  auto unsigned_setup = Inspect(Path("setup.exe"));
  ASSERT_TRUE(unsigned_setup) << unsigned_setup.error().Message();
  EXPECT_FALSE(unsigned_setup->signature.isSigned);
  EXPECT_TRUE(unsigned_setup->stubSignature.isSigned);
  EXPECT_EQ(unsigned_setup->stubSignature.subject, kSubject);

  ASSERT_EQ(Sign(Path("setup.exe"), Path("setup-signed.exe")), 0) << Log();
  ASSERT_EQ(Verify(Path("setup-signed.exe")), 0) << Log();

  auto i = Inspect(Path("setup-signed.exe"));
  ASSERT_TRUE(i) << i.error().Message();
  EXPECT_TRUE(i->signature.isSigned);
  EXPECT_EQ(i->signature.subject, kSubject);
  // The setup file's certificate table ends exactly at the end of the file.
  EXPECT_EQ(i->signature.table.Offset + i->signature.table.Size, i->fileSize);
  EXPECT_TRUE(i->stubSignature.isSigned);
  EXPECT_EQ(i->stubSignature.subject, kSubject);
  // The payload is where it was and unchanged.
  const auto& b = i->bundle;
  EXPECT_EQ(b.PayloadOffset, packed->bundle.PayloadOffset);
  EXPECT_EQ(b.PayloadSize, packed->bundle.PayloadSize);
  // Both files are sliced at the signed file's payload range, which the checks above tie to the
  // packed one.
  std::string before = base::ReadFile(Path("setup.exe")).value();
  std::string after = base::ReadFile(Path("setup-signed.exe")).value();
  EXPECT_EQ(after.substr(b.PayloadOffset, b.PayloadSize),
            before.substr(b.PayloadOffset, b.PayloadSize));

  // The uninstaller is the signed stub again, and its signature verifies.
  ASSERT_TRUE(b.CopyStubTo(Path("Uninstall.exe")));
  // Byte-for-byte equal to the signed stub, so the stub's own signature survives packing and
  // copying out.
  EXPECT_EQ(base::ReadFile(Path("Uninstall.exe")).value(),
            base::ReadFile(Path("stub-signed.exe")).value());
  EXPECT_EQ(Verify(Path("Uninstall.exe")), 0) << Log();

  // Signing again replaces the signature; the file still opens.
  ASSERT_EQ(Sign(Path("setup-signed.exe"), Path("setup-resigned.exe")), 0) << Log();
  // Re-signing an already signed file must still leave a bundle that opens.
  EXPECT_TRUE(installer::OpenBundle(Path("setup-resigned.exe")));
  // So does removing it.
  ASSERT_EQ(Run("osslsigncode remove-signature -in " + Path("setup-signed.exe") + " -out " +
                Path("setup-removed.exe")),
            0)
      << Log();
  auto removed = installer::OpenBundle(Path("setup-removed.exe"));
  ASSERT_TRUE(removed) << removed.error().Message();
  // With the signature removed, the bundle reports a default, empty certificate table.
  EXPECT_EQ(removed->Signature, installer::CertificateTable{});
}

// An unsigned stub in a signed setup: the setup's signature must not carry over into the copied
// stub.
TEST_F(SigningTest, UnsignedStubInASignedSetup) {
  ASSERT_TRUE(PackWith(Path("stub.exe"), Path("setup.exe")));
  ASSERT_EQ(Sign(Path("setup.exe"), Path("setup-signed.exe")), 0) << Log();
  ASSERT_EQ(Verify(Path("setup-signed.exe")), 0) << Log();
  auto i = Inspect(Path("setup-signed.exe"));
  ASSERT_TRUE(i) << i.error().Message();
  EXPECT_TRUE(i->signature.isSigned);
  EXPECT_FALSE(i->stubSignature.isSigned);

  // The uninstaller names no signature (not the setup file's, past its end).
  ASSERT_TRUE(i->bundle.CopyStubTo(Path("Uninstall.exe")));
  std::string copy = base::ReadFile(Path("Uninstall.exe")).value();
  std::string stub = base::ReadFile(Path("stub.exe")).value();
  // The copy differs from the original stub only in the image checksum field, so the expected
  // bytes are the stub with that field set to the copy's value.
  installer::testing::Put32(stub, installer::testing::kImageChecksum, 0x00000ACC);
  EXPECT_EQ(copy, stub);
  EXPECT_NE(Verify(Path("Uninstall.exe")), 0);
  // The log must report a missing signature, so the failure is not one of a bad signature.
  EXPECT_NE(Log().find("No signature found"), std::string::npos) << Log();
}

// Checks the inspect JSON for a signed and an unsigned setup: the top-level keys, eight metadata
// fields, and four-field signature objects whose subject is null and size zero when unsigned.
TEST_F(SigningTest, InspectJsonSchema) {
  ASSERT_EQ(Sign(Path("stub.exe"), Path("stub-signed.exe")), 0) << Log();
  ASSERT_TRUE(PackWith(Path("stub-signed.exe"), Path("setup.exe")));
  ASSERT_EQ(Sign(Path("setup.exe"), Path("setup-signed.exe")), 0) << Log();
  ASSERT_TRUE(PackWith(Path("stub.exe"), Path("plain.exe")));
  using nlohmann::json;
  for (const char* name : {"setup-signed.exe", "plain.exe"}) {
    SCOPED_TRACE(name);
    auto i = Inspect(Path(name));
    ASSERT_TRUE(i) << i.error().Message();
    json j = json::parse(InspectionJson(*i));
    std::vector<std::string> keys;
    // nlohmann::json's default object keeps its keys sorted, so the expected list is alphabetical
    // rather than in output order.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"fileSize", "metadata", "path", "payloadOffset",
                                        "payloadSize", "signature", "stubSignature", "stubSize"}));
    EXPECT_EQ(j["path"], Path(name));
    EXPECT_EQ(j["fileSize"], i->fileSize);
    EXPECT_EQ(j["payloadOffset"], i->bundle.PayloadOffset);
    const json& m = j["metadata"];
    EXPECT_EQ(m.size(), 8u);
    for (const char* k : {"name", "identifier", "version", "arch", "exeName", "publisher"}) {
      EXPECT_TRUE(m[k].is_string()) << k;
    }
    EXPECT_EQ(m["fileCount"], 2);
    // The two app files: 6 bytes in the exe plus 50000 bytes of data.
    EXPECT_EQ(m["installedSize"], 50006);
    const bool is_signed = std::string(name) == "setup-signed.exe";
    for (const char* k : {"signature", "stubSignature"}) {
      const json& s = j[k];
      EXPECT_EQ(s.size(), 4u) << k;
      EXPECT_EQ(s["signed"], is_signed) << k;
      EXPECT_EQ(s["subject"], is_signed ? json(kSubject) : json()) << k;
      EXPECT_TRUE(s["offset"].is_number_integer() && s["size"].is_number_integer()) << k;
      EXPECT_EQ(s["size"] != 0, is_signed) << k;
    }
  }
}

}  // namespace
}  // namespace lumio::pack
