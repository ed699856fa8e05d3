# Fails when README.md or docs/ARCHITECTURE.md names a file or folder of the
# project that is not there: a map that points at renamed files misleads
# more than none. Paths count from the project root (src/..., tools/...,
# scripts/...) or, in backticks, from src/ (`model/Tree.h`).
#   cmake -DSOURCE_DIR=<project root> -P CheckDocPaths.cmake
set(roots "src|tools|tests|bench|scripts|packaging|cmake|docs")
set(layers "model|scan|platform|exchange|commands|views|cleanup|dialogs|app")
set(path_chars "[A-Za-z0-9_./-]*[A-Za-z0-9_]")

set(failures "")
foreach(doc README.md docs/ARCHITECTURE.md)
    file(READ ${SOURCE_DIR}/${doc} text)
    # The character before a path keeps build outputs (build/src/app/...) and
    # URLs out.
    string(REGEX MATCHALL "(^|[ `(\n])(${roots})/${path_chars}" from_root "${text}")
    string(REGEX MATCHALL "`(${layers})/${path_chars}/?`" from_src "${text}")
    set(paths "")
    foreach(match ${from_root})
        string(REGEX REPLACE "^[ `(\n]" "" path "${match}")
        list(APPEND paths ${path})
    endforeach()
    foreach(match ${from_src})
        string(REGEX REPLACE "^`(.*)`$" "src/\\1" path "${match}")
        list(APPEND paths ${path})
    endforeach()
    list(REMOVE_DUPLICATES paths)
    foreach(path ${paths})
        if(NOT EXISTS ${SOURCE_DIR}/${path})
            string(APPEND failures "  ${doc}: ${path}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "The docs name paths that are not there:\n${failures}")
endif()
