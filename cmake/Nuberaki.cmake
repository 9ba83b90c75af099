# Helpers shared by the subsystem, test, benchmark and fuzz folders.

# nb_add_test(<name> [X11] LABELS <label>... SOURCES <file>... LIBS <lib>...)
# One GoogleTest binary; every case carries the labels. Each case runs in
# a fresh temporary folder (see tests/support/test_main.cpp). X11: the
# cases need a display (make test runs them under xvfb-run): label x11,
# one at a time (focus and XTEST input belong to the whole display), the
# X11 GDK back end (never a Wayland desktop) and no accessibility bus.
# (One list element a property: gtest_discover_tests splits lists.)
function(nb_add_test name)
  cmake_parse_arguments(T "X11" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} nb_test_support GTest::gmock)
  if(T_X11)
    list(APPEND T_LABELS x11)
    list(REMOVE_DUPLICATES T_LABELS)
  endif()
  # A list inside PROPERTIES must keep its semicolons escaped.
  string(REPLACE ";" "\\;" labels "${T_LABELS}")
  if(T_X11)
    gtest_discover_tests(${name}
      PROPERTIES LABELS "${labels}" RUN_SERIAL TRUE
        ENVIRONMENT "GDK_BACKEND=x11"
        ENVIRONMENT_MODIFICATION "NO_AT_BRIDGE=set:1"
      DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name}
      PROPERTIES LABELS "${labels}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# nb_add_fuzz(<name> SOURCES <file>... LIBS <lib>...)
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>/.
function(nb_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY NB_FUZZ_TARGETS ${name})
endfunction()

# nb_add_bench(<subsystem> SOURCES <file>... LIBS <lib>...)
# One Google Benchmark binary bench_<subsystem> with a short CTest run.
function(nb_add_bench subsystem)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  set(name bench_${subsystem})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES LABELS bench)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(nb_add_subfolders)
  file(GLOB _nb_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _nb_children)
  foreach(_nb_child IN LISTS _nb_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_nb_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_nb_child}/CMakeLists.txt)
      add_subdirectory(${_nb_child})
    endif()
  endforeach()
endmacro()
