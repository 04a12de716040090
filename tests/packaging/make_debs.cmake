# cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUT=<folder> -P make_debs.cmake
# Makes the Debian packages of the build tree afresh into OUT.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc})")
endif()
file(REMOVE_RECURSE "${OUT}/_CPack_Packages")
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 2)
    message(FATAL_ERROR "expected two packages in ${OUT}, found: ${debs}")
endif()
