# Compile options shared by every target of the project.
add_library(px_options INTERFACE)
target_compile_options(px_options INTERFACE -Wall -Wextra)
target_compile_definitions(px_options INTERFACE QT_NO_KEYWORDS_DEPRECATED)
if(PX_SANITIZE STREQUAL "address")
  target_compile_options(px_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(px_options INTERFACE -fsanitize=address,undefined)
elseif(PX_SANITIZE STREQUAL "thread")
  target_compile_options(px_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(px_options INTERFACE -fsanitize=thread)
elseif(NOT PX_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "PX_SANITIZE must be none, address or thread")
endif()
if(PX_FUZZ)
  # Coverage for libFuzzer in every object; only the fuzz targets link the
  # fuzzer itself (px_add_fuzzer).
  target_compile_options(px_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(px_options INTERFACE -fsanitize=address,undefined)
endif()

# moc and rcc run only for targets that link Qt; the plain libraries never
# see them.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)

# --- Floors -----------------------------------------------------------------
# The project's libraries stand on floors, bottom up. A library links only
# libraries of its own floor or a lower one, and from outside the project only
# what its floor allows (a floor declared without ONLY may link any package).
# ARCHITECTURE.md describes the floors; the structure tests check them on the
# build's own dependency graph.
set_property(GLOBAL PROPERTY PX_FLOORS "")
function(px_floor name)
  cmake_parse_arguments(ARG "NOTHING" "" "ONLY" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PX_FLOORS ${name})
  if(ARG_NOTHING)
    set_property(GLOBAL PROPERTY PX_FLOOR_ALLOWS_${name} "-")
  elseif(DEFINED ARG_ONLY)
    set_property(GLOBAL PROPERTY PX_FLOOR_ALLOWS_${name} "${ARG_ONLY}")
  else()
    set_property(GLOBAL PROPERTY PX_FLOOR_ALLOWS_${name} "*")
  endif()
endfunction()

px_floor(ground   ONLY Threads::Threads)
px_floor(engines  ONLY Threads::Threads)
px_floor(effects  ONLY Threads::Threads px::opencv px::onnxruntime)
px_floor(document)
px_floor(controls)
px_floor(panels)
px_floor(shell)

# px_add_library(<name> FLOOR <floor> [INTERFACE] [RECURSE] [PATTERNS globs...] [EXCLUDE files...])
# One library of the sources (.cpp, .c, .h) of the calling folder, or of the
# folder and those below it with RECURSE; PATTERNS narrows the globs (names
# relative to the folder). INTERFACE makes a header-only library. The
# library sees the project root, so headers are included by their path in
# the tree ("pipeline/PXMath.h"); its links are stated by the caller.
function(px_add_library name)
  cmake_parse_arguments(ARG "INTERFACE;RECURSE" "FLOOR" "PATTERNS;EXCLUDE" ${ARGN})
  get_property(floors GLOBAL PROPERTY PX_FLOORS)
  if(NOT ARG_FLOOR IN_LIST floors)
    message(FATAL_ERROR "px_add_library(${name}): FLOOR must be one of: ${floors}")
  endif()
  if(NOT ARG_PATTERNS)
    set(ARG_PATTERNS *.cpp *.cc *.c *.h *.hpp)
  endif()
  set(globs "")
  foreach(p IN LISTS ARG_PATTERNS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${p}")
  endforeach()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  list(SORT sources)

  if(ARG_INTERFACE)
    add_library(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE px_options)
    # Qt's moc step does not notice files that a re-glob adds: when the list
    # of sources changes, its stamp is removed so that it scans again.
    set(list_file "${CMAKE_BINARY_DIR}/CMakeFiles/${name}_sources.txt")
    string(JOIN "\n" source_list ${sources})
    set(old_list "")
    if(EXISTS "${list_file}")
      file(READ "${list_file}" old_list)
    endif()
    if(NOT old_list STREQUAL source_list)
      file(WRITE "${list_file}" "${source_list}")
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
    endif()
  endif()
  # The floors below the document's are plain C++ and OpenCV: no moc.
  if(ARG_FLOOR MATCHES "^(ground|engines|effects)$" AND NOT ARG_INTERFACE)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  endif()
  set_property(TARGET ${name} PROPERTY PX_FLOOR ${ARG_FLOOR})
  set_property(TARGET ${name} PROPERTY PX_SOURCE_LIST "${sources}")
  set_property(GLOBAL APPEND PROPERTY PX_LIBRARIES ${name})
endfunction()

# Every library target that the project's folders define, as CMake knows
# them (imported packages are not among them).
function(px_collect_libraries dir outvar)
  set(found "")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_property(type TARGET ${t} PROPERTY TYPE)
    if(type MATCHES "_LIBRARY$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    px_collect_libraries("${d}" below)
    list(APPEND found ${below})
  endforeach()
  set(${outvar} ${found} PARENT_SCOPE)
endfunction()

# Written when the whole project is configured: the floors, each library's
# floor and its sources, and every library target of the project, for the
# structure tests (px-libraries.txt in the build folder).
function(px_write_library_table)
  get_property(floors GLOBAL PROPERTY PX_FLOORS)
  get_property(libraries GLOBAL PROPERTY PX_LIBRARIES)
  set(out "# floor <index> <name> <allowed packages, * for any, - for none>\n")
  set(i 0)
  foreach(f IN LISTS floors)
    get_property(allows GLOBAL PROPERTY PX_FLOOR_ALLOWS_${f})
    string(JOIN " " allows_text ${allows})
    string(APPEND out "floor ${i} ${f} ${allows_text}\n")
    math(EXPR i "${i} + 1")
  endforeach()
  foreach(lib IN LISTS libraries)
    get_property(floor TARGET ${lib} PROPERTY PX_FLOOR)
    get_property(sources TARGET ${lib} PROPERTY PX_SOURCE_LIST)
    string(APPEND out "library ${lib} ${floor}\n")
    foreach(s IN LISTS sources)
      string(APPEND out "source ${lib} ${s}\n")
    endforeach()
  endforeach()
  px_collect_libraries("${PROJECT_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    string(APPEND out "target ${t}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/px-libraries.txt" "${out}")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL px_write_library_table)

# --- Tests and benchmarks ---------------------------------------------------
# Tests run with a runtime folder of their own (Qt wants one, owned by the
# user and closed to others), created when the project is configured. The
# Qt test mains set it, the offscreen platform and quiet platform logging
# themselves (testsupport/qt_test_environment.h): a discovered test's
# properties cannot carry a list such as an environment. Tests added with
# add_test take PX_TEST_ENVIRONMENT.
# Images and models that the fixture scripts make for the tests.
set(PX_TEST_GENERATED_DIR "${CMAKE_BINARY_DIR}/tests/generated")
set(PX_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/tests/runtime")
file(MAKE_DIRECTORY "${PX_TEST_RUNTIME_DIR}")
file(CHMOD "${PX_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(PX_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=qt.qpa.*=false" "XDG_RUNTIME_DIR=${PX_TEST_RUNTIME_DIR}")
# The thread sanitizer's options for every test of that configuration: the
# first report ends the test and fails it; tests/tsan.supp holds what the
# sanitizer cannot see inside Qt, OpenCV and their dependencies, which are
# built without it. Interceptors (malloc, free, memcpy...) that those
# libraries call do not report either, for the same reason; their locks and
# thread starts still count. A forked child may go on (die_after_fork=0):
# the only children are QProcess's, which execute their program at once
# (the information pane's EXIF helper).
set(PX_TSAN_OPTIONS
  "suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:exitcode=66:ignore_noninstrumented_modules=1:second_deadlock_stack=1:die_after_fork=0")

# px_add_gtest(<name> LABELS label... SOURCES s... [LIBS libs...] [QT_MAIN]
#              [TIMEOUT s] [FIXTURE f] [TEST_SUFFIX text])
# A GoogleTest executable registered with ctest; every test case carries the
# labels (one or more) and needs the CTest fixture named (see
# tests/CMakeLists.txt; a fixture's set-up may itself require others).
# QT_MAIN links a main that creates a QApplication (offscreen). TEST_SUFFIX
# is appended to each test's name, for binaries built several ways.
function(px_add_gtest name)
  cmake_parse_arguments(ARG "QT_MAIN" "TIMEOUT;TEST_SUFFIX;FIXTURE" "LABELS;SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "px_add_gtest(${name}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "px_add_gtest(${name}): LABELS names at least one label")
  endif()
  list(GET ARG_LABELS 0 first_label)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_options GTest::gtest GTest::gmock)
  if(PX_SANITIZE STREQUAL "thread")
    target_link_libraries(${name} PRIVATE testsupport_tsan)
  endif()
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE testsupport_qt_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    PX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    PX_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    PX_TEST_GENERATED_DIR="${PX_TEST_GENERATED_DIR}"
    PX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(fixtures "")
  if(ARG_FIXTURE)
    set(fixtures FIXTURES_REQUIRED "${ARG_FIXTURE}")
  endif()
  set(suffix "")
  if(ARG_TEST_SUFFIX)
    set(suffix TEST_SUFFIX "${ARG_TEST_SUFFIX}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${suffix}
    PROPERTIES LABELS "${first_label}" TIMEOUT ${ARG_TIMEOUT} ${fixtures})
  # A list-valued property given to gtest_discover_tests reaches the tests
  # with its first entry only, so further labels are set by a script that
  # ctest reads after the discovered tests (<name>_TESTS).
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_script}"
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${ARG_LABELS}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
  endif()
  if(PX_SANITIZE STREQUAL "thread")
    # The sanitizer's options, a list as well, are added the same way.
    set(tsan_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_tsan.cmake")
    file(WRITE "${tsan_script}"
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
      "    [==[TSAN_OPTIONS=set:${PX_TSAN_OPTIONS}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${tsan_script}")
  endif()
endfunction()

# px_add_bench(<name> SOURCES s... [LIBS libs...] [QT_MAIN])
# QT_MAIN links a main that creates the QApplication (offscreen) on its
# stack; the benchmark reaches it as qApp.
function(px_add_bench name)
  cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_options benchmark::benchmark)
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE testsupport_bench_qt_main)
  else()
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/bench")
  target_compile_definitions(${name} PRIVATE PX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/bin")
endfunction()

# px_add_fuzzer(<name> SOURCES s... [LIBS libs...])
# A libFuzzer target (PX_FUZZ builds only), built into fuzz/bin/ of the build
# folder; scripts/fuzz.sh runs it.
function(px_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_options)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/bin"
    AUTOMOC OFF AUTORCC OFF)
  set_property(GLOBAL APPEND PROPERTY PX_FUZZERS ${name})
endfunction()
