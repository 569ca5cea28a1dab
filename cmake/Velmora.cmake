# Helpers shared by every folder's CMakeLists.

# velmora_add_gtest(<name> LABELS <label...> SOURCES <file...> LIBS <lib...>)
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every test gets a fresh settings folder through OMBRELO_CONFIG_DIR (set by the
# test main), and the labels unit, device, gui or slow.
function(velmora_add_gtest name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_main GTest::gtest GTest::gmock)
  set(_environment "")
  if(VELMORA_SANITIZE)
    # The sanitizer runtime's record of each thread's dynamic TLS guesses at an old glibc's
    # block header when a block lies 16 bytes past a page boundary, reads the malloc chunk
    # header before it as a range, and the leak checker's tracer then crashes at exit.
    # Without the interception nothing is lost: those blocks are heap memory that the leak
    # checker reaches from the thread's own TLS anyway. Child processes inherit it.
    set(_environment ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
  endif()
  # The environment comes before the labels, whose list would swallow what follows them.
  gtest_discover_tests(${name}
    PROPERTIES ${_environment} LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
  # gtest_discover_tests hands a list on as separate words, so that a second label would
  # be lost: the labels are set again on the discovered tests once they are known.
  list(LENGTH T_LABELS _count)
  if(_count GREATER 1)
    set(_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${_file}"
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
  endif()
endfunction()

# velmora_add_test_folder(<prefix> LABEL <default-label> LIBS <lib...>
#                         [DEVICE <file...>] [SLOW <file...>] [GUI <file...>]
#                         [THREADS <file...>])
# Makes one test executable per *_test.cpp file of the current folder, named
# <prefix>_<file stem>. Files listed under DEVICE, SLOW or GUI get that label
# instead of the default one; files under THREADS also get the label threads (the
# tests the ThreadSanitizer build runs).
function(velmora_add_test_folder prefix)
  cmake_parse_arguments(T "" "LABEL" "LIBS;DEVICE;SLOW;GUI;THREADS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_file ${_src} NAME)
    get_filename_component(_stem ${_src} NAME_WE)
    set(_label ${T_LABEL})
    if(_file IN_LIST T_DEVICE)
      set(_label device)
    elseif(_file IN_LIST T_SLOW)
      set(_label slow)
    elseif(_file IN_LIST T_GUI)
      set(_label gui)
    endif()
    if(_file IN_LIST T_THREADS)
      list(APPEND _label threads)
    endif()
    velmora_add_gtest(${prefix}_${_stem} LABELS ${_label} SOURCES ${_src} LIBS ${T_LIBS})
  endforeach()
endfunction()

# velmora_folder_library(<target> <source-var>): a static library over a folder's sources;
# a folder that has none yet still gives a (empty) target so that its dependants link.
function(velmora_folder_library target)
  set(_sources ${ARGN})
  if(NOT _sources)
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "// no sources yet\n")
    set(_sources ${_empty})
  endif()
  add_library(${target} STATIC ${_sources})
endfunction()
