# Silent-mode installation of generated payloads against `zstd -dc | tar -x`.
if(TARGET lumio_silent AND TARGET lumio_installer_testing)
  lumio_bench(lumio_install_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/install_bench.cpp
    DEPS lumio_silent lumio_installer_testing)
endif()
