include(GoogleTest)

# kalvex_library(<name> SOURCES ... [LIBS ...])
#   One static library per source folder; headers are included as "folder/file.h".
function(kalvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# kalvex_test(<name> SOURCES ... [LIBS ...])
#   A GoogleTest executable registered with CTest. KALVEX_SOURCE_DIR points at
#   the checkout so tests find the shipped data and their fixtures.
function(kalvex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KALVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "KALVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# kalvex_benchmark(<name> SOURCES ... [LIBS ...])
function(kalvex_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE KALVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# kalvex_use_jemalloc(<target>)
#   Links jemalloc with the service's settings (service/jemalloc_settings.cpp) into an
#   executable; the sanitizer builds keep their own allocator.
function(kalvex_use_jemalloc target)
  if(NOT KALVEX_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/service/jemalloc_settings.cpp)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
  endif()
endfunction()
