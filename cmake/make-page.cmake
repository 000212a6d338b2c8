# cmake -DMODULE=tovra.wasm -DSOURCE_DIR=src/web -DOUTPUT=tovra.html -P make-page.cmake
# Puts the module (as base64), the script and the style into page.html, and
# lets the Content-Security-Policy allow exactly that script and that style
# by their SHA-256 hashes.
cmake_minimum_required(VERSION 3.25)

set(module_limit 2048)
file(SIZE ${MODULE} module_size)
if(module_size GREATER module_limit)
    message(FATAL_ERROR "${MODULE} has ${module_size} bytes, more than the ${module_limit} allowed")
endif()

set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")

# base64 of the bytes that the hexadecimal digits in hex spell.
function(base64_of_hex hex out)
    string(LENGTH "${hex}" digits)
    set(text "")
    set(at 0)
    while(at LESS digits)
        string(SUBSTRING "${hex}" ${at} 6 group)
        string(LENGTH "${group}" group_digits)
        # Pad the last group with zero bytes; their characters become '='.
        string(SUBSTRING "${group}000000" 0 6 group)
        math(EXPR bits "0x${group}")
        math(EXPR keep "${group_digits} / 2 + 1")
        foreach(shift 18 12 6 0)
            if(keep GREATER 0)
                math(EXPR index "(${bits} >> ${shift}) & 63")
                string(SUBSTRING "${alphabet}" ${index} 1 char)
                string(APPEND text "${char}")
                math(EXPR keep "${keep} - 1")
            else()
                string(APPEND text "=")
            endif()
        endforeach()
        math(EXPR at "${at} + 6")
    endwhile()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The CSP source for an inline element with exactly this text.
function(csp_hash text out)
    string(SHA256 digest "${text}")
    base64_of_hex(${digest} encoded)
    set(${out} "'sha256-${encoded}'" PARENT_SCOPE)
endfunction()

file(READ ${MODULE} module_hex HEX)
base64_of_hex("${module_hex}" module_base64)

file(READ ${SOURCE_DIR}/page.js script)
file(READ ${SOURCE_DIR}/page.css style)
file(READ ${SOURCE_DIR}/page.html page)
string(REPLACE "@MODULE@" "${module_base64}" script "${script}")
csp_hash("${script}" script_hash)
csp_hash("${style}" style_hash)
# Plain replacement, not configure_file: the script's ${...} stay as written.
string(REPLACE "@SCRIPT_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@STYLE_HASH@" "${style_hash}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} page_size)
set(page_limit 65536)
if(page_size GREATER page_limit)
    message(FATAL_ERROR "${OUTPUT} has ${page_size} bytes, more than the ${page_limit} allowed")
endif()
message(STATUS "tovra.html: ${page_size} bytes (at most ${page_limit}), of which the module ${module_size} (at most ${module_limit})")
