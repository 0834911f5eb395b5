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

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)

# Every library sees the project root, so headers are included by their path
# in the tree ("pipeline/PXMath.h").
set(PX_COMMON_LIBS
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::Core5Compat Qt6::Svg
  px::opencv px::yuv PkgConfig::LIBRAW PkgConfig::EXIV2 PkgConfig::SODIUM PkgConfig::HEIF
  Threads::Threads px_options)

# px_folder_library(<name> DIR <folder> [EXCLUDE files...])
# One static library made of every .cpp/.c/.h file under <folder>.
function(px_folder_library name)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/${ARG_DIR}")
  if(NOT IS_DIRECTORY "${dir}")
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.cc" "${dir}/*.c" "${dir}/*.h" "${dir}/*.hpp")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${ex}")
  endforeach()
  set(has_code FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|cc|c)$")
      set(has_code TRUE)
    endif()
  endforeach()
  if(NOT has_code)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  # Qt's moc step does not notice files that a re-glob adds: when the list of
  # sources changes, its stamp is removed so that it scans the folder again.
  set(list_file "${CMAKE_BINARY_DIR}/CMakeFiles/${name}_sources.txt")
  string(JOIN "\n" source_list ${sources})
  set(old_list "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old_list)
  endif()
  if(NOT old_list STREQUAL source_list)
    file(WRITE "${list_file}" "${source_list}")
    file(REMOVE "${CMAKE_BINARY_DIR}/${name}_autogen/timestamp")
  endif()
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${PX_COMMON_LIBS})
  set_property(GLOBAL APPEND PROPERTY PX_FOLDER_LIBRARIES ${name})
endfunction()

# px_link_folder_libraries(<name> deps...): links the folder libraries that
# exist; a folder without code yet is skipped.
function(px_link_folder_libraries name)
  if(NOT TARGET ${name})
    return()
  endif()
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# Adds every folder below the given ones that holds a CMakeLists.txt. Nested
# files never call add_subdirectory themselves, so each stands alone.
function(px_add_nested_cmakelists)
  foreach(top IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${top}")
      continue()
    endif()
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt")
    list(SORT lists)
    foreach(l IN LISTS lists)
      get_filename_component(d "${l}" DIRECTORY)
      if(d STREQUAL "${CMAKE_SOURCE_DIR}/tests/support")
        continue()
      endif()
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${d}")
      add_subdirectory("${d}" "${CMAKE_BINARY_DIR}/${rel}")
    endforeach()
  endforeach()
endfunction()

# px_add_gtest(<name> LABELS l... SOURCES s... [LIBS libs...] [QT_MAIN] [TIMEOUT s])
# A GoogleTest executable registered with ctest; every test case carries the
# labels. QT_MAIN links a main that creates a QApplication (offscreen).
function(px_add_gtest name)
  cmake_parse_arguments(ARG "QT_MAIN" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_options GTest::gtest GTest::gmock)
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE px_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    PX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    PX_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    PX_TEST_GENERATED_DIR="${CMAKE_BINARY_DIR}/tests/generated"
    PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()

# px_add_bench(<name> SOURCES s... [LIBS libs...])
function(px_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_options benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/bench")
  target_compile_definitions(${name} PRIVATE PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/bin")
endfunction()
