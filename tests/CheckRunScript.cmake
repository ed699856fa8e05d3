# Fails when the README runs a program from build/ that scripts/run.sh does
# not build: a newcomer follows the README right after run.sh.
#   cmake -DSOURCE_DIR=<project root> -P CheckRunScript.cmake
file(READ ${SOURCE_DIR}/scripts/run.sh run_script)
string(REGEX MATCH "\nbash scripts/setup.sh[^\n]*" setup_line "${run_script}")
if(NOT setup_line)
    message(FATAL_ERROR "scripts/run.sh does not build through scripts/setup.sh")
endif()
string(REPLACE " " ";" built "${setup_line}")

file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "build/[a-z/]*/spacewarden[a-z-]*" programs "${readme}")
list(REMOVE_DUPLICATES programs)
set(failures "")
foreach(program ${programs})
    get_filename_component(target ${program} NAME)
    list(FIND built ${target} at)
    if(at EQUAL -1)
        string(APPEND failures "  the README runs ${program}; run.sh does not build ${target}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "scripts/run.sh builds less than the README uses:\n${failures}")
endif()
