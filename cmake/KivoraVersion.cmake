# Every form of the version, from project(VERSION a.b.c.build) in the top CMakeLists.txt.
#   KIVORA_VERSION        a.b.c        shown on the sign-in screen, compared by the update check
#   KIVORA_BUILD_NUMBER   build
#   KIVORA_VERSION_FULL   a.b.c+build  the Debian package version, the Windows ProductVersion
#   KIVORA_VERSION_COMMAS a,b,c,build  the Windows resource's numeric FILEVERSION
if(NOT DEFINED PROJECT_VERSION_TWEAK OR PROJECT_VERSION_TWEAK STREQUAL "")
    message(FATAL_ERROR "project(VERSION) needs four numbers: version a.b.c and the build number")
endif()
set(KIVORA_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(KIVORA_BUILD_NUMBER "${PROJECT_VERSION_TWEAK}")
set(KIVORA_VERSION_FULL "${KIVORA_VERSION}+${KIVORA_BUILD_NUMBER}")
string(REPLACE "." "," KIVORA_VERSION_COMMAS "${PROJECT_VERSION}")
