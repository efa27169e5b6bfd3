# Resources of executables: after linking, rcbundle appends a bundle (string table, RCDATA
# files) to the executable; the program reads it back through /proc/self/exe. See
# docs/resources.md for the format.
#
#   vantmoor_add_resources(<target>
#     [STRINGS <strings file>]          # the whole string table (lines of ID "TEXT")
#     [RCDATA <key>=<file> ...]         # key: decimal digits = integer id, else a name
#     [DEPENDS <target> ...])           # targets that produce RCDATA files (an image pack...)
#
#   vantmoor_add_launcher_resources(<target> [RCDATA ...] [DEPENDS ...])
#     The launcher's own set: resources/strings.txt and the embedded font, plus what is given.
#
# Any change to the listed files relinks the target, which runs the step again. Stripping the
# executable after this step (strip, install --strip) would cut the bundle off.

# The embedded font. Text 0 and 100 of resources/strings.txt start with its resource name
# ("NotoKufiArabic|Noto Kufi Arabic"); the two must agree.
set(VANTMOOR_STRINGS_FILE "${PROJECT_SOURCE_DIR}/resources/strings.txt")
set(VANTMOOR_FONT_RESOURCE "NotoKufiArabic")
find_file(VANTMOOR_FONT_FILE NotoKufiArabic-Regular.ttf
  PATHS /usr/share/fonts/truetype/noto
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The font embedded into the launcher (Debian package fonts-noto-core)")

function(vantmoor_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "STRINGS" "RCDATA;DEPENDS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantmoor_add_resources(${target}): unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(args)
  set(files)
  if(ARG_STRINGS)
    list(APPEND args --strings "${ARG_STRINGS}")
    list(APPEND files "${ARG_STRINGS}")
  endif()
  foreach(item IN LISTS ARG_RCDATA)
    string(FIND "${item}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "vantmoor_add_resources(${target}): RCDATA ${item} is not KEY=FILE")
    endif()
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${item}" ${from} -1 file)
    list(APPEND args --rcdata "${item}")
    list(APPEND files "${file}")
  endforeach()
  if(NOT args)
    message(FATAL_ERROR "vantmoor_add_resources(${target}): no STRINGS and no RCDATA given")
  endif()

  # A cross build runs the rcbundle of a native build (VANTMOOR_HOST_TOOLS), never an emulated one.
  if(CMAKE_CROSSCOMPILING)
    set(rcbundle "${VANTMOOR_HOST_TOOLS}/rcbundle")
  else()
    set(rcbundle rcbundle)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${rcbundle} "$<TARGET_FILE:${target}>" ${args}
    COMMENT "Appending resources to ${target}"
    VERBATIM)
  if(NOT CMAKE_CROSSCOMPILING)
    add_dependencies(${target} rcbundle)
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
endfunction()

function(vantmoor_add_launcher_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "RCDATA;DEPENDS")
  if(NOT VANTMOOR_FONT_FILE)
    message(FATAL_ERROR "NotoKufiArabic-Regular.ttf not found in /usr/share/fonts/truetype/noto: "
                        "install fonts-noto-core (scripts/install-deps.sh)")
  endif()
  vantmoor_add_resources(${target}
    STRINGS "${VANTMOOR_STRINGS_FILE}"
    RCDATA "${VANTMOOR_FONT_RESOURCE}=${VANTMOOR_FONT_FILE}" ${ARG_RCDATA}
    DEPENDS ${ARG_DEPENDS})
endfunction()
