#ifndef _WIN32
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/test_http_server.h"
#include "base/utf.h"

namespace base::testing {

std::string TestRequest::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldAscii(h.name, name)) return h.value;
  }
  return "";
}

namespace {

#ifndef _WIN32
struct Pki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* leaf = nullptr;
  std::string ca_file;
  std::string ca_der;
};

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) Panic("test pki: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 2 * 86400);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : c;
  if (issuer == nullptr) {
    addExt(c, iss, NID_basic_constraints, "critical,CA:TRUE");
    addExt(c, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExt(c, iss, NID_subject_key_identifier, "hash");
  } else {
    addExt(c, iss, NID_basic_constraints, "critical,CA:FALSE");
    addExt(c, iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExt(c, iss, NID_ext_key_usage, "serverAuth");
    addExt(c, iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2");
    addExt(c, iss, NID_authority_key_identifier, "keyid");
  }
  if (X509_sign(c, issuer_key, EVP_sha256()) == 0) Panic("test pki: signing failed");
  return c;
}

const Pki& pki() {
  static Pki* p = [] {
    auto* k = new Pki;
    k->ca_key = EVP_EC_gen("P-256");
    k->leaf_key = EVP_EC_gen("P-256");
    if (k->ca_key == nullptr || k->leaf_key == nullptr) Panic("test pki: key generation failed");
    k->ca = makeCert(k->ca_key, "Lumio Test Root", nullptr, k->ca_key, 1);
    k->leaf = makeCert(k->leaf_key, "localhost", k->ca, k->ca_key, 2);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, k->ca);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    unsigned char* der = nullptr;
    int dn = i2d_X509(k->ca, &der);
    k->ca_der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(dn));
    OPENSSL_free(der);
    auto dir = MkdirTemp(TempDir(), "lumio-test-ca-*");
    if (!dir) Panic("test pki: no temp dir");
    k->ca_file = path::Join(*dir, "ca.pem");
    if (!WriteFile(k->ca_file, pem)) Panic("test pki: cannot write CA file");
    return k;
  }();
  return *p;
}
#endif

class Server : public TestHttpServer {
 public:
  Server(bool tls, std::string host) : tls_(tls), host_(std::move(host)) {
#ifndef _WIN32
    if (tls) {
      const Pki& k = pki();
      srv_ = std::make_unique<httplib::SSLServer>(k.leaf, k.leaf_key);
    }
#endif
    if (!srv_) srv_ = std::make_unique<httplib::Server>();
    srv_->set_keep_alive_max_count(1);
    auto dispatch = [this](const httplib::Request& rq, httplib::Response& rs) { serve(rq, rs); };
    srv_->Get(".*", dispatch);
    srv_->Post(".*", dispatch);
    srv_->Put(".*", dispatch);
    srv_->Delete(".*", dispatch);
    port_ = srv_->bind_to_any_port(host_);
    if (port_ <= 0) Panic("test server: cannot bind " + host_);
    thread_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() override {
    stopping_ = true;
    srv_->stop();
    thread_.join();
  }

  void Handle(const std::string& path, TestHandler handler) override {
    std::lock_guard lock(mu_);
    handlers_.emplace_back(path, std::move(handler));
  }
  std::string Url(const std::string& path) const override {
    return std::string(tls_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_) + path;
  }
  int Port() const override { return port_; }

 private:
  void serve(const httplib::Request& rq, httplib::Response& rs) {
    TestHandler h;
    {
      std::lock_guard lock(mu_);
      for (const auto& [p, fn] : handlers_) {
        if (p == rq.path) h = fn;
      }
    }
    if (!h) {
      rs.status = 404;
      return;
    }
    TestRequest req{rq.method, rq.path, "", rq.body, {}};
    for (const auto& [k, v] : rq.params) {
      req.query += (req.query.empty() ? "" : "&") + k + "=" + v;
    }
    for (const auto& [k, v] : rq.headers) req.headers.push_back({k, v});
    TestResponse out;
    h(req, out);
    rs.status = out.status;
    std::string type = "application/octet-stream";
    for (const auto& hd : out.headers) {
      if (EqualFoldAscii(hd.name, "Content-Type")) {
        type = hd.value;
      } else {
        rs.set_header(hd.name.c_str(), hd.value);
      }
    }
    if (!out.stream) {
      rs.set_content(out.body, type.c_str());
      return;
    }
    auto stream = out.stream;
    auto pace = out.pace;
    auto provide = [this, stream, pace](size_t offset, httplib::DataSink& sink) {
      if (stopping_) return false;
      if (pace.count() > 0) std::this_thread::sleep_for(pace);
      std::string piece;
      if (!stream(static_cast<int64_t>(offset), piece)) {
        sink.done();
        return true;
      }
      return sink.write(piece.data(), piece.size());
    };
    if (out.stream_length >= 0) {
      rs.set_content_provider(static_cast<size_t>(out.stream_length), type.c_str(),
                              [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                return provide(offset, sink);
                              });
    } else {
      rs.set_chunked_content_provider(type.c_str(), [provide](size_t off, httplib::DataSink& sink) {
        return provide(off, sink);
      });
    }
  }

  bool tls_;
  std::string host_;
  std::unique_ptr<httplib::Server> srv_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::pair<std::string, TestHandler>> handlers_;
};

}  // namespace

std::unique_ptr<TestHttpServer> StartTestServer(bool tls, const std::string& host) {
#ifdef _WIN32
  if (tls) return nullptr;
#endif
  return std::make_unique<Server>(tls, host);
}

#ifndef _WIN32
const std::string& TestCaFile() { return pki().ca_file; }
const std::string& TestCaDer() { return pki().ca_der; }
#else
const std::string& TestCaFile() {
  static const std::string none;
  return none;
}
const std::string& TestCaDer() { return TestCaFile(); }
#endif

}  // namespace base::testing
