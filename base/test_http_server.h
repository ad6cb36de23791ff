// Test support: a real HTTP(S) server on a loopback address, and a
// certificate authority made at run time that clients under test trust
// through HttpClientOptions::ca_file. Handlers see each request and
// can answer with a plain body or a paced stream (slow or very large bodies).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/http.h"

namespace base::testing {

struct TestRequest {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
  std::vector<HttpHeader> headers;
  std::string Header(std::string_view name) const;
};

struct TestResponse {
  int status = 200;
  std::vector<HttpHeader> headers;
  std::string body;
  // When set, the body is streamed instead: `stream_length` bytes (-1:
  // chunked, unknown length), produced by `stream` one piece at a time
  // (it returns false to stop), with `pace` slept between pieces.
  std::function<bool(int64_t offset, std::string& piece)> stream;
  int64_t stream_length = -1;
  std::chrono::milliseconds pace{0};
};

using TestHandler = std::function<void(const TestRequest&, TestResponse&)>;

class TestHttpServer {
 public:
  virtual ~TestHttpServer() = default;
  // Answers requests for exactly this path (any method).
  virtual void Handle(const std::string& path, TestHandler handler) = 0;
  // "https://127.0.0.1:port" + path (or http://).
  virtual std::string Url(const std::string& path) const = 0;
  virtual int Port() const = 0;
};

// Starts a server on `host` (a loopback address) and a free port; TLS with a
// certificate from TestCaFile()'s authority, valid for localhost, 127.0.0.1
// and 127.0.0.2. Returns null when TLS is asked for but not available.
std::unique_ptr<TestHttpServer> StartTestServer(bool tls, const std::string& host = "127.0.0.1");

// PEM file of the test authority (made once per process, in the temp folder).
const std::string& TestCaFile();
// The authority's certificate in DER form.
const std::string& TestCaDer();

}  // namespace base::testing
