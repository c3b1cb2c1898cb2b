# Installs the head software's run-time part of the build into a temporary prefix and checks
# what an installed VANTORmodular needs: the program, its desktop entry (desktop-file-validate),
# its icon, the example assembly and settings in the data folder, and the program started from
# there without the build tree: --version (its libraries found through its run path) and a
# German --help (its translations built in).
# Arguments: BUILD_DIR, WORK (a scratch folder, emptied first).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --component Runtime --prefix ${prefix})
foreach(installed bin/vantormodular share/applications/vantormodular.desktop
                  share/icons/hicolor/48x48/apps/vantormodular.png
                  share/VANTORmodular/kelvarhead.asm share/VANTORmodular/settings.cfg)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run_checked(desktop-file-validate ${prefix}/share/applications/vantormodular.desktop)
if(NOT run_out STREQUAL "" OR NOT run_err STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate complains:\n${run_out}${run_err}")
endif()

# The installed program alone: no library path, no display, a home of its own.
set(environment ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=DISPLAY --unset=WAYLAND_DISPLAY
                --unset=QT_QPA_PLATFORM --unset=LC_ALL --unset=LANGUAGE HOME=${WORK}/home)
run_checked(${environment} LANG=en_US.UTF-8 ${prefix}/bin/vantormodular --version)
if(NOT run_out MATCHES "^VANTORmodular [0-9]")
  message(FATAL_ERROR "the installed program's version: '${run_out}'\n${run_err}")
endif()
run_checked(${environment} LANG=de_DE.UTF-8 ${prefix}/bin/vantormodular --help)
if(NOT run_out MATCHES "^Aufruf: vantormodular")
  message(FATAL_ERROR "the installed program's German help: '${run_out}'\n${run_err}")
endif()
