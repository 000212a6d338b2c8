# cmake -DLANG_FILE=src/web/lang/fr.json -P french_spacing_test.cmake
# French sets : ; ! ? and » after a space and « before one, and a line
# must never break there: every such space in the French texts is a
# no-break one (U+00A0 or U+202F), never a plain space and never none.
cmake_minimum_required(VERSION 3.25)

# The two no-break spaces, decoded by CMake's JSON reader so that this file
# shows them by their code.
string(JSON nbsp GET [=[["\u00a0", "\u202f"]]=] 0)
string(JSON narrow GET [=[["\u00a0", "\u202f"]]=] 1)

# In out, text with each mark and the no-break space it needs taken out:
# what is left holds a mark only where its space is plain or missing.
function(unspaced text out)
    # Each mark by itself, not in a loop over a list, whose items ";"
    # separates.
    foreach(space IN ITEMS "${nbsp}" "${narrow}")
        string(REPLACE "«${space}" "" text "${text}")
        string(REPLACE "${space}»" "" text "${text}")
        string(REPLACE "${space}:" "" text "${text}")
        string(REPLACE "${space};" "" text "${text}")
        string(REPLACE "${space}!" "" text "${text}")
        string(REPLACE "${space}?" "" text "${text}")
    endforeach()
    # Alternatives, not a bracket: « and » are two bytes each.
    if(text MATCHES ":|;|!|\\?|«|»")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# In out, the keys of json (one text, or a count's forms, each) that have
# a mark without its no-break space.
function(misspaced json out)
    set(found "")
    string(JSON count LENGTH "${json}")
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON key MEMBER "${json}" ${index})
        string(JSON type TYPE "${json}" "${key}")
        set(bad FALSE)
        if(type STREQUAL "OBJECT")
            string(JSON forms GET "${json}" "${key}")
            string(JSON forms_count LENGTH "${forms}")
            math(EXPR forms_last "${forms_count} - 1")
            foreach(form RANGE ${forms_last})
                string(JSON name MEMBER "${forms}" ${form})
                string(JSON text GET "${forms}" "${name}")
                unspaced("${text}" form_bad)
                if(form_bad)
                    set(bad TRUE)
                endif()
            endforeach()
        else()
            string(JSON text GET "${json}" "${key}")
            unspaced("${text}" bad)
        endif()
        if(bad)
            list(APPEND found "${key}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(READ ${LANG_FILE} french)
misspaced("${french}" found)
if(found)
    list(JOIN found ", " found)
    message(SEND_ERROR "${LANG_FILE}: a plain space or none before : ; ! ? » or after « in ${found}")
endif()

# The check itself: each fault is found, in a text and in a count's form,
# and the texts spaced rightly pass.
function(expect_found fault)
    misspaced("{\"text\": \"${fault}\", \"count\": {\"one\": \"x${nbsp}: y\", \"other\": \"${fault}\"}}" found)
    list(SORT found)
    if(NOT found STREQUAL "count;text")
        message(SEND_ERROR "\"${fault}\" not found in a text and a count's form (found: ${found})")
    endif()
endfunction()
expect_found("a : b")
expect_found("a: b")
expect_found("a ; b")
expect_found("a ! b")
expect_found("a ? b")
expect_found("a?")
expect_found("« a${nbsp}»")
expect_found("«${nbsp}a »")
expect_found("«a${nbsp}»")
misspaced("{\"text\": \"a${nbsp}: b${narrow}; c${narrow}! d${narrow}? «${nbsp}e${nbsp}» «${narrow}f${narrow}» …\"}" found)
if(found)
    message(SEND_ERROR "the right no-break spaces read as a fault: ${found}")
endif()
