# A cross build finds no GoogleTest for its target (Debian ships it for
# the host's architecture only): build it from Debian's sources instead.
set(TOVRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for a cross build's target")
if(EXISTS ${TOVRA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # GoogleTest is not held to this project's warnings.
    get_directory_property(tovra_compile_options COMPILE_OPTIONS)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
    add_subdirectory(${TOVRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${tovra_compile_options}")
    if(NOT TARGET GTest::gtest_main) # older releases name no GTest:: targets
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(GTest_FOUND TRUE)
    message(STATUS "GoogleTest built from ${TOVRA_GOOGLETEST_SOURCE} for ${CMAKE_SYSTEM_PROCESSOR}")
else()
    message(STATUS "No GoogleTest sources in ${TOVRA_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
