# Proves that the engine links alone: the program's dynamic section names libcurl but none of
# the window's graphics libraries, and its digest of a file is the one CMake computes.
#   cmake -DPROGRAM=<engine_alone> -DFILE=<any file> -P EngineAlone.cmake

execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${PROGRAM} failed (${rc})")
endif()
string(REGEX MATCHALL "\\[[^]]+\\]" needed "${dynamic}")
if(NOT needed MATCHES "libcurl")
  message(FATAL_ERROR "no libcurl among the libraries ${PROGRAM} needs, so its dynamic section was not read: ${needed}")
endif()
foreach(library IN LISTS needed)
  if(library MATCHES "lib(cairo|pango|png)")
    message(FATAL_ERROR "the engine alone needs ${library}; all it needs: ${needed}")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" "${FILE}" OUTPUT_VARIABLE printed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${FILE} failed (${rc})")
endif()
string(STRIP "${printed}" printed)
file(MD5 "${FILE}" expected)
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed the digest \"${printed}\" for ${FILE}; CMake computes ${expected}")
endif()
