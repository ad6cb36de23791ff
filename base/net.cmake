# Hashes and random bytes (base_crypto), and the HTTP client (base_net).
if(WIN32)
  lumio_library(base_crypto
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crypto_common.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crypto_windows.cpp
    DEPS base bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  lumio_library(base_crypto
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crypto_common.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crypto_posix.cpp
    DEPS base
    PRIVATE_DEPS OpenSSL::Crypto)
endif()
