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

# ctest's limit for a QtTest program: the sanitised builds run our code several times slower, and
# the tests' own limits grow alike (spindora/testsupport/BuildPace.h).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(SPINDORA_QTEST_TIMEOUT 900)
else()
  set(SPINDORA_QTEST_TIMEOUT 300)
endif()
# The environment of a QtTest program: offscreen, and Qt's own limit for one test function (five
# minutes by default) no shorter than ctest's for the whole program, so that a long function of a
# sanitised build gets the time its program gets.
set(SPINDORA_QTEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8"
    "QTEST_FUNCTION_TIMEOUT=${SPINDORA_QTEST_TIMEOUT}000")

# studio_qtest_timeout(TEST SECONDS)
# ctest's limit for the QtTest test TEST, and Qt's own for one test function alike. Qt 5's watchdog
# may keep one deadline over several short functions when its thread is late to see one end on a
# loaded machine, so a shorter limit of its own can end a program well within ctest's.
function(studio_qtest_timeout test seconds)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:${seconds}000")
endfunction()

# studio_test_home(TEST)
# The test TEST gets a home folder of its own in the build tree, with its settings, data and cache
# folders: what it keeps there (Qt's settings, also those of Qt's test mode below the home folder)
# never meets what another test keeps, nor what the same test keeps in another build tested at the
# same time. Kept whatever ENVIRONMENT the test is given later.
function(studio_test_home test)
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${test}-home")
  file(MAKE_DIRECTORY "${home}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "HOME=set:${home}"
    "XDG_CONFIG_HOME=set:${home}/.config" "XDG_DATA_HOME=set:${home}/.local/share" "XDG_CACHE_HOME=set:${home}/.cache")
endfunction()

# spindora_qtest(NAME SOURCES ... LIBS ... [LABELS ...] [ARGS ...])
# A QtTest program beside its module, run offscreen as one ctest test (with ARGS, such as the
# names of the test functions it runs).
function(spindora_qtest name)
  if(NOT STUDIO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  studio_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  # Helpers every Spindora test may use (ToolTestSupport.h: outside tools).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/spindora/testsupport)
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${SPINDORA_QTEST_TIMEOUT}
    ENVIRONMENT "${SPINDORA_QTEST_ENVIRONMENT}")
  studio_test_home(${name})
endfunction()

# spindora_qtest_at_200(NAME [ARGS ...] [LABELS ...] [ENVIRONMENT ...])
# The QtTest program NAME once more at 200 % as the test NAME_200, with a home folder of its own.
function(spindora_qtest_at_200 name)
  if(NOT STUDIO_BUILD_TESTS OR NOT TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "ARGS;LABELS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${name}_200 COMMAND ${name} ${ARG_ARGS})
  set(environment ${SPINDORA_QTEST_ENVIRONMENT} "QT_SCALE_FACTOR=2" ${ARG_ENVIRONMENT})
  set_tests_properties(${name}_200 PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${SPINDORA_QTEST_TIMEOUT}
    ENVIRONMENT "${environment}")
  studio_test_home(${name}_200)
endfunction()

# spindora_test_uses_skewfs(NAME)
# The test NAME mounts tools/skewfs (spindora/testsupport/SkewedClockShare.h): it is told the
# daemon's path, which is built before it. Without the daemon (no libfuse3) it is told nothing,
# and its tests on such a share skip, saying so.
function(spindora_test_uses_skewfs name)
  if(TARGET ${name} AND TARGET skewfs)
    target_compile_definitions(${name} PRIVATE SKEWFS_PROGRAM="$<TARGET_FILE:skewfs>")
    add_dependencies(${name} skewfs)
  endif()
endfunction()
