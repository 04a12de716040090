# kivora_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# Builds a Qt Test executable and registers it with CTest. The test's main (KIVORA_TEST_MAIN)
# gives every run its own throw-away HOME and XDG folders, so no test can read or change the
# real user's settings, keyring or data folder; here we only pin the platform plug-in (twice:
# Wine passes no QT_* variable on to a Windows program, the test's main restores it from
# KIVORA_QT_*).
function(kivora_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test kivora_test_support ${T_LIBS}
        kivora_warnings)
    if(WIN32 AND NOT "app" IN_LIST T_LIBS)
        target_link_libraries(${T_NAME} PRIVATE kivora_core)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIVORA_QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;QTEST_DISABLE_STACK_DUMP=1;QTEST_DISABLE_CORE_DUMP=1"
        LABELS "${T_LABELS}")
endfunction()

# kivora_add_memcheck(NAME test) runs an already added test once more under valgrind: the
# database layer hands work between threads and coroutines, where a lifetime slip shows up
# only as a use-after-free.
function(kivora_add_memcheck test)
    find_program(VALGRIND valgrind)
    if(NOT VALGRIND OR CMAKE_CROSSCOMPILING) # valgrind runs programs of this machine only
        return()
    endif()
    add_test(NAME ${test}_memcheck
        COMMAND ${VALGRIND} -q --error-exitcode=9 --leak-check=no $<TARGET_FILE:${test}>)
    set_tests_properties(${test}_memcheck PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;QTEST_DISABLE_STACK_DUMP=1"
        LABELS memcheck)
endfunction()
