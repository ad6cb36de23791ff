# Hashes and random bytes (base_crypto), and the HTTP client (base_net).
set(_net ${CMAKE_CURRENT_SOURCE_DIR})
if(WIN32)
  lumio_library(base_crypto
    SOURCES ${_net}/crypto_common.cpp ${_net}/crypto_hash.cpp ${_net}/crypto_windows.cpp
    DEPS base bcrypt)
  lumio_library(base_net
    SOURCES ${_net}/url.cpp ${_net}/url_result.cpp ${_net}/proxy_env.cpp ${_net}/http_common.cpp ${_net}/http_redirects.cpp ${_net}/http_windows.cpp
    DEPS base base_crypto winhttp)
else()
  find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
  find_package(CURL REQUIRED)
  lumio_library(base_crypto
    SOURCES ${_net}/crypto_common.cpp ${_net}/crypto_hash.cpp ${_net}/crypto_posix.cpp
    DEPS base
    PRIVATE_DEPS OpenSSL::Crypto)
  lumio_library(base_net
    SOURCES ${_net}/url.cpp ${_net}/url_result.cpp ${_net}/proxy_env.cpp ${_net}/http_common.cpp ${_net}/http_redirects.cpp ${_net}/http_curl.cpp
    DEPS base base_crypto
    PRIVATE_DEPS CURL::libcurl)
endif()

# Test support: a loopback HTTP(S) server and a run-time certificate authority.
if(BUILD_TESTING)
  if(WIN32)
    lumio_library(base_net_testing
      SOURCES ${_net}/test_http_server.cpp
      DEPS base base_net ws2_32 crypt32)
    target_compile_definitions(base_net_testing PRIVATE LUMIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  else()
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    lumio_library(base_net_testing
      SOURCES ${_net}/test_http_server.cpp
      DEPS base base_net PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
  endif()
  lumio_test(base_net_test
    SOURCES ${_net}/crypto_test.cpp ${_net}/url_test.cpp ${_net}/proxy_env_test.cpp
            ${_net}/http_test.cpp
    DEPS base_net base_net_testing)
endif()
