# TOVRA.COM: the tool as a real-mode DOS program, built by the host's own
# g++ as for an embedded target: 16-bit code (-m16), no C or C++ library,
# a start-up in assembly and a linker script for a flat image at 0x100.

# The options of the second and last lines are there for size: arguments
# in registers, no stack realignment or padded data, no frame pointer, and
# the whole program optimized as one at link time (the options go to the
# link too, where that happens). The third line turns off what a
# distribution's compiler or build flags may turn on by themselves (Ubuntu's
# gcc does both): control-flow protection, which 16-bit code cannot have,
# so that the check below would fail, and stack clash probes.
set(TOVRA_DOS_FLAGS
    -m16 -march=i386 -ffreestanding -nostdlib -nostdinc++ -fno-pic -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics
    -fcf-protection=none -fno-stack-clash-protection
    -Oz -mregparm=3 -mpreferred-stack-boundary=2 -malign-data=abi -fomit-frame-pointer -flto)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding -nostdlib -nostdinc++ -fcf-protection=none")
set(CMAKE_REQUIRED_LINK_OPTIONS -m16 -nostdlib -Wl,-e,_start)
check_cxx_source_compiles("extern \"C\" void _start() {}" TOVRA_CAN_BUILD_DOS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(NOT TOVRA_CAN_BUILD_DOS)
    message(STATUS "This compiler cannot make 16-bit x86 code (-m16): TOVRA.COM is not built")
    return()
endif()

set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
enable_language(ASM)

set(dos_dir ${PROJECT_SOURCE_DIR}/src/dos)
add_executable(tovra_dos
    ${dos_dir}/start.S ${dos_dir}/startup_dos.cpp ${dos_dir}/platform_dos.cpp
    ${PROJECT_SOURCE_DIR}/src/repair.cpp)
target_include_directories(tovra_dos PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(tovra_dos SYSTEM PRIVATE ${PROJECT_SOURCE_DIR}/src/freestanding)
target_compile_options(tovra_dos PRIVATE ${TOVRA_DOS_FLAGS})
target_link_options(tovra_dos PRIVATE
    # -Xlinker, not -Wl,: a comma in the build's path must not split the
    # argument in two.
    ${TOVRA_DOS_FLAGS} -static -T ${dos_dir}/com.ld "SHELL:-Xlinker \"-Map=${CMAKE_BINARY_DIR}/TOVRA.MAP\"")
set_target_properties(tovra_dos PROPERTIES
    OUTPUT_NAME TOVRA
    SUFFIX .COM
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LINK_DEPENDS ${dos_dir}/com.ld)
