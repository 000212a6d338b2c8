# Cross-building the Linux tool with one of Debian's cross compilers, for
# the toolchain files that set TOVRA_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# TOVRA_QEMU_NAME; the programs built run here under qemu's user-mode
# emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TOVRA_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator's full path, so that CTest and the tests that start the tool
# themselves run it without a binfmt_misc registration.
find_program(TOVRA_QEMU ${TOVRA_QEMU_NAME})
if(TOVRA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRA_QEMU} -L /usr/${TOVRA_TRIPLET})
else()
    message(WARNING "${TOVRA_QEMU_NAME} not found (Debian: qemu-user-static): the tests cannot run")
endif()
