# Shows that the include check refuses a higher layer's header however the
# include is written, on a scratch copy of the sources, and passes the tree
# as it is.
#
#   cmake -DSOURCE=<repository> -DSCRATCH=<empty folder> -P checkincludes_test.cmake
set(check "${CMAKE_CURRENT_LIST_DIR}/checkincludes.cmake")

function(run_check folder outcome)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSRC=${folder} -P "${check}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${outcome} "${rc}" PARENT_SCOPE)
  set(check_said "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${SOURCE}/src" rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The tree itself is refused:\n${check_said}")
endif()

# Each way of writing the include, put into the lowest layer but one.
set(forms
  "#include \"../schema/upgrade.h\""
  "#include \"../../src/schema/upgrade.h\""
  "#  include \"..\\\\schema\\\\upgrade.h\""
  "#include <../schema/upgrade.h>"
  "#include \"${SOURCE}/src/schema/upgrade.h\""
  "#include <${SOURCE}/src/schema/upgrade.h>"
  "#define HIGHER \"../schema/upgrade.h\"\n#include HIGHER")
foreach(form IN LISTS forms)
  file(REMOVE_RECURSE "${SCRATCH}")
  file(COPY "${SOURCE}/src" DESTINATION "${SCRATCH}")
  file(APPEND "${SCRATCH}/src/core/common.cpp" "\n${form}\n")
  run_check("${SCRATCH}/src" rc)
  if(rc EQUAL 0)
    message(FATAL_ERROR "Not refused in src/core/common.cpp: ${form}")
  endif()
  if(NOT check_said MATCHES "core/common.cpp")
    message(FATAL_ERROR "The refusal does not name the file:\n${check_said}")
  endif()
endforeach()

# The shell's window class is the shell's: a subsystem above it that
# includes it is refused.
file(REMOVE_RECURSE "${SCRATCH}")
file(COPY "${SOURCE}/src" DESTINATION "${SCRATCH}")
file(APPEND "${SCRATCH}/src/debts/debtlists.h" "\n#include \"frmmain.h\"\n")
run_check("${SCRATCH}/src" rc)
if(rc EQUAL 0 OR NOT check_said MATCHES "debts/debtlists.h: #include \"frmmain.h\"")
  message(FATAL_ERROR "src/debts including the shell's window was not refused:\n${check_said}")
endif()

# And the build of a scratch copy of the program with the first form stops
# before the library compiles.
file(REMOVE_RECURSE "${SCRATCH}")
foreach(part CMakeLists.txt cmake src sql bench resources)
  file(COPY "${SOURCE}/${part}" DESTINATION "${SCRATCH}/tree")
endforeach()
file(APPEND "${SCRATCH}/tree/src/core/common.cpp" "\n#include \"../schema/upgrade.h\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SCRATCH}/tree" -B "${SCRATCH}/build" -G Ninja -DBUILD_TESTING=OFF
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The scratch copy does not configure:\n${out}${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}/build" --target tobrix_core --parallel 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "The scratch copy with src/core including \"../schema/upgrade.h\" built:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "core/common.cpp: #include \"../schema/upgrade.h\"")
  message(FATAL_ERROR "The scratch build failed, but not for the include:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "Every form of a path include was refused; the scratch build stopped at it")
