# tovra.exe: the tool as a Windows console program, cross-built by
# mingw-w64 (cmake/mingw-w64-x86_64.cmake). The save stream and standard
# output over the wide-character calls; the start-up reads the command line
# as typed and expands its one wildcard itself.
set(windows_dir ${PROJECT_SOURCE_DIR}/src/windows)

add_library(tovra_platform STATIC ${windows_dir}/platform_windows.cpp ${windows_dir}/utf16.cpp ${windows_dir}/windows_path.cpp)

# The manifest and the version resource, the version from project() and
# the copyright line from LICENSE.
enable_language(RC)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TOVRA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set(TOVRA_MANIFEST ${windows_dir}/tovra.manifest)
configure_file(${windows_dir}/tovra.rc.in tovra.rc @ONLY)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/tovra.rc APPEND PROPERTY OBJECT_DEPENDS ${TOVRA_MANIFEST})

add_executable(tovra
    ${windows_dir}/main_windows.cpp ${windows_dir}/command_line.cpp ${windows_dir}/wildcard.cpp
    ${windows_dir}/name_pattern.cpp ${windows_dir}/console_window.cpp ${windows_dir}/starter.cpp
    ${windows_dir}/window_wait.cpp ${CMAKE_CURRENT_BINARY_DIR}/tovra.rc)
# wmain, so that the arguments arrive as UTF-16.
target_link_options(tovra PRIVATE -municode)

option(TOVRA_WINE_HELPERS "Also build the Windows programs the wine tests use" OFF)
if(TOVRA_WINE_HELPERS)
    add_subdirectory(tests/windows)
endif()
