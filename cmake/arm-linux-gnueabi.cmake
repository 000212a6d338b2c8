# The Linux tool for every 32-bit ARM Linux (armhf), built by Debian's
# armel cross compiler: ARMv5TE code, which runs on the ARMv6 of the
# Raspberry Pi 1, Zero and Zero W and on every later ARM. Linked statically
# (the default), it needs no C library of the system, so the same file
# serves armhf systems (Raspberry Pi OS, Debian's armhf) as well as armel
# ones: the soft-float calling convention stays inside the binary. Debian's
# own armhf C library is ARMv7 code and dies with SIGILL on an ARMv6. Its
# facts are armhf's in scripts/arm-targets.
set(TOVRA_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
