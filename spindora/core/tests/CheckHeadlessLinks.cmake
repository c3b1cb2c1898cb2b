# cmake -DREADELF=<readelf> -DPROGRAM=<file> [-DFORBIDDEN=<lib,lib>] -P CheckHeadlessLinks.cmake
# Fails when PROGRAM needs one of the FORBIDDEN shared libraries (by default Qt Widgets and Qt
# Network): a program built on the model core, the image engine or the project model alone must
# run headless and offline.
if(DEFINED FORBIDDEN)
  string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
else()
  set(FORBIDDEN libQt5Widgets libQt5Network)
endif()
execute_process(COMMAND ${READELF} -d ${PROGRAM}
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed: ${error}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
# A program that does not even need Qt Core was not read right; do not let that pass as clean.
if(NOT needed MATCHES "libQt5Core")
  message(FATAL_ERROR "${PROGRAM} lists no libQt5Core among its needed libraries:\n${dynamic}")
endif()
set(found "")
foreach(library ${FORBIDDEN})
  if(needed MATCHES "\\[${library}[.]")
    list(APPEND found ${library})
  endif()
endforeach()
if(found)
  string(REPLACE ";" "\n" needed "${needed}")
  message(FATAL_ERROR "${PROGRAM} links ${found}; it needs:\n${needed}")
endif()
