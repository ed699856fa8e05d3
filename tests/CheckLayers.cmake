# Fails when a source file includes a header of a higher layer. The layers,
# bottom to top: model, platform, scan, views (its Qt-free part: cell texts,
# row walks, formatting), commands, views (controls), dialogs, app; exchange
# (scans in files) sits on model, platform and scan (its file jobs are
# background jobs), below app; cleanup (removing what was scanned) sits on
# model, platform, scan and the Qt-free views, below dialogs and app; tools
# sit beside app.
# Version.h (generated) may be included from anywhere.
#
# Each folder lists the project folders it may include from. That the
# Qt-free part of views stays free of Qt is checked by the compiler: the
# core library has no Qt on its include path.
#   cmake -DSOURCE_DIR=<project root> -P CheckLayers.cmake
set(allowed_model model)
set(allowed_platform model platform)
set(allowed_scan model platform scan)
set(allowed_exchange model platform scan exchange)
set(allowed_commands commands)
set(allowed_views model platform scan commands views)
set(allowed_cleanup model platform scan views cleanup)
set(allowed_dialogs model platform scan commands views cleanup dialogs)
set(allowed_app model platform scan exchange commands views cleanup dialogs app)
set(allowed_tools model platform scan views exchange tools)
set(project_folders model platform scan exchange commands views cleanup dialogs app tools)

set(failures "")
foreach(layer model platform scan exchange commands views cleanup dialogs app tools)
    if(layer STREQUAL "tools")
        set(folder ${SOURCE_DIR}/tools)
    else()
        set(folder ${SOURCE_DIR}/src/${layer})
    endif()
    file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
            string(REGEX MATCH "^([^/]+)/" prefix "${header}")
            if(NOT prefix)
                continue() # Version.h and the tool's own headers
            endif()
            string(REGEX REPLACE "/$" "" target_layer "${prefix}")
            list(FIND project_folders ${target_layer} known)
            if(known EQUAL -1)
                continue()
            endif()
            list(FIND allowed_${layer} ${target_layer} allowed)
            if(allowed EQUAL -1)
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
                string(APPEND failures "  ${shown}: ${header} (${layer} may not include ${target_layer})\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "A lower layer includes a higher one:\n${failures}")
endif()
