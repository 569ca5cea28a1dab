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
  # Tests that talk to a simulated device take far longer than the others: started
  # first, they do not leave a parallel run waiting on its last few.
  set(_cost "")
  if("device" IN_LIST T_LABELS OR "slow" IN_LIST T_LABELS)
    set(_cost COST 100)
  endif()
  # The environment comes before the labels, whose list would swallow what follows them.
  gtest_discover_tests(${name}
    PROPERTIES ${_environment} ${_cost} LABELS "${T_LABELS}"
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

# ---- the layer table ----
# cmake/layers.txt states which folder may include and link which; tools/check_layers.py
# holds the includes to it, and these helpers link the targets by it. A folder's target is
# velmora_<folder> with '/' as '_' (devicelib/base: velmora_devicelib_base).
set(VELMORA_LAYER_TABLE ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_LAYER_TABLE})
file(STRINGS ${VELMORA_LAYER_TABLE} _layer_lines REGEX "^[^# \t]")
set(VELMORA_LAYER_FOLDERS)
set(_layer_allowances)
foreach(_line IN LISTS _layer_lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  string(STRIP "${_line}" _line)
  string(REGEX REPLACE "[ \t]+" ";" _words "${_line}")
  list(POP_FRONT _words _folder)
  if(_folder STREQUAL "allow")
    string(JOIN " " _words ${_words})
    list(APPEND _layer_allowances "${_words}")
  else()
    list(POP_FRONT _words _level)
    list(APPEND VELMORA_LAYER_FOLDERS ${_folder})
    set(VELMORA_LAYER_USES_${_folder} ${_words})
  endif()
endforeach()
# A file's allowance is a link of the folder that holds it.
foreach(_words IN LISTS _layer_allowances)
  string(REPLACE " " ";" _words "${_words}")
  list(GET _words 0 _file)
  list(GET _words 1 _used)
  get_filename_component(_folder ${_file} DIRECTORY)
  while(_folder AND NOT _folder IN_LIST VELMORA_LAYER_FOLDERS)
    get_filename_component(_folder ${_folder} DIRECTORY)
  endwhile()
  list(APPEND VELMORA_LAYER_USES_${_folder} ${_used})
endforeach()

# velmora_layer_targets(<folder> <out-var>): the targets of the folders <folder> uses.
function(velmora_layer_targets folder out)
  if(NOT folder IN_LIST VELMORA_LAYER_FOLDERS)
    message(FATAL_ERROR "${folder} is not in cmake/layers.txt")
  endif()
  set(_targets)
  foreach(_used IN LISTS VELMORA_LAYER_USES_${folder})
    string(REPLACE "/" "_" _target "velmora_${_used}")
    list(APPEND _targets ${_target})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# velmora_layer_folders(<library> <out-var>): the table's folders inside <library>
# (devicelib: devicelib/include, devicelib/base ...), in the table's order.
function(velmora_layer_folders library out)
  set(_folders ${VELMORA_LAYER_FOLDERS})
  list(FILTER _folders INCLUDE REGEX "^${library}/")
  set(${out} ${_folders} PARENT_SCOPE)
endfunction()

# velmora_layer_library(<folder> [SOURCES <file>...] [LIBS <library>...]): the static
# library of a folder of the table over its sources and those of its sub-folders, linking
# the folders it uses and LIBS from outside the tree.
function(velmora_layer_library folder)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  string(REPLACE "/" "_" _target "velmora_${folder}")
  velmora_folder_library(${_target} ${_sources} ${L_SOURCES})
  target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR})
  velmora_layer_targets(${folder} _uses)
  target_link_libraries(${_target} PUBLIC ${_uses} ${L_LIBS})
endfunction()
