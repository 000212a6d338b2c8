# Cross-building the Linux tool with one of Debian's cross compilers, for
# the toolchain files that set TOVRA_ARCH, the Debian architecture; the
# programs built run here under qemu's user-mode emulation. The target's
# facts come from scripts/arm-targets, where they are stated once.
set(tovra_arm_targets ${CMAKE_CURRENT_LIST_DIR}/../scripts/arm-targets)

# tovra_arm_fact(NAME VAR): VAR is scripts/arm-targets' NAME of TOVRA_ARCH.
function(tovra_arm_fact name var)
    file(STRINGS ${tovra_arm_targets} line REGEX "^declare -A ${name}=\\(")
    if(NOT line MATCHES "\\[${TOVRA_ARCH}\\]=(\"[^\"]*\"|[^] )]+)")
        message(FATAL_ERROR "scripts/arm-targets gives no ${name} for ${TOVRA_ARCH}")
    endif()
    string(REPLACE "\"" "" value "${CMAKE_MATCH_1}")
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

tovra_arm_fact(triplet TOVRA_TRIPLET)
tovra_arm_fact(processor CMAKE_SYSTEM_PROCESSOR)
tovra_arm_fact(qemu TOVRA_QEMU_NAME)
tovra_arm_fact(qemu_cpus TOVRA_QEMU_CPUS)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TOVRA_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator's full path, so that CTest and the tests that start the tool
# themselves run it without a binfmt_misc registration.
find_program(TOVRA_QEMU ${TOVRA_QEMU_NAME})
if(TOVRA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRA_QEMU} -L /usr/${TOVRA_TRIPLET})
else()
    message(WARNING "${TOVRA_QEMU_NAME} not found (Debian: qemu-user-static): the tests cannot run")
endif()

# CMakePresets.json can read no file: its configure preset named after
# this architecture must use this toolchain file, and the QEMU_CPU of each
# of its test presets must be a processor scripts/arm-targets tries this
# target on. Checked once, at the first configure.
set(tovra_presets ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json)
if(EXISTS ${tovra_presets} AND NOT CMAKE_SOURCE_DIR MATCHES "/CMakeFiles/")
    file(READ ${tovra_presets} presets)
    string(JSON count LENGTH "${presets}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${presets}" configurePresets ${i} name)
        if(name STREQUAL TOVRA_ARCH)
            string(JSON toolchain GET "${presets}" configurePresets ${i} toolchainFile)
            if(NOT toolchain STREQUAL "\${sourceDir}/cmake/${TOVRA_TRIPLET}.cmake")
                message(FATAL_ERROR "CMakePresets.json: the ${name} preset's toolchainFile is ${toolchain}, scripts/arm-targets' triplet for ${name} is ${TOVRA_TRIPLET}")
            endif()
        endif()
    endforeach()
    string(JSON count LENGTH "${presets}" testPresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON configure ERROR_VARIABLE none GET "${presets}" testPresets ${i} configurePreset)
        string(JSON cpu ERROR_VARIABLE no_cpu GET "${presets}" testPresets ${i} environment QEMU_CPU)
        if(configure STREQUAL TOVRA_ARCH AND NOT no_cpu)
            string(JSON name GET "${presets}" testPresets ${i} name)
            string(REPLACE " " ";" cpus "${TOVRA_QEMU_CPUS}")
            if(NOT cpu IN_LIST cpus)
                message(FATAL_ERROR "CMakePresets.json: the ${name} test preset's QEMU_CPU is ${cpu}, not one of scripts/arm-targets' qemu_cpus for ${TOVRA_ARCH} (${TOVRA_QEMU_CPUS})")
            endif()
        endif()
    endforeach()
endif()
