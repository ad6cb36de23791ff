# The installer engine: payload extraction with staged swap and rollback, the
# install and uninstall procedures, the installed-files manifest, runtime
# components, and the Platform interface with its test double.
set(_engine_platform_sources)
if(WIN32)
  list(APPEND _engine_platform_sources ${CMAKE_CURRENT_SOURCE_DIR}/file_identity_windows.cpp)
else()
  list(APPEND _engine_platform_sources ${CMAKE_CURRENT_SOURCE_DIR}/file_identity_posix.cpp)
endif()

lumio_library(lumio_installer_engine
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_path.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tar_reader.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/zstd_stream.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/remove_tree.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/setup_names.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/swap_journal.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/swap.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/recovery.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/payload.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/installed_files.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/uninstall.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/resources.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/engine.cpp
          ${_engine_platform_sources}
  DEPS lumio_installer lumio_installer_icon
  PRIVATE_DEPS lumio_zstd lumio_json)

# Test doubles and payload builders, shared by the engine's, silent mode's and
# the benchmark's tests.
lumio_library(lumio_installer_testing
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fake_platform.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/testing/payload_builder.cpp
  DEPS lumio_installer
  PRIVATE_DEPS lumio_zstd)

set(_engine_platform_tests)
if(WIN32)
  list(APPEND _engine_platform_tests ${CMAKE_CURRENT_SOURCE_DIR}/payload_windows_test.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/removal_windows_test.cpp)
endif()

lumio_test(lumio_installer_engine_test
  SOURCES ${_engine_platform_tests}
          ${CMAKE_CURRENT_SOURCE_DIR}/archive_path_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tar_reader_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/payload_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/recovery_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/installed_files_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/uninstall_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/resources_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/engine_test.cpp
  DEPS lumio_installer_engine lumio_installer_testing lumio_installer_icon lumio_zstd lumio_png)
