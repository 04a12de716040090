# Windows install layout: everything in one folder, as Inno Setup takes it (kivora.iss):
#   kivora_client.exe, app.dll, the libraries they load (Qt through windeployqt, the rest from
#   vcpkg), kivora-sandbox.exe and kivora-printer.exe for training rooms.

# The version resource and the icon (resource 101) go into the program.
target_sources(kivora_client PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/kivora_client.rc")

set(_programs kivora_client kivora-sandbox kivora-printer)
install(TARGETS ${_programs} app
    RUNTIME_DEPENDENCY_SET kivora_runtime
    RUNTIME DESTINATION . COMPONENT till
    LIBRARY DESTINATION . COMPONENT till)
# The non-Qt libraries (QCoro, QtKeychain, SQLite, qrencode, zint) from vcpkg's folder; the
# system's own libraries stay out.
install(RUNTIME_DEPENDENCY_SET kivora_runtime
    DESTINATION . COMPONENT till
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]" "[/\\\\][Ww]indows[/\\\\]"
    DIRECTORIES "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")

# windeployqt adds the Qt plug-ins (platform, styles, image formats, TLS, the SQL driver of
# the sandbox) that no import table names.
if(TARGET Qt6::windeployqt)
    set(KIVORA_WINDEPLOYQT "$<TARGET_FILE:Qt6::windeployqt>")
else()
    find_program(KIVORA_WINDEPLOYQT windeployqt REQUIRED
        HINTS "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/tools/Qt6/bin")
endif()
install(CODE "
    set(_dir \"\${CMAKE_INSTALL_PREFIX}\")
    execute_process(COMMAND \"${KIVORA_WINDEPLOYQT}\" --release --no-translations
            --no-compiler-runtime --no-system-d3d-compiler --no-opengl-sw --dir \"\${_dir}\"
            \"\${_dir}/kivora_client.exe\" \"\${_dir}/app.dll\" \"\${_dir}/kivora-sandbox.exe\"
            \"\${_dir}/kivora-printer.exe\"
        RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed (\${_rc})\")
    endif()
" COMPONENT till)

# The Visual C++ runtime the programs need, next to them (no separate redistributable run).
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
set(CMAKE_INSTALL_SYSTEM_RUNTIME_COMPONENT till)
include(InstallRequiredSystemLibraries)

# The installer: `cmake --build --preset windows --target installer` after the install step.
set(_pf86 "ProgramFiles(x86)")
find_program(KIVORA_ISCC iscc HINTS "$ENV{${_pf86}}/Inno Setup 6" "$ENV{ProgramFiles}/Inno Setup 6")
if(KIVORA_ISCC)
    add_custom_target(installer
        COMMAND "${KIVORA_ISCC}" /Q "/DAppVersion=${KIVORA_VERSION}"
            "/DAppVersionFull=${KIVORA_VERSION_FULL}" "/DSourceDir=${CMAKE_INSTALL_PREFIX}"
            "/DOutputDir=${CMAKE_BINARY_DIR}/installer" "${CMAKE_CURRENT_SOURCE_DIR}/windows/kivora.iss"
        COMMENT "Inno Setup: POS-4712-Setup-${KIVORA_VERSION}.exe"
        VERBATIM)
endif()
