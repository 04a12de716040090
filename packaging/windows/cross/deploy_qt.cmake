# Run at install time (cmake --install) for a Windows build made on Debian: lays Qt's plug-ins
# out next to the till as windeployqt does (its libraries come with the runtime dependencies).
# KIVORA_QT_PLUGINS names the SDK's plug-in folder.
set(_plugins
    platforms/qwindows.dll
    platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll
    tls/qschannelbackend.dll
    tls/qcertonlybackend.dll
    networkinformation/qnetworklistmanager.dll
    imageformats/qgif.dll
    imageformats/qico.dll
    imageformats/qjpeg.dll)
foreach(_p IN LISTS _plugins)
    if(EXISTS "${KIVORA_QT_PLUGINS}/${_p}")
        get_filename_component(_dir "${_p}" DIRECTORY)
        file(INSTALL "${KIVORA_QT_PLUGINS}/${_p}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${_dir}")
    endif()
endforeach()
# Qt finds the plug-ins beside the program without a qt.conf; one is written anyway so a
# Qt installed elsewhere on the till is never consulted.
file(WRITE "${CMAKE_INSTALL_PREFIX}/qt.conf" "[Paths]\nPrefix = .\nPlugins = .\n")
