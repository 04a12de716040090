# Windows install layout: each component in one folder, as Inno Setup takes it (kivora.iss).
#   till      kivora_client.exe, app.dll, the Visual C++ runtime, Qt (deployed by windeployqt,
#             plug-ins included) and the other libraries from vcpkg
#   training  kivora-sandbox.exe and kivora-printer.exe with what they load
# build.ps1 installs the till alone into the folder the installer is made from.

# The version resource and the icon (resource 101) go into the program.
target_sources(kivora_client PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/kivora_client.rc")

if(TARGET Qt6::windeployqt)
    set(KIVORA_WINDEPLOYQT "$<TARGET_FILE:Qt6::windeployqt>")
elseif(CMAKE_CROSSCOMPILING)
    # Built on Debian (cross/): no windeployqt there; cross/deploy.cmake lays the libraries
    # and the plug-ins out as it would.
    set(KIVORA_WINDEPLOYQT "")
else()
    find_program(KIVORA_WINDEPLOYQT windeployqt REQUIRED
        HINTS "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/tools/Qt6/bin")
endif()
if(NOT KIVORA_WINDOWS_DLL_DIRS)
    set(KIVORA_WINDOWS_DLL_DIRS "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
endif()

# The programs of a component, the libraries their import tables name (found in vcpkg's
# folder; the system's own stay out), then windeployqt for the Qt plug-ins that no import
# table names (platform, styles, image formats, TLS, the sandbox's SQL driver).
function(kivora_install_windows component)
    cmake_parse_arguments(K "" "" "TARGETS;FILES" ${ARGN})
    if(NOT KIVORA_WINDEPLOYQT)
        install(TARGETS ${K_TARGETS}
            RUNTIME DESTINATION . COMPONENT ${component}
            LIBRARY DESTINATION . COMPONENT ${component}
            ARCHIVE DESTINATION lib COMPONENT development)
        install(CODE "
            set(KIVORA_DEPLOY_FILES \"${K_FILES}\")
            set(KIVORA_DLL_DIRS \"${KIVORA_WINDOWS_DLL_DIRS}\")
            set(KIVORA_OBJDUMP \"${CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND}\")
            set(KIVORA_QT_PLUGINS \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}\")
            cmake_policy(SET CMP0011 NEW)
            include(\"${CMAKE_CURRENT_SOURCE_DIR}/windows/cross/deploy.cmake\")
        " COMPONENT ${component})
        return()
    endif()
    install(TARGETS ${K_TARGETS}
        RUNTIME_DEPENDENCY_SET kivora_${component}_runtime
        RUNTIME DESTINATION . COMPONENT ${component}
        LIBRARY DESTINATION . COMPONENT ${component}
        ARCHIVE DESTINATION lib COMPONENT development)
    install(RUNTIME_DEPENDENCY_SET kivora_${component}_runtime
        DESTINATION . COMPONENT ${component}
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]" "[/\\\\][Ww]indows[/\\\\]"
        DIRECTORIES ${KIVORA_WINDOWS_DLL_DIRS})
    set(_files "")
    foreach(_f IN LISTS K_FILES)
        string(APPEND _files " \"\${CMAKE_INSTALL_PREFIX}/${_f}\"")
    endforeach()
    install(CODE "
        execute_process(COMMAND \"${KIVORA_WINDEPLOYQT}\" --release --no-translations
                --no-compiler-runtime --no-system-d3d-compiler --no-opengl-sw
                --dir \"\${CMAKE_INSTALL_PREFIX}\" ${_files}
            RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
            message(FATAL_ERROR \"windeployqt failed (\${_rc})\")
        endif()
    " COMPONENT ${component})
endfunction()

kivora_install_windows(till TARGETS kivora_client app FILES kivora_client.exe app.dll)
if(KIVORA_BUILD_TRAINING)
    kivora_install_windows(training TARGETS kivora-sandbox kivora-printer
        FILES kivora-sandbox.exe kivora-printer.exe)
endif()

# The Visual C++ runtime next to the till (no separate redistributable to run). A MinGW
# build's runtime (libstdc++, libgcc, winpthread) is found with the other libraries above.
if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_COMPONENT till)
    set(CMAKE_INSTALL_UCRT_LIBRARIES OFF)
    include(InstallRequiredSystemLibraries)
endif()

# The installer, from the till's install folder: `cmake --build --preset windows --target
# installer` after `cmake --install build/windows --component till`.
set(_pf86 "ProgramFiles(x86)")
find_program(KIVORA_ISCC iscc HINTS "$ENV{${_pf86}}/Inno Setup 6" "$ENV{ProgramFiles}/Inno Setup 6")
if(KIVORA_ISCC)
    file(TO_NATIVE_PATH "${CMAKE_INSTALL_PREFIX}" _iss_source)
    file(TO_NATIVE_PATH "${CMAKE_BINARY_DIR}/installer" _iss_output)
    file(TO_NATIVE_PATH "${CMAKE_CURRENT_SOURCE_DIR}/windows/kivora.iss" _iss)
    add_custom_target(installer
        COMMAND "${KIVORA_ISCC}" /Q "/DAppVersion=${KIVORA_VERSION}"
            "/DAppFileVersion=${PROJECT_VERSION}" "/DAppVersionFull=${KIVORA_VERSION_FULL}"
            "/DSourceDir=${_iss_source}" "/DOutputDir=${_iss_output}" "${_iss}"
        COMMENT "Inno Setup: installer/POS-4712-Setup-${KIVORA_VERSION}.exe"
        VERBATIM)
else()
    add_custom_target(installer
        COMMAND ${CMAKE_COMMAND} -E echo "Inno Setup 6 (iscc.exe) was not found: install it and configure again"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
