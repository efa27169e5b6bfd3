# The Windows build's libraries: zlib from Debian's MinGW package, the rest static from
# scripts/build-mingw-deps.sh in VANTMOOR_MINGW_PREFIX; and the native build's tools, which the
# build runs on this machine rather than under Wine.
if(NOT EXISTS "${VANTMOOR_MINGW_PREFIX}/lib/libcurl.a")
  message(FATAL_ERROR "No MinGW libraries in ${VANTMOOR_MINGW_PREFIX}: run scripts/build-mingw-deps.sh "
                      "${CMAKE_BINARY_DIR}/deps first")
endif()
set(VANTMOOR_HOST_TOOLS "" CACHE PATH "The bin folder of a native build (rcbundle, stamp, publish)")
if(NOT EXISTS "${VANTMOOR_HOST_TOOLS}/rcbundle")
  message(FATAL_ERROR "VANTMOOR_HOST_TOOLS must name the bin folder of a native build (no rcbundle in "
                      "\"${VANTMOOR_HOST_TOOLS}\")")
endif()

function(vantmoor_mingw_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${VANTMOOR_MINGW_PREFIX}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${VANTMOOR_MINGW_PREFIX}/include")
endfunction()

vantmoor_mingw_library(BZip2::BZip2 libbz2.a)
vantmoor_mingw_library(vantmoor::libxml2 libxml2.a)
# Its headers sit in include/libxml2/libxml.
set_target_properties(vantmoor::libxml2 PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC
  INTERFACE_INCLUDE_DIRECTORIES "${VANTMOOR_MINGW_PREFIX}/include/libxml2")
vantmoor_mingw_library(vantmoor::curl libcurl.a)
# A static libcurl: its consumers say so (its .pc file does not), and bring Schannel's and the
# sockets' system libraries.
set_target_properties(vantmoor::curl PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;advapi32;winmm")

set(VANTMOOR_CURL vantmoor::curl)
set(VANTMOOR_LIBXML2 vantmoor::libxml2)
# BCrypt's digests; Windows 7 and later.
set(VANTMOOR_SYSTEM_LIBRARIES bcrypt)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/WindowsPrelude.h")
