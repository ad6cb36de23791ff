# Silent mode: install, update or uninstall without a window, error log and
# message box.
if(WIN32)
  set(_silent_platform ${CMAKE_CURRENT_SOURCE_DIR}/notify_windows.cpp)
  set(_silent_platform_tests ${CMAKE_CURRENT_SOURCE_DIR}/notify_windows_test.cpp)
  set(_silent_labels unit wine gui)
else()
  set(_silent_platform ${CMAKE_CURRENT_SOURCE_DIR}/notify_posix.cpp)
  set(_silent_platform_tests)
  set(_silent_labels unit)
endif()

lumio_library(lumio_silent
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/silent.cpp ${_silent_platform}
  DEPS lumio_installer_engine)

lumio_test(lumio_silent_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/silent_test.cpp ${_silent_platform_tests}
  DEPS lumio_silent lumio_installer_testing
  LABELS ${_silent_labels})
