#Hashes and random bytes(base_crypto), and the HTTP client(base_net).
if (WIN32)
lumio_library(base_crypto SOURCES ${CMAKE_CURRENT_SOURCE_DIR} /
              crypto_common.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
              crypto_windows.cpp DEPS base bcrypt) else()
    find_package(OpenSSL REQUIRED COMPONENTS Crypto) lumio_library(
        base_crypto SOURCES ${CMAKE_CURRENT_SOURCE_DIR} /
        crypto_common.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
        crypto_posix.cpp DEPS base PRIVATE_DEPS OpenSSL::Crypto) endif()

        if (WIN32) lumio_library(
            base_net SOURCES ${CMAKE_CURRENT_SOURCE_DIR} / url.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
            http_common.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
            http_windows.cpp DEPS base base_crypto winhttp) else() find_package(CURL REQUIRED)
            find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto) lumio_library(
                base_net SOURCES ${CMAKE_CURRENT_SOURCE_DIR} / url.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
                http_common.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
                http_curl.cpp DEPS base base_crypto PRIVATE_DEPS CURL::libcurl) endif()

#Test support : a loopback HTTP(S) server and a run - time certificate authority.
                if (BUILD_TESTING) if (WIN32)
                    lumio_library(base_net_testing SOURCES ${CMAKE_CURRENT_SOURCE_DIR} /
                                  test_http_server.cpp DEPS base base_net ws2_32 crypt32) else()
                        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp - httplib)
                            lumio_library(base_net_testing SOURCES ${CMAKE_CURRENT_SOURCE_DIR} /
                                          test_http_server.cpp DEPS base base_net PkgConfig::HTTPLIB
                                              OpenSSL::SSL OpenSSL::Crypto Threads::Threads) endif()
                                lumio_test(base_net_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR} /
                                           crypto_test.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
                                           url_test.cpp ${CMAKE_CURRENT_SOURCE_DIR} /
                                           http_test.cpp DEPS base_net base_net_testing) endif()
