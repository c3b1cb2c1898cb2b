# studio_gtest(NAME sources... LIBS libs... [LABELS labels...])
# A GoogleTest program beside its module; each test case becomes a ctest test.
function(studio_gtest name)
  if(NOT STUDIO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  studio_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # A list inside PROPERTIES must keep its semicolons escaped, or only its first item survives.
  string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS "${labels}")
endfunction()

# spindora_qtest(NAME SOURCES ... LIBS ... [LABELS ...])
# A QtTest program beside its module, run offscreen as one ctest test.
function(spindora_qtest name)
  if(NOT STUDIO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  studio_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  # Helpers every Spindora test may use (ToolTestSupport.h: outside tools).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/spindora/testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
