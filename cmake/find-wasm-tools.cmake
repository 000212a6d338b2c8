# Debian's clang and wasm-ld, which make the WebAssembly module.
find_program(TOVRA_WASM_CXX NAMES clang++ clang++-19 clang++-16 clang++-15 clang++-14)
find_program(TOVRA_WASM_LD wasm-ld)
