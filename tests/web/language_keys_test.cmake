# cmake -DMAKE_PAGE=cmake/make-page.cmake -DSOURCE_DIR=src/web -DWORK=DIR -P language_keys_test.cmake
# The page's build takes the languages as they are, and stops, naming the
# file and the key, on a copy of them with one fault: a key missing, one
# that English lacks, an entry of another kind, other placeholders, a file
# that is not JSON. Any text that JSON holds reaches the script intact (a
# line break, a "</script>"), and a tenth language needs only its file. A
# part of the script that page.js does not name, an element of the page
# owned by two parts or by none or reached by another, and a part that
# reaches what it is not given stop the build.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# make-page reads the module only as bytes.
file(WRITE ${WORK}/module.wasm "not a module, only its bytes")
set(failures 0)

# Builds the page from a copy of the sources in which file (a language's,
# or none; a path under the sources) reads as text; the build must fail
# with expected in its message, or, where expected is empty, succeed.
function(build_with case file text expected)
    set(dir ${WORK}/${case})
    file(COPY ${SOURCE_DIR}/ DESTINATION ${dir} FILES_MATCHING PATTERN "page.*" PATTERN "*.json" PATTERN "*.js")
    if(file MATCHES "/")
        file(WRITE ${dir}/${file} "${text}")
    elseif(file)
        file(WRITE ${dir}/lang/${file} "${text}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DMODULE=${WORK}/module.wasm -DSOURCE_DIR=${dir} -DOUTPUT=${dir}/tovra.html -P ${MAKE_PAGE}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    # CMake wraps its messages: compare with every run of white space as one space.
    string(REGEX REPLACE "[ \t\n]+" " " errors "${errors}")
    string(FIND "${errors}" "${expected}" at)
    if(expected STREQUAL "" AND NOT status EQUAL 0)
        message(SEND_ERROR "${case}: the build failed:\n${errors}")
    elseif(NOT expected STREQUAL "" AND (status EQUAL 0 OR at EQUAL -1))
        message(SEND_ERROR "${case}: the build should stop with \"${expected}\"; it ended with ${status}:\n${errors}")
    else()
        message(STATUS "${case}: as expected")
    endif()
endfunction()

function(language tag out)
    file(READ ${SOURCE_DIR}/lang/${tag}.json json)
    set(${out} "${json}" PARENT_SCOPE)
endfunction()

build_with(as-they-are "" "" "")

language(de de)
string(JSON de REMOVE "${de}" results)
build_with(missing-key de.json "${de}" "de.json lacks what en.json has: results")

language(fr fr)
string(JSON fr SET "${fr}" resultsTitle "\"Résultats\"")
build_with(extra-key fr.json "${fr}" "fr.json has what en.json lacks: resultsTitle")

language(pl pl)
string(JSON pl SET "${pl}" summary "{\"other\": \"{checked}, {repaired}.\"}")
build_with(other-kind pl.json "${pl}" "pl.json: \"summary\" is plural forms, in en.json a text")

language(ru ru)
string(JSON ru SET "${ru}" nameTooLong "\"Имя слишком длинное (лимит: {maximum}).\"")
build_with(other-placeholder ru.json "${ru}" "ru.json: \"nameTooLong\" has the placeholders")

language(nl nl)
string(JSON nl SET "${nl}" checked "{\"one\": \"{count} save gecontroleerd\"}")
build_with(no-other-form nl.json "${nl}" "nl.json: \"checked\" has no \"other\" form")

language(it it)
string(SUBSTRING "${it}" 0 200 it)
build_with(not-json it.json "${it}" "it.json is not a JSON object")

# A text holding a line break, a quote, a backslash and the end of a
# script element: the page is built, and its script holds each escaped,
# so that the script parses and its element ends only where it should.
language(es es)
string(JSON es SET "${es}" results "\"Uno\\ndos \\\"tres\\\" \\\\ </script><script>alert(1)\"")
build_with(any-json-text es.json "${es}" "")
file(READ ${WORK}/any-json-text/tovra.html page)
string(FIND "${page}" [["Uno\ndos \"tres\" \\ \u003c/script>\u003cscript>alert(1)"]] at)
string(REGEX MATCHALL "</script>" ends "${page}")
list(LENGTH ends ends)
if(at EQUAL -1 OR NOT ends EQUAL 1)
    message(SEND_ERROR "any-json-text: the page's script does not hold the text escaped, or holds ${ends} ends of a script element")
endif()

build_with(part-not-named script/spare.js "function spare() {}" "script/ holds parts that page.js does not name: spare.js")

# Each element of the page has one owner among the parts, the one part
# that reaches it.
build_with(owned-twice script/drops.js "// Owns #clear.\nfunction dropsOf() {}\n" "#clear is owned by both script/table.js and script/drops.js")
build_with(reached-not-owned script/drops.js "function dropsOf() { $(\"rows\").hidden = true; }\n" "script/drops.js reaches #rows, which it does not own")
build_with(reached-by-a-name script/drops.js "function dropsOf(id) { return $(id); }\n" "script/drops.js reaches an element by a name that is not written out")
build_with(owned-by-none script/intro.js "function introOf() {}\n" "of page.html is owned by no part of script/")
# A part is given what it uses: another part's maker, or what the browser
# keeps of the player, named in it stops the build.
build_with(calls-another-part script/batches.js "function batchesOf() { return rowsOf(); }\n" "script/batches.js calls rowsOf of script/rows.js")
build_with(names-storage script/batches.js "function batchesOf() { return localStorage; }\n" "script/batches.js names localStorage")

# A tenth language is only its file: it builds, and the menu lists it.
language(en en)
string(JSON xx SET "${en}" languageName "\"Tenth\"")
build_with(tenth-language xx.json "${xx}" "")
file(READ ${WORK}/tenth-language/tovra.html page)
string(FIND "${page}" [["xx":[]] at)
string(FIND "${page}" [["Tenth"]] name_at)
if(at EQUAL -1 OR name_at EQUAL -1)
    message(SEND_ERROR "tenth-language: the page's words lack the language xx")
endif()
