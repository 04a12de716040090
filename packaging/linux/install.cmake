# Linux install layout and the two Debian packages:
#   kivora           the till: /usr/bin/kivora_client, its application module in a private
#                    library folder, the desktop entry and icon
#   kivora-training  the sandbox management server and the virtual receipt printer, for
#                    training rooms and demonstrations

# The application module is the till's own library, not one for other programs: it goes into
# a private folder, found through a run path relative to the program, so an unpacked tree
# (dpkg-deb -x, a copied folder) runs as it is. The multiarch folder keeps it out of the
# dynamic linker's cache, which has no business knowing it.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(KIVORA_PRIVATE_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/kivora")
else()
    set(KIVORA_PRIVATE_LIBDIR "lib/kivora")
endif()
file(RELATIVE_PATH _bin_to_libs "/${CMAKE_INSTALL_BINDIR}" "/${KIVORA_PRIVATE_LIBDIR}")
set_target_properties(kivora_client PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_libs}")

install(TARGETS kivora_client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT till)
install(TARGETS app LIBRARY DESTINATION ${KIVORA_PRIVATE_LIBDIR} COMPONENT till
    NAMELINK_SKIP)
install(FILES linux/kivora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT till)
install(FILES linux/kivora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    COMPONENT till)
install(TARGETS kivora-sandbox kivora-printer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT training)

# What Debian asks of every package: a copyright file, a compressed changelog and manual pages.
string(TIMESTAMP KIVORA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(KIVORA_PACKAGE_CONTACT "kivora developers <dev@kivora.app>" CACHE STRING
    "Maintainer named in the Debian packages")
configure_file(linux/changelog.in "${CMAKE_CURRENT_BINARY_DIR}/changelog" @ONLY)
set(_gz_outputs "")
function(kivora_gzip source output)
    add_custom_command(OUTPUT "${output}"
        COMMAND gzip -9 -n -c "${source}" > "${output}"
        DEPENDS "${source}" VERBATIM)
    set(_gz_outputs ${_gz_outputs} "${output}" PARENT_SCOPE)
endfunction()
kivora_gzip("${CMAKE_CURRENT_BINARY_DIR}/changelog" "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
foreach(_page kivora_client kivora-sandbox kivora-printer)
    kivora_gzip("${CMAKE_CURRENT_SOURCE_DIR}/linux/${_page}.1"
        "${CMAKE_CURRENT_BINARY_DIR}/${_page}.1.gz")
endforeach()
add_custom_target(kivora_package_docs ALL DEPENDS ${_gz_outputs})

foreach(_component till training)
    if(_component STREQUAL "till")
        set(_package kivora)
    else()
        set(_package kivora-training)
    endif()
    install(FILES linux/copyright "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
endforeach()
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kivora_client.1.gz"
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT till)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kivora-sandbox.1.gz"
    "${CMAKE_CURRENT_BINARY_DIR}/kivora-printer.1.gz"
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT training)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivora)
set(CPACK_PACKAGE_VENDOR kivora)
set(CPACK_PACKAGE_VERSION "${KIVORA_VERSION_FULL}")
set(CPACK_PACKAGE_CONTACT "${KIVORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL till training)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TILL_PACKAGE_NAME kivora)
set(CPACK_DEBIAN_TRAINING_PACKAGE_NAME kivora-training)
# Loaded at run time, so not found by dpkg-shlibdeps: the desktop's platform plug-ins for the
# till, Qt's SQLite driver for the sandbox's own database.
set(CPACK_DEBIAN_TILL_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_TILL_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-noto-color-emoji")
set(CPACK_DEBIAN_TRAINING_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_COMPONENT_TILL_DESCRIPTION
    "restaurant point-of-sale till\nTakes orders table by table, sends tickets to the kitchen and bar printers,\nprints bills and takes cash in US dollars or Cambodian riel. Sells offline:\nthe catalogue is a local SQLite copy and paid invoices are uploaded to the\nchain's management server through a retrying queue.")
set(CPACK_COMPONENT_TRAINING_DESCRIPTION
    "training tools for the kivora till\nkivora-sandbox stands in for the chain's management server with a demo\nchain; kivora-printer listens like a network ESC/POS receipt printer and\nrenders each job as text and as a picture. For training rooms and\ndemonstrations without real printers or a live server.")
include(CPack)
