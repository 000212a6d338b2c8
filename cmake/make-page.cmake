# cmake -DMODULE=tovra.wasm -DSOURCE_DIR=src/web -DOUTPUT=tovra.html -P make-page.cmake
# Puts the module (as base64), the page's words in every language of
# lang/*.json, the script joined from its parts and the style into
# page.html, lets the Content-Security-Policy allow exactly that script and
# that style by their SHA-256 hashes, and checks the sizes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/page-hash.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/page-script.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/page-words.cmake)

set(module_limit 2048)
file(SIZE ${MODULE} module_size)
if(module_size GREATER module_limit)
    message(FATAL_ERROR "${MODULE} has ${module_size} bytes, more than the ${module_limit} allowed")
endif()
file(READ ${MODULE} module_hex HEX)
base64_of_hex("${module_hex}" module_base64)

file(READ ${SOURCE_DIR}/page.html page)
# Keys that the build alone shows, in every language at once.
string(REGEX MATCHALL "data-t-every=\"[A-Za-z]+\"" every "${page}")
list(TRANSFORM every REPLACE "data-t-every=\"([A-Za-z]+)\"" "\\1")
page_words(${SOURCE_DIR}/lang "${every}" word_keys words english)

page_script(${SOURCE_DIR} script)
page_style(${SOURCE_DIR}/page.css style)
string(REPLACE "@MODULE@" "${module_base64}" script "${script}")
string(REPLACE "@WORD_KEYS@" "${word_keys}" script "${script}")
string(REPLACE "@WORDS@" "${words}" script "${script}")
csp_hash("${script}" script_hash)
csp_hash("${style}" style_hash)
# Plain replacement, not configure_file: the script's ${...} stay as written.
string(REPLACE "@SCRIPT_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@STYLE_HASH@" "${style_hash}" page "${page}")
every_language_into_page(page ${SOURCE_DIR}/lang)
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} page_size)
# 104 KiB: room for the words in every language of what WebKit's copies
# need said (a save that changed or is gone, alike to WebKit; choose the
# save again if the game ran).
set(page_limit 106496)
if(page_size GREATER page_limit)
    message(FATAL_ERROR "${OUTPUT} has ${page_size} bytes, more than the ${page_limit} allowed")
endif()
message(STATUS "tovra.html: ${page_size} bytes (at most ${page_limit}), of which the module ${module_size} (at most ${module_limit})")
