/*
 * Runs an HTTP server on a loopback address for tests. On non-Windows builds, cpp-httplib serves
 * plain HTTP or TLS, using a certificate authority and leaf certificate that OpenSSL generates
 * once per process. On Windows, a Winsock server answers one request per connection. For TLS
 * there, a python3 helper process sits in front of it, and the helper's authority is added to the
 * user's Root store. Handlers are registered by exact path under a mutex and looked up for each
 * request. StartTestServer picks the implementation.
 */
#ifndef _WIN32
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <httplib.h>
#else
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <windows.h>

#include <wincrypt.h>

#include <charconv>
#include <list>
#endif

#include <atomic>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/test_http_server.h"
#include "base/utf.h"

namespace base::testing {

// Names are compared ASCII case-insensitively and the first match wins. A missing header and a
// present empty one both give "".
std::string TestRequest::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldAscii(h.name, name)) return h.value;
  }
  return "";
}

namespace {

#ifndef _WIN32
// Holds the generated keys and certificates for the whole process; nothing here frees them.
// ca_file is the path of a PEM copy of the root, and ca_der is the root in DER form.
struct Pki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* leaf = nullptr;
  std::string ca_file;
  std::string ca_der;
};

// Builds an extension from OpenSSL's configuration-string syntax. The context names both issuer
// and subject, so values such as "hash" and "keyid" can be derived from their keys. An unparsable
// string panics.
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
  // Built on the first call through a function-local static, whose initialization C++ runs once
  // even when threads race. The Pki is never deleted, so returned references stay valid until
  // exit.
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
    // BIO_get_mem_data points into the BIO's own buffer, so the PEM is copied into a string before
    // BIO_free.
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_X509 allocates the DER buffer itself. It is copied into
    // ca_der, then released with OPENSSL_free.
    int dn = i2d_X509(k->ca, &der);
    k->ca_der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(dn));
    OPENSSL_free(der);
    // A fresh directory per process keeps concurrent test processes from overwriting each other's
    // CA file.
    auto dir = MkdirTemp(TempDir(), "lumio-test-ca-*");
    if (!dir) Panic("test pki: no temp dir");
    k->ca_file = path::Join(*dir, "ca.pem");
    if (!WriteFile(k->ca_file, pem)) Panic("test pki: cannot write CA file");
    return k;
  }();
  return *p;
}
#endif

#ifndef _WIN32
class Server : public TestHttpServer {
 public:
  // TLS picks SSLServer with the leaf certificate and key. All four methods go through a catch-all
  // pattern to serve, which does exact path matching itself. The server binds a free port on host,
  // then listens on a background thread. The constructor spins until is_running, so a request made
  // right after construction finds a listening server.
  Server(bool tls, std::string host) : tls_(tls), host_(std::move(host)) {
#ifndef _WIN32
    if (tls) {
      const Pki& k = pki();
      srv_ = std::make_unique<httplib::SSLServer>(k.leaf, k.leaf_key);
    }
#endif
    if (!srv_) srv_ = std::make_unique<httplib::Server>();
    // Each connection carries one request, matching the Windows server.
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
  // stopping_ is set before stop() so that streaming providers still running return false and end
  // their responses, letting the listen thread finish and be joined.
  ~Server() override {
    stopping_ = true;
    srv_->stop();
    thread_.join();
  }

  // Handlers may be added while serving, because serve reads the list under the same mutex. The
  // lookup keeps the last match, so a later registration for the same path overrides an earlier
  // one.
  void Handle(const std::string& path, TestHandler handler) override {
    std::lock_guard lock(mu_);
    handlers_.emplace_back(path, std::move(handler));
  }
  std::string Url(const std::string& path) const override {
    return std::string(tls_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_) + path;
  }
  int Port() const override { return port_; }

 private:
  // The handler is copied out under the lock and called without it, so a slow or streaming handler
  // does not block registration or other requests.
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
    // The query is rebuilt from the parsed parameters as k=v joined by '&', for example "a=1&b=2",
    // not copied from the raw request.
    for (const auto& [k, v] : rq.params) {
      req.query += (req.query.empty() ? "" : "&") + k + "=" + v;
    }
    for (const auto& [k, v] : rq.headers) req.headers.push_back({k, v});
    TestResponse out;
    h(req, out);
    rs.status = out.status;
    // Content-Type is taken out of the handler's headers because httplib takes it as a separate
    // argument. It defaults to application/octet-stream.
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
    // offset is the number of body bytes already sent, and it is handed to stream. Returning false
    // aborts the response. When stream returns false, the body ends through sink.done().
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
    // A known length gives a fixed-length response, and the provider's length argument is ignored.
    // A length of -1 gives chunked transfer encoding.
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

#else
// A small HTTP/1.1 server on Winsock (the Windows test build has no TLS
// library): one thread per connection, one request per connection.
class Server : public TestHttpServer {
 public:
  // WSAStartup runs once per process through call_once. Port 0 lets the system choose a free port,
  // and getsockname reads back which one. The backlog is 16 pending connections.
  explicit Server(std::string host) : host_(std::move(host)) {
    static std::once_flag once;
    std::call_once(once, [] {
      WSADATA d;
      WSAStartup(MAKEWORD(2, 2), &d);
    });
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
    addr.sin_port = 0;
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0) {
      Panic("test server: cannot bind " + host_);
    }
    int len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    accept_thread_ = std::thread([this] { acceptLoop(); });
  }
  // Closing the listener makes accept fail, so acceptLoop returns. After that join no new
  // connection threads can appear, so the list is swapped out under the lock and joined outside
  // it. stopping_ ends any streaming loop first.
  ~Server() override {
    stopping_ = true;
    closesocket(listener_);
    accept_thread_.join();
    std::list<std::thread> conns;
    {
      std::lock_guard lock(mu_);
      conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
  }
  void Handle(const std::string& path, TestHandler handler) override {
    std::lock_guard lock(mu_);
    handlers_.emplace_back(path, std::move(handler));
  }
  std::string Url(const std::string& path) const override {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
  }
  int Port() const override { return port_; }

 private:
  // Each accepted socket gets its own thread, which serves one request and closes the socket.
  // Threads stay in conns_ until the destructor joins them.
  void acceptLoop() {
    for (;;) {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;  // closed
      std::lock_guard lock(mu_);
      conns_.emplace_back([this, c] {
        serve(c);
        closesocket(c);
      });
    }
  }
  // send takes an int length, so each call is capped at 1 MiB. The loop resends what a partial
  // send left. An error or a zero return gives false.
  static bool sendAll(SOCKET s, std::string_view data) {
    while (!data.empty()) {
      int n = send(s, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Reads until the blank line that ends the headers; bytes past it already belong to the body.
  // For the request line "GET /a?b=1 HTTP/1.1", sp1 and sp2 are the first and last spaces, so
  // target is "/a?b=1", path "/a" and query "b=1".
  void serve(SOCKET s) {
    std::string in;
    char buf[16384];
    size_t head_end;
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    TestRequest req;
    std::string_view head(in.data(), head_end);
    size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = std::string(line.substr(0, sp1));
    std::string target(line.substr(sp1 + 1, sp2 - sp1 - 1));
    if (size_t q = target.find('?'); q != std::string::npos) {
      req.query = target.substr(q + 1);
      target.resize(q);
    }
    req.path = target;
    size_t content_length = 0;
    // Each pass takes the line between the CRLF at eol and the next one, and skips lines without a
    // colon. from_chars leaves content_length unchanged on an unparsable value, and a repeated
    // Content-Length takes the last one.
    while (eol != std::string_view::npos) {
      size_t next = head.find("\r\n", eol + 2);
      std::string_view h =
          head.substr(eol + 2, next == std::string_view::npos ? head.npos : next - eol - 2);
      eol = next;
      size_t colon = h.find(':');
      if (colon == std::string_view::npos) continue;
      HttpHeader hd{std::string(TrimSpace(h.substr(0, colon))),
                    std::string(TrimSpace(h.substr(colon + 1)))};
      if (EqualFoldAscii(hd.name, "Content-Length")) {
        std::from_chars(hd.value.data(), hd.value.data() + hd.value.size(), content_length);
      }
      req.headers.push_back(std::move(hd));
    }
    // Keeps reading until Content-Length bytes have arrived. If the peer closes first, the request
    // is dropped without any response.
    req.body = in.substr(head_end + 4);
    while (req.body.size() < content_length) {
      int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.body.append(buf, static_cast<size_t>(n));
    }
    TestHandler h;
    {
      std::lock_guard lock(mu_);
      for (const auto& [p, fn] : handlers_) {
        if (p == req.path) h = fn;
      }
    }
    TestResponse out;
    if (h) {
      h(req, out);
    } else {
      out.status = 404;
    }
    // The reason phrase is always "X". Connection: close announces the one-request-per-connection
    // rule.
    std::string resp = "HTTP/1.1 " + std::to_string(out.status) + " X\r\nConnection: close\r\n";
    for (const auto& hd : out.headers) resp += hd.name + ": " + hd.value + "\r\n";
    if (!out.stream) {
      resp += "Content-Length: " + std::to_string(out.body.size()) + "\r\n\r\n";
      sendAll(s, resp);
      sendAll(s, out.body);
    } else {
      // Without a length the body ends when the connection closes.
      if (out.stream_length >= 0)
        resp += "Content-Length: " + std::to_string(out.stream_length) + "\r\n";
      resp += "\r\n";
      if (!sendAll(s, resp)) return;
      // offset counts bytes sent so far. The loop ends when the server is stopping, when stream
      // returns false or when a send fails.
      int64_t offset = 0;
      std::string piece;
      while (!stopping_) {
        if (out.pace.count() > 0) std::this_thread::sleep_for(out.pace);
        piece.clear();
        if (!out.stream(offset, piece)) break;
        if (!sendAll(s, piece)) break;
        offset += static_cast<int64_t>(piece.size());
      }
    }
    // Half-closing marks the end of the response, which ends the body when no Content-Length was
    // sent. The connection thread closes the socket afterwards.
    shutdown(s, SD_SEND);
  }

  std::string host_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread accept_thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::list<std::thread> conns_;
  std::vector<std::pair<std::string, TestHandler>> handlers_;
};

// HTTPS for the Windows build under Wine: a host-side helper terminates TLS
// in front of the plain server. Wine starts host programs through
// CreateProcess but cannot wait for or kill them, so the helper ends by
// itself when the plain server stops listening. Its authority is added to
// the user's Root store, which is what WinHTTP's certificate check trusts.
class TlsFront : public TestHttpServer {
 public:
  // The helper's directory lives under /tmp, keyed by process id. Windows code reaches it through
  // the Z: drive, which Wine maps to the host root. The helper gets the host, the backend port and
  // that directory.
  static std::unique_ptr<TestHttpServer> Start(const std::string& host) {
    auto backend = std::make_unique<Server>(host);
    const std::string dir = "/tmp/lumio-test-tls-" + std::to_string(GetCurrentProcessId());
    const std::string win_dir = "Z:" + dir;
    const std::string port_file = win_dir + "/port-" + std::to_string(backend->Port());
    // Wine reuses process ids and the backend may get a port an earlier run
    // had: a port file left by that run must not be taken for this helper's.
    DeleteFileW(Utf8ToWide(port_file).c_str());
    std::wstring cmd =
        L"Z:\\usr\\bin\\python3 " +
        Utf8ToWide(std::string(LUMIO_SOURCE_DIR) + "/base/testdata/tls_front.py --host " + host +
                   " --backend " + std::to_string(backend->Port()) + " --dir " + dir);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
      return nullptr;
    }
    // Both handles are closed at once; nothing in this class uses the helper process again.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string port;
    // Waits for the helper to write its listening port: up to 400 polls of 50 ms, about 20
    // seconds.
    for (int i = 0; i < 400 && port.empty(); ++i) {
      if (auto p = ReadFile(port_file)) {
        port = *p;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // If the helper never writes the port or its authority cannot be trusted, the result is null.
    // The backend is then destroyed with the unique_ptr.
    if (port.empty() || !trustAuthority(win_dir + "/ca.der")) return nullptr;
    return std::unique_ptr<TestHttpServer>(new TlsFront(std::move(backend), host, std::stoi(port)));
  }

  void Handle(const std::string& path, TestHandler handler) override {
    backend_->Handle(path, std::move(handler));
  }
  std::string Url(const std::string& path) const override {
    return "https://" + host_ + ":" + std::to_string(port_) + path;
  }
  int Port() const override { return port_; }

 private:
  TlsFront(std::unique_ptr<Server> b, std::string host, int port)
      : backend_(std::move(b)), host_(std::move(host)), port_(port) {}

  // Runs at most once successfully per process, under a static mutex. done turns true only on
  // success, so a failure is retried by the next Start. After success later calls return true
  // without reading der_file, so every helper in a process must present the same authority.
  static bool trustAuthority(const std::string& der_file) {
    static std::mutex mu;
    static bool done = false;
    std::lock_guard lock(mu);
    if (done) return true;
    auto der = ReadFile(der_file);
    if (!der) return false;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) return false;
    done = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der->data()),
        static_cast<DWORD>(der->size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return done;
  }

  std::unique_ptr<Server> backend_;
  std::string host_;
  int port_;
};
#endif

}  // namespace

// On Windows a TLS request can return null when the helper cannot start. Other builds either
// return a server or panic.
std::unique_ptr<TestHttpServer> StartTestServer(bool tls, const std::string& host) {
#ifdef _WIN32
  if (tls) return TlsFront::Start(host);
  return std::make_unique<Server>(host);
#else
  return std::make_unique<Server>(tls, host);
#endif
}

#ifndef _WIN32
// The first call to either function generates the whole PKI.
const std::string& TestCaFile() { return pki().ca_file; }
const std::string& TestCaDer() { return pki().ca_der; }
#else
// On Windows both functions return the same empty string.
const std::string& TestCaFile() {
  static const std::string none;
  return none;
}
const std::string& TestCaDer() { return TestCaFile(); }
#endif

}  // namespace base::testing
