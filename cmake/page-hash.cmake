# base64 and the Content-Security-Policy hash, for make-page.cmake.

set(page_base64_alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")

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
                string(SUBSTRING "${page_base64_alphabet}" ${index} 1 char)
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
