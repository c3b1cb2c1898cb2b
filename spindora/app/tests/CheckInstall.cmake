# Installs the build into a temporary prefix, checks the desktop entry with desktop-file-validate
# and the project type through the shared MIME database (xdg-mime), then lets the installed
# program batch-export a copy of the sample project with a page template of the test's own.
# Arguments: BUILD_DIR, SAMPLE (the sample project), WORK (a scratch folder, emptied first).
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

run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed bin/spindora share/applications/spindora.desktop share/mime/packages/spindora-project.xml
                  share/icons/hicolor/256x256/apps/spindora.png share/spindora/translations/rotavue_de.qm)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# Every installed program finds the suite's own libraries through its run path, whichever
# libraries the linker of this build kept as needed.
find_program(READELF readelf REQUIRED)
find_program(LDD ldd REQUIRED)
file(GLOB programs ${prefix}/bin/*)
foreach(program ${programs})
  run_checked(${READELF} -d ${program})
  if(NOT run_out MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*\\[\\$ORIGIN/")
    message(FATAL_ERROR "${program} has no run path to the installed libraries:\n${run_out}")
  endif()
  run_checked(${LDD} ${program})
  if(run_out MATCHES "not found")
    message(FATAL_ERROR "${program} misses libraries:\n${run_out}")
  endif()
endforeach()

run_checked(desktop-file-validate ${prefix}/share/applications/spindora.desktop)
if(NOT run_out STREQUAL "" OR NOT run_err STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate complains:\n${run_out}${run_err}")
endif()

run_checked(update-mime-database ${prefix}/share/mime)
# The sample with its frames and skin (the project names them relative to itself).
get_filename_component(sample_dir ${SAMPLE} DIRECTORY)
file(MAKE_DIRECTORY ${WORK}/project)
file(COPY ${sample_dir}/frames ${sample_dir}/sample.twsk ${SAMPLE} DESTINATION ${WORK}/project)
foreach(file sample.rtvr)
  run_checked(${CMAKE_COMMAND} -E env XDG_DATA_HOME=${prefix}/share XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=
              xdg-mime query filetype ${WORK}/project/${file})
  string(STRIP "${run_out}" type)
  if(NOT type STREQUAL "application/x-spindora-project")
    message(FATAL_ERROR "xdg-mime names ${file} '${type}'")
  endif()
endforeach()

# The installed program, with its own home and a page template of the test's own.
set(home ${WORK}/home)
file(WRITE ${WORK}/templates/html5/normal.twt "<html><body>\n<?tws\ndocument.writeln('ok');\n?>\n</body></html>\n")
# The group "general" as Qt's INI writer stores it.
file(WRITE ${home}/.config/DrHaldor/Spindora.conf "[%General]\nhtml\\dir=${WORK}/templates\nlanguage=en\n")
run_checked(${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
            QT_QPA_PLATFORM=offscreen ${prefix}/bin/spindora -x ${WORK}/project/sample.rtvr)
string(STRIP "${run_out}" page)
if(NOT page STREQUAL "${WORK}/project/sample_html5.html" OR NOT EXISTS ${page})
  message(FATAL_ERROR "the installed program's page: '${run_out}'\n${run_err}")
endif()
if(NOT EXISTS ${WORK}/project/sample_html5/images/img_0_0_0.jpg)
  message(FATAL_ERROR "the installed program wrote no frames")
endif()
