# Build helpers shared by every folder.
#
# Each folder that holds a CMakeLists.txt is added by tpx_add_subdirs(); folders without one
# are searched further down. A folder never has to be named in a parent's CMakeLists.

function(tpx_add_subdirs dir)
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      if(EXISTS ${child}/CMakeLists.txt)
        add_subdirectory(${child})
      else()
        tpx_add_subdirs(${child})
      endif()
    endif()
  endforeach()
endfunction()

# tpx_library(NAME [DEPS target...] [SOURCES extra...])
# A static library of every *.cpp and *.c in the current folder; its headers sit beside
# the sources and the folder is the public include directory.
function(tpx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# tpx_test(NAME [LIBS target...] [SOURCES ...] [LABELS label...])
# One GoogleTest program of every *.cpp in the current folder (or the SOURCES given),
# registered with CTest test by test. The label "tsan" marks programs that CI also runs
# under ThreadSanitizer.
function(tpx_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;LABELS" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # One label: the program's name, then ":label" for each label given (ctest -L takes a
  # regular expression, so "-L tsan" selects them).
  set(label ${name})
  foreach(l ${ARG_LABELS})
    string(APPEND label ":${l}")
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "TPX_BUILD_DIR=${CMAKE_BINARY_DIR}"
                                  LABELS "${label}")
endfunction()

# tpx_bench(NAME [LIBS target...]): one Google Benchmark program of every *.cpp in the folder.
function(tpx_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# tpx_fuzz(NAME SOURCE file.cpp [LIBS target...]): one libFuzzer program (TPX_FUZZ builds).
# scripts/fuzz.sh builds every one of them (target fuzz_all) and runs each for a while.
function(tpx_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzz_all)
    add_custom_target(fuzz_all)
  endif()
  add_dependencies(fuzz_all ${name})
  set_property(GLOBAL APPEND PROPERTY TPX_FUZZ_TARGETS ${name})
endfunction()

find_package(Threads REQUIRED)
