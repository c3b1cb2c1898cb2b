# The head software's shared libraries and installed programs.
#
# studio_shared_library(target VERSION x.y.z SOVERSION n [VERSION_HEADER dir/Name.h])
#   The one place a library's version is set. Gives the library its SONAME (lib<name>.so.<n>),
#   hidden visibility (only what its headers mark as exported leaves it), and a run path of
#   $ORIGIN once installed, so that the head libraries installed side by side find each other
#   without LD_LIBRARY_PATH. With VERSION_HEADER, the version is also written to a generated
#   header in the build tree (dir/Name.h, macros <TARGET>_VERSION_MAJOR, _MINOR, _PATCH and
#   _STRING), which the library's own sources include to report it.
#
# studio_install_program(target)
#   Installs a program to the binary folder with a run path to the installed libraries
#   ($ORIGIN/../lib), so that it finds the suite's own shared libraries wherever the tree lies,
#   whether or not the linker of a given build kept them as needed. Every installed program goes
#   through it, never through a plain install(TARGETS).
include(GNUInstallDirs)

# The class libraries' headers keep their folder (#include "devicebus/TrelixEnclosure.h") under
# one folder of their own; the C interface VANTORcontrol.h goes straight into the include folder.
set(STUDIO_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/vantor)
set(STUDIO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

function(studio_shared_library target)
  cmake_parse_arguments(ARG "" "VERSION;SOVERSION;VERSION_HEADER" "" ${ARGN})
  if(NOT ARG_VERSION OR ARG_SOVERSION STREQUAL "")
    message(FATAL_ERROR "studio_shared_library(${target}): VERSION and SOVERSION are required")
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION ${ARG_VERSION}
    SOVERSION ${ARG_SOVERSION}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  if(ARG_VERSION_HEADER)
    if(NOT ARG_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
      message(FATAL_ERROR "studio_shared_library(${target}): VERSION must be major.minor.patch")
    endif()
    set(VERSION_LIBRARY ${target})
    string(TOUPPER ${target} VERSION_PREFIX)
    set(VERSION_MAJOR ${CMAKE_MATCH_1})
    set(VERSION_MINOR ${CMAKE_MATCH_2})
    set(VERSION_PATCH ${CMAKE_MATCH_3})
    set(VERSION_STRING ${ARG_VERSION})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/LibraryVersion.h.in
      ${STUDIO_GENERATED_DIR}/${ARG_VERSION_HEADER} @ONLY)
    target_include_directories(${target} PRIVATE $<BUILD_INTERFACE:${STUDIO_GENERATED_DIR}>)
  endif()
endfunction()

# $ORIGIN-relative path from the installed programs to the installed libraries.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(STUDIO_PROGRAM_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH _bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set(STUDIO_PROGRAM_RPATH "$ORIGIN/${_bin_to_lib}")
endif()

function(studio_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${STUDIO_PROGRAM_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endfunction()
