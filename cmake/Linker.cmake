# The linker. The tree links some hundred and fifty test programs against static libraries, and
# the GNU linker spends minutes on them; mold (or else lld) links the same in a fraction of that.
# STUDIO_LINKER names the linker for -fuse-ld: empty (the default) takes mold or lld where the
# compiler can use it, "default" keeps the compiler's own.
include(CheckLinkerFlag)

set(STUDIO_LINKER "" CACHE STRING "Linker for -fuse-ld (mold, lld, gold); empty: mold or lld when installed, default: the compiler's own")

if(STUDIO_LINKER STREQUAL "default")
  return()
endif()
if(STUDIO_LINKER)
  set(_studio_linkers ${STUDIO_LINKER})
else()
  set(_studio_linkers mold lld)
endif()
foreach(_linker ${_studio_linkers})
  string(MAKE_C_IDENTIFIER "STUDIO_CAN_LINK_WITH_${_linker}" _can_link)
  check_linker_flag(CXX "-fuse-ld=${_linker}" ${_can_link})
  if(${_can_link})
    add_link_options("-fuse-ld=${_linker}")
    message(STATUS "Linking with ${_linker}")
    return()
  endif()
  if(STUDIO_LINKER)
    message(FATAL_ERROR "STUDIO_LINKER=${STUDIO_LINKER}: the compiler cannot link with -fuse-ld=${STUDIO_LINKER}")
  endif()
endforeach()
