# Cross-building the Linux tool for 64-bit ARM (arm64) with Debian's cross
# compiler; the programs built run here under qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator's full path, so that CTest and the tests that start the tool
# themselves run it without a binfmt_misc registration.
find_program(TOVRA_QEMU qemu-aarch64-static)
if(TOVRA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRA_QEMU} -L /usr/aarch64-linux-gnu)
else()
    message(WARNING "qemu-aarch64-static not found (Debian: qemu-user-static): the tests cannot run")
endif()
