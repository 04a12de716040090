# Checks the screens' folders lean one way only: the shared pieces of src/gui/shell serve every
# screen, the set-up and printing screens stand on their own, and the selling screen composes
# them. No screen reaches into the database: widgets go through the core's objects.
# Run as: cmake -DGUI=<src/gui> -DCORE=<src/core> -P check_gui_layers.cmake
#
#   shell     shared widgets, prompts, palettes   (no screen folder)
#   setup     lookup and set-up screens           shell
#   printing  printer and device screens          shell
#   selling   the selling screen                  shell setup printing
cmake_minimum_required(VERSION 3.25)

set(allowed_shell "")
set(allowed_setup shell)
set(allowed_printing shell)
set(allowed_selling shell setup printing)
set(folders shell setup printing selling)

set(failures "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files "${GUI}/${folder}/*.h" "${GUI}/${folder}/*.cpp")
    foreach(f IN LISTS files)
        file(RELATIVE_PATH rel "${GUI}" "${f}")
        file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
            set(path "${CMAKE_MATCH_1}")
            # A name without a folder is a neighbour in the same folder.
            if(NOT path MATCHES "/")
                continue()
            endif()
            string(REGEX MATCH "^([a-z_]+)/" _ "${path}")
            set(target "${CMAKE_MATCH_1}")
            # "selling/x.h" may name the core's selling folder as well as the screen's: only a
            # file that exists under src/gui is a screen folder.
            if(EXISTS "${GUI}/${path}" AND NOT target STREQUAL folder)
                if(NOT target IN_LIST allowed_${folder})
                    list(APPEND failures "${rel}: ${folder}/ must not include ${target}/ (${line})")
                endif()
            elseif(target STREQUAL "db" AND EXISTS "${CORE}/${path}")
                list(APPEND failures "${rel}: screens must not include the database (${line})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Screen folders lean the wrong way:\n${text}")
endif()
message(STATUS "Screen layering holds")
