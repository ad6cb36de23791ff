# The Windows platform services (registry, processes, shell, shortcuts).
lumio_library(lumio_installer_neutral_platform
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icon_location.cpp
  DEPS base)

lumio_test(lumio_platform_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icon_location_test.cpp
  DEPS lumio_installer_neutral_platform)

if(WIN32)
  lumio_library(lumio_platform_windows
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_windows.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/process_windows.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/shortcut_windows.cpp
    DEPS lumio_installer_engine lumio_installer_neutral_platform ole32 shell32)

  add_executable(lumio-record-args WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/testing/record_args_windows.cpp)
  target_link_options(lumio-record-args PRIVATE -municode)

  # Closes the message boxes of failing silent runs in the end-to-end tests.
  add_executable(lumio-close-dialog ${CMAKE_CURRENT_SOURCE_DIR}/testing/close_dialog_windows.cpp)
  target_link_options(lumio-close-dialog PRIVATE -municode)

  lumio_test(lumio_platform_windows_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_windows_test.cpp
    DEPS lumio_platform_windows
    LABELS wine gui
    WINDOWS_ONLY)
  if(TARGET lumio_platform_windows_test)
    target_compile_definitions(lumio_platform_windows_test PRIVATE
      LUMIO_SAMPLE_APP="$<TARGET_FILE:lumio-sample-app>"
      LUMIO_RECORD_ARGS="$<TARGET_FILE:lumio-record-args>")
    add_dependencies(lumio_platform_windows_test lumio-sample-app lumio-record-args)
  endif()
endif()
