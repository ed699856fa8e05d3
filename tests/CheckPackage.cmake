# Builds the Debian package of the build tree, unpacks it into a scratch
# root and checks what a user of the installed program relies on: both
# programs (the tool runs from there), the desktop entry that a file manager
# can hand a folder to, the icons, the metainfo, the manual pages and the
# completion; the metainfo passes appstreamcli and the package lintian, when
# they are installed.
#   cmake -DBUILD_DIR=<build> -DSCRATCH=<folder> -DVERSION=<x.y.z.w> -DGUI=ON|OFF
#         -P CheckPackage.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND cpack -G DEB -B ${SCRATCH}/out --config ${BUILD_DIR}/CPackConfig.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB packages ${SCRATCH}/out/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${packages}")
endif()
list(GET packages 0 package)
get_filename_component(package_name ${package} NAME)
if(NOT package_name MATCHES "^spacewarden_${VERSION}_[a-z0-9]+\\.deb$")
    message(FATAL_ERROR "the package's name does not carry the version ${VERSION}: ${package_name}")
endif()

set(root ${SCRATCH}/root)
execute_process(COMMAND dpkg-deb -x ${package} ${root} RESULT_VARIABLE status
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed:\n${output}")
endif()

set(failures "")
set(expected
    usr/bin/spacewarden-scan
    usr/share/man/man1/spacewarden-scan.1.gz
    usr/share/bash-completion/completions/spacewarden-scan
    usr/share/doc/spacewarden/copyright
    usr/share/doc/spacewarden/changelog.gz)
if(GUI)
    list(APPEND expected
        usr/bin/spacewarden
        usr/share/man/man1/spacewarden.1.gz
        usr/share/applications/spacewarden.desktop
        usr/share/metainfo/org.example.spacewarden.metainfo.xml)
    foreach(size 16 22 24 32 48 64 128 256)
        list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/spacewarden.png)
    endforeach()
endif()
foreach(path ${expected})
    if(NOT EXISTS ${root}/${path})
        string(APPEND failures "  missing: /${path}\n")
    endif()
endforeach()

execute_process(COMMAND ${root}/usr/bin/spacewarden-scan --version
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "spacewarden-scan ${VERSION}\n")
    string(APPEND failures "  the installed spacewarden-scan --version said (${status}): ${said}\n")
endif()

if(GUI)
    file(READ ${root}/usr/share/applications/spacewarden.desktop entry)
    if(NOT entry MATCHES "\nExec=spacewarden %f\n")
        string(APPEND failures "  the desktop entry cannot be given a folder (Exec=spacewarden %f)\n")
    endif()
    if(NOT entry MATCHES "\nIcon=spacewarden\n")
        string(APPEND failures "  the desktop entry does not name the icon\n")
    endif()
    # Each icon is of its size: the theme picks icons by their folder.
    foreach(size 16 256)
        file(READ ${root}/usr/share/icons/hicolor/${size}x${size}/apps/spacewarden.png header
             LIMIT 24 HEX)
        string(SUBSTRING "${header}" 32 8 width)
        math(EXPR width "0x${width}")
        if(NOT width EQUAL size)
            string(APPEND failures "  the ${size}x${size} icon is ${width} pixels wide\n")
        endif()
    endforeach()
    find_program(APPSTREAMCLI appstreamcli)
    if(APPSTREAMCLI)
        execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                ${root}/usr/share/metainfo/org.example.spacewarden.metainfo.xml
            RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
        if(NOT status EQUAL 0)
            string(APPEND failures "  appstreamcli validate:\n${said}\n")
        endif()
    endif()
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --allow-root ${package}
        RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(said MATCHES "(^|\n)E: ")
        string(APPEND failures "  lintian:\n${said}\n")
    endif()
endif()

if(failures)
    message(FATAL_ERROR "the package ${package_name} falls short:\n${failures}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
