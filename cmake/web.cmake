# The page: the repair procedure as a WebAssembly module of at most 2,048
# bytes, inlined with its script and style into one file, tovra.html.
set(web_dir ${PROJECT_SOURCE_DIR}/src/web)

add_executable(tovra_wasm ${web_dir}/platform_web.cpp ${PROJECT_SOURCE_DIR}/src/repair.cpp)
target_include_directories(tovra_wasm PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(tovra_wasm SYSTEM PRIVATE ${PROJECT_SOURCE_DIR}/src/freestanding)
# Link-time optimisation lets the platform layer melt into the procedure:
# about 250 bytes less than -Os alone.
target_compile_options(tovra_wasm PRIVATE -Os -flto)
# One fixed page of memory (64 KiB): the stack, the messages and the name.
target_link_options(tovra_wasm PRIVATE
    -Os -flto -Wl,--no-entry,--strip-all,--gc-sections
    -Wl,--initial-memory=65536,--max-memory=65536,-z,stack-size=8192)
set_target_properties(tovra_wasm PROPERTIES OUTPUT_NAME tovra SUFFIX .wasm)

# The page's words, a file for each language: a new one joins the page.
file(GLOB page_languages CONFIGURE_DEPENDS ${web_dir}/lang/*.json)
# The script's parts, joined in the order that page.js names them.
file(GLOB page_script_parts CONFIGURE_DEPENDS ${web_dir}/script/*.js)
set(page_sources ${web_dir}/page.html ${web_dir}/page.js ${page_script_parts} ${web_dir}/page.css ${page_languages})
set(page_build ${PROJECT_SOURCE_DIR}/cmake/make-page.cmake ${PROJECT_SOURCE_DIR}/cmake/page-hash.cmake
    ${PROJECT_SOURCE_DIR}/cmake/page-script.cmake ${PROJECT_SOURCE_DIR}/cmake/page-words.cmake)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/tovra.html
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:tovra_wasm> -DSOURCE_DIR=${web_dir}
        -DOUTPUT=${CMAKE_BINARY_DIR}/tovra.html -P ${PROJECT_SOURCE_DIR}/cmake/make-page.cmake
    DEPENDS tovra_wasm ${page_sources} ${page_build}
    COMMENT "Making tovra.html")
add_custom_target(tovra_page ALL DEPENDS ${CMAKE_BINARY_DIR}/tovra.html)
