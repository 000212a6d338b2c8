# WebAssembly for the page: Debian's clang and wasm-ld, no C library and
# no emscripten. The module imports its file access from the page.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

include(${CMAKE_CURRENT_LIST_DIR}/find-wasm-tools.cmake)
if(NOT TOVRA_WASM_CXX OR NOT TOVRA_WASM_LD)
    message(FATAL_ERROR "clang or wasm-ld not found (Debian: clang lld)")
endif()
set(CMAKE_CXX_COMPILER ${TOVRA_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32)
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -nostdlib -fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib")

# Nothing can run or link without the page's imports: test-compile a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
