# The page's script and style, for make-page.cmake: the script joined from
# its parts, both without what neither needs.

# The script: frame (page.js) with each of its @PART name@ lines replaced
# by the part script/name, in the frame's order. Stops the build where a
# part is missing, used twice, or left out (a file in script/ that the
# frame does not name), and at a template literal, whose lines the
# stripping below would change.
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
    string(FIND "${script}" "`" backtick)
    if(NOT backtick EQUAL -1)
        message(FATAL_ERROR "the page's script holds a template literal, whose lines the page's build would change")
    endif()
    # Without comment lines, indentation and blank lines, which the script
    # does not need: a third of its size.
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" script "${script}")
    string(REGEX REPLACE "\n[ \t]+" "\n" script "${script}")
    string(REGEX REPLACE "\n\n+" "\n" script "${script}")
    set(${out} "${script}" PARENT_SCOPE)
endfunction()

# The style of file without its comments and indentation.
function(page_style file out)
    file(READ ${file} style)
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/\n?" "" style "${style}")
    string(REGEX REPLACE "\n[ \t]+" "\n" style "${style}")
    set(${out} "${style}" PARENT_SCOPE)
endfunction()
