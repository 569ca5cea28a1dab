# Runs one benchmark in its short form (bench/bench_form.h) and fails when it no longer
# measures what it names: a crash or a non-zero exit, a row with an error, or a benchmark
# it lists that gives no row. The figures are not judged.
#
#   cmake -DBENCH=<program> -DWORK=<folder> -P short_form.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST
if(NOT BENCH OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DBENCH=<program> -DWORK=<folder> -P short_form.cmake")
endif()

# A settings folder of the run's own, and the short form.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/settings")
set(ENV{OMBRELO_CONFIG_DIR} "${WORK}/settings")
set(ENV{VELMORA_BENCH_SHORT} 1)
set(ENV{QT_QPA_PLATFORM} offscreen)

execute_process(COMMAND "${BENCH}" --benchmark_list_tests=true
  OUTPUT_VARIABLE _listed RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} could not list its benchmarks: ${_rc}")
endif()
string(STRIP "${_listed}" _listed)
string(REPLACE "\n" ";" _listed "${_listed}")
if(NOT _listed)
  message(FATAL_ERROR "${BENCH} lists no benchmark")
endif()

# A benchmark that sets no iteration count runs once: any time is enough.
set(_out "${WORK}/rows.json")
execute_process(COMMAND "${BENCH}" --benchmark_min_time=0.000001
  "--benchmark_out=${_out}" --benchmark_out_format=json RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} ended with ${_rc}")
endif()

file(READ "${_out}" _json)
string(JSON _count LENGTH "${_json}" benchmarks)
set(_rows)
set(_failed)
if(_count GREATER 0)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE ${_last})
    string(JSON _name GET "${_json}" benchmarks ${_i} name)
    list(APPEND _rows "${_name}")
    string(JSON _error ERROR_VARIABLE _none GET "${_json}" benchmarks ${_i} error_occurred)
    if(_error STREQUAL "ON" OR _error STREQUAL "true")
      string(JSON _message ERROR_VARIABLE _none GET "${_json}" benchmarks ${_i} error_message)
      list(APPEND _failed "${_name}: ${_message}")
    endif()
  endforeach()
endif()
foreach(_name IN LISTS _listed)
  if(NOT _name IN_LIST _rows)
    list(APPEND _failed "${_name}: no row")
  endif()
endforeach()
if(_failed)
  list(JOIN _failed "\n  " _failed)
  message(FATAL_ERROR "${BENCH} no longer measures what it names:\n  ${_failed}")
endif()
list(LENGTH _rows _count)
message(STATUS "${_count} rows, none with an error")
