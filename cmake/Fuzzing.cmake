# studio_fuzzer(NAME SOURCES ... LIBS ... SEEDS generator.cpp)
# A libFuzzer harness beside its reader. The seed corpus is written at build time by a small
# program of ours (our own writers make the seeds); a ctest test runs the harness for a bounded
# time on it.
set(STUDIO_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz harness runs under ctest")

function(studio_fuzzer name)
  if(NOT STUDIO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)

  add_executable(${name}_seeds ${ARG_SEEDS})
  target_link_libraries(${name}_seeds PRIVATE ${ARG_LIBS})
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  add_custom_command(OUTPUT ${seeds}/.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
    COMMAND $<TARGET_FILE:${name}_seeds> ${seeds}
    COMMAND ${CMAKE_COMMAND} -E touch ${seeds}/.stamp
    DEPENDS ${name}_seeds
    COMMENT "Writing the seed corpus of ${name}")
  add_custom_target(${name}_corpus ALL DEPENDS ${seeds}/.stamp)
  # The fuzz preset builds only the harnesses and their corpora, not the whole tree again.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name} ${name}_corpus)

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_work)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            $<TARGET_FILE:${name}> -max_total_time=${STUDIO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${work} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300
    FIXTURES_REQUIRED ${name}_workdir)
  add_test(NAME ${name}_workdir COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
  set_tests_properties(${name}_workdir PROPERTIES FIXTURES_SETUP ${name}_workdir)
endfunction()
