# The page's script and style, for make-page.cmake: the script joined from
# its parts, both without what neither needs.

# The ids that a part says it owns: those after "Owns" in the comment
# that opens it ("// Owns #results, #rows and #clear.").
function(owned_ids part out)
    string(REGEX MATCH "^[\n]*(//[^\n]*\n)+" opening "${part}")
    string(REGEX REPLACE "\n// ?" " " opening "\n${opening}")
    string(REGEX MATCH "Owns [^.]*" claim "${opening}")
    string(REGEX MATCHALL "#[A-Za-z0-9_-]+" ids "${claim}")
    list(TRANSFORM ids REPLACE "^#" "")
    set(${out} "${ids}" PARENT_SCOPE)
endfunction()

# Every element of page.html with an id has one owner: the one part that
# claims it, and the only part that reaches it, always as $("id"). Stops
# the build where an id is claimed by none or by two, a part claims one
# the page lacks, or a part (or the frame) reaches one it does not own or
# by an id not written out.
function(check_owners dir parts)
    file(READ ${dir}/page.html page)
    string(REGEX MATCHALL " id=\"[^\"]+\"" page_ids "${page}")
    list(TRANSFORM page_ids REPLACE " id=\"([^\"]+)\"" "\\1")
    foreach(name IN LISTS parts)
        file(READ ${dir}/script/${name} part)
        owned_ids("${part}" owned)
        foreach(id IN LISTS owned)
            if(NOT id IN_LIST page_ids)
                message(FATAL_ERROR "script/${name} owns #${id}, which page.html lacks")
            endif()
            if(DEFINED owner_${id})
                message(FATAL_ERROR "#${id} is owned by both script/${owner_${id}} and script/${name}")
            endif()
            set(owner_${id} ${name})
        endforeach()
        if(part MATCHES "[^A-Za-z0-9_.]\\$\\([^\"]")
            message(FATAL_ERROR "script/${name} reaches an element by a name that is not written out, which the build cannot check")
        endif()
        string(REGEX MATCHALL "\\$\\(\"[^\"]+\"\\)" reached "${part}")
        list(TRANSFORM reached REPLACE "^\\$\\(\"(.+)\"\\)$" "\\1")
        foreach(id IN LISTS reached)
            if(NOT id IN_LIST owned)
                message(FATAL_ERROR "script/${name} reaches #${id}, which it does not own")
            endif()
        endforeach()
    endforeach()
    file(READ ${dir}/page.js frame)
    if(frame MATCHES "\\$\\(\"([^\"]+)\"\\)")
        message(FATAL_ERROR "page.js reaches #${CMAKE_MATCH_1}, which a part should own")
    endif()
    foreach(id IN LISTS page_ids)
        if(NOT DEFINED owner_${id})
            message(FATAL_ERROR "#${id} of page.html is owned by no part of script/")
        endif()
    endforeach()
endfunction()

# What a part may use beyond the browser's and the language's globals:
# $ and core, and what it is given. Stops the build where a part names
# what the browser keeps or knows of the player (the frame passes that in)
# or calls the function of another part (the frame makes each one).
function(check_uses dir parts)
    set(makers "")
    foreach(name IN LISTS parts)
        file(READ ${dir}/script/${name} part)
        if(part MATCHES "(^|\n)function ([A-Za-z0-9_]+)\\(")
            set(maker_${name} ${CMAKE_MATCH_2})
            list(APPEND makers ${name})
        endif()
    endforeach()
    foreach(name IN LISTS parts)
        file(READ ${dir}/script/${name} part)
        if(part MATCHES "[^A-Za-z0-9_.](localStorage|sessionStorage|indexedDB|navigator)[^A-Za-z0-9_]")
            message(FATAL_ERROR "script/${name} names ${CMAKE_MATCH_1}, which page.js should pass in")
        endif()
        foreach(other IN LISTS makers)
            if(NOT other STREQUAL name AND part MATCHES "[^A-Za-z0-9_.]${maker_${other}}\\(")
                message(FATAL_ERROR "script/${name} calls ${maker_${other}} of script/${other}, which page.js should pass in")
            endif()
        endforeach()
    endforeach()
endfunction()

# The script: frame (page.js) with each of its @PART name@ lines replaced
# by the part script/name, where the line stands. Stops the build where a
# part is missing, used twice, or left out (a file in script/ that the
# frame does not name), where an element's owner is not one part (above),
# and at a template literal, whose lines the stripping below would change.
function(page_script dir out)
    get_filename_component(dir ${dir} ABSOLUTE)
    file(READ ${dir}/page.js script)
    string(REGEX MATCHALL "@PART [A-Za-z0-9_.-]+@" wanted "${script}")
    file(GLOB files RELATIVE ${dir}/script ${dir}/script/*.js)
    set(used "")
    foreach(found IN LISTS wanted)
        string(REGEX REPLACE "@PART (.+)@" "\\1" name "${found}")
        if(name IN_LIST used)
            message(FATAL_ERROR "page.js names the part ${name} twice")
        endif()
        if(NOT name IN_LIST files)
            message(FATAL_ERROR "page.js names the part ${name}, which script/ lacks")
        endif()
        list(APPEND used ${name})
        file(READ ${dir}/script/${name} part)
        string(REPLACE "${found}" "${part}" script "${script}")
    endforeach()
    set(unused ${files})
    if(used)
        list(REMOVE_ITEM unused ${used})
    endif()
    if(unused)
        list(JOIN unused ", " unused)
        message(FATAL_ERROR "script/ holds parts that page.js does not name: ${unused}")
    endif()
    check_owners(${dir} "${used}")
    check_uses(${dir} "${used}")
    string(FIND "${script}" "`" backtick)
    if(NOT backtick EQUAL -1)
        message(FATAL_ERROR "the page's script holds a template literal, whose lines the page's build would change")
    endif()
    # Without comment lines, indentation and blank lines, which the script
    # does not need: a third of its size.
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" script "${script}")
    string(REGEX REPLACE "\n[ \t]+" "\n" script "${script}")
    string(REGEX REPLACE "\n\n+" "\n" script "${script}")
    # A comment after code, on a line with no quote or slash before it.
    string(REGEX REPLACE "\n([^\n\"'/]*[^ \n\"'/]) +// [^\n]*" "\n\\1" script "${script}")
    # No line break after ; { , ( [ && || ? or :, nor before } ) ] . && ||
    # ? or :, where the line before holds no slash (no comment, no regular
    # expression): a break there ends no statement, and joins no two tokens
    # into one. Each pass joins every other line.
    set(before "")
    while(NOT before STREQUAL script)
        set(before "${script}")
        string(REGEX REPLACE "\n([^\n/]*([;{,([?:]|&&|\\|\\|))\n" "\n\\1" script "${script}")
        string(REGEX REPLACE "\n([^\n/]*)\n([])}.?:]|&&|\\|\\|)" "\n\\1\\2" script "${script}")
    endwhile()
    set(${out} "${script}" PARENT_SCOPE)
endfunction()

# The style of file without its comments and indentation.
function(page_style file out)
    file(READ ${file} style)
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/\n?" "" style "${style}")
    string(REGEX REPLACE "\n[ \t]+" "\n" style "${style}")
    # No line break after a declaration, a rule or an opening brace, where
    # it is only a space.
    string(REGEX REPLACE "([;{}])\n" "\\1" style "${style}")
    set(${out} "${style}" PARENT_SCOPE)
endfunction()
