# Checks that each folder of the core includes only the folders below it, so shared pieces
# live where every user can reach them without one layer reaching up or sideways into another.
# Run as: cmake -DCORE=<src/core> -P check_layers.cmake
#
#   json      JSON value helpers               (nothing of the core)
#   platform  seams to the machine             json
#   db        the store's database             platform json
#   api       the server's API                 platform json
#   shell     address, session, sign-in        platform json api db
#   printing  printers and devices             platform json db api
#   sync      synchronisation                  platform json db api shell
#   selling   the selling screen's rules       everything above
#   support   till check, repair, bundle       everything above
cmake_minimum_required(VERSION 3.25)

set(allowed_json "")
set(allowed_platform json)
set(allowed_db platform json)
set(allowed_api platform json)
set(allowed_shell platform json api db)
set(allowed_printing platform json db api)
set(allowed_sync platform json db api shell)
set(allowed_selling platform json db api shell sync printing)
set(allowed_support platform json db api shell sync printing selling)
set(layers json platform db api shell printing sync selling support)

set(failures "")
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE files "${CORE}/${layer}/*.h" "${CORE}/${layer}/*.cpp")
    foreach(f IN LISTS files)
        file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([a-z_]+)/" _ "${line}")
            set(target "${CMAKE_MATCH_1}")
            if(target STREQUAL layer OR NOT target IN_LIST layers)
                continue()
            endif()
            if(NOT target IN_LIST allowed_${layer})
                file(RELATIVE_PATH rel "${CORE}" "${f}")
                list(APPEND failures "${rel}: ${layer}/ must not include ${target}/ (${line})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Layering broken:\n${text}")
endif()
message(STATUS "Core layering holds")
