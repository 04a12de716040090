# Run at install time (cmake --install) for a Windows build made on Debian: lays out next to
# the till what windeployqt would: Qt's plug-ins, then every library that the programs, their
# libraries and the plug-ins name in their import tables and that one of KIVORA_DLL_DIRS holds
# (Qt, SQLite, simdjson, the MinGW runtime); the rest are Windows' own. Import tables name
# libraries in any case, and Windows matches them without it, so the match here ignores case.
#   KIVORA_DEPLOY_FILES  the installed programs and libraries, relative to the install folder
#   KIVORA_DLL_DIRS      where the libraries are found
#   KIVORA_OBJDUMP       MinGW's objdump, which reads the import tables
#   KIVORA_QT_PLUGINS    the SDK's Qt plug-in folder
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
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
set(_queue "")
foreach(_f IN LISTS KIVORA_DEPLOY_FILES)
    list(APPEND _queue "${CMAKE_INSTALL_PREFIX}/${_f}")
endforeach()
foreach(_p IN LISTS _plugins)
    if(EXISTS "${KIVORA_QT_PLUGINS}/${_p}")
        get_filename_component(_dir "${_p}" DIRECTORY)
        file(INSTALL "${KIVORA_QT_PLUGINS}/${_p}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${_dir}")
        list(APPEND _queue "${CMAKE_INSTALL_PREFIX}/${_p}")
    endif()
endforeach()

set(_known "")
foreach(_d IN LISTS KIVORA_DLL_DIRS)
    file(GLOB _dlls "${_d}/*.dll")
    foreach(_dll IN LISTS _dlls)
        get_filename_component(_name "${_dll}" NAME)
        string(TOLOWER "${_name}" _lower)
        if(NOT DEFINED _where_${_lower})
            set(_where_${_lower} "${_dll}")
        endif()
    endforeach()
endforeach()

set(_done "")
while(_queue)
    list(POP_FRONT _queue _file)
    execute_process(COMMAND "${KIVORA_OBJDUMP}" -p "${_file}" OUTPUT_VARIABLE _dump
        RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "deploy: cannot read the import table of ${_file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" _names "${_dump}")
    foreach(_entry IN LISTS _names)
        string(REGEX REPLACE "^DLL Name: " "" _name "${_entry}")
        string(STRIP "${_name}" _name)
        string(TOLOWER "${_name}" _lower)
        if(_lower IN_LIST _done OR NOT DEFINED _where_${_lower})
            continue()
        endif()
        list(APPEND _done "${_lower}")
        file(INSTALL "${_where_${_lower}}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
        get_filename_component(_base "${_where_${_lower}}" NAME)
        list(APPEND _queue "${CMAKE_INSTALL_PREFIX}/${_base}")
    endforeach()
endwhile()

# Qt finds the plug-ins beside the program; the qt.conf says so, so that a Qt installed
# elsewhere on the till is never consulted.
file(WRITE "${CMAKE_INSTALL_PREFIX}/qt.conf" "[Paths]\nPrefix = .\nPlugins = .\n")
