# The shortcut icon builder (PNG to a multi-size ICO file).
lumio_library(lumio_installer_icon
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icon.cpp
  DEPS base base_crypto
  PRIVATE_DEPS lumio_png)

lumio_test(lumio_installer_icon_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icon_test.cpp
  DEPS lumio_installer_icon lumio_png)
