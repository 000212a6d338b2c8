# The Linux tool for 64-bit ARM (arm64); its facts are arm64's in
# scripts/arm-targets.
set(TOVRA_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
