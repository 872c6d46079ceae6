# Runs a test program's screenshots() function with RAVOSK_SHOTS_DIR set to
# an empty folder that is removed afterwards.
#   cmake -DPROGRAM=path/to/tst_x -DDIR=folder -P RunShots.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(ENV{RAVOSK_SHOTS_DIR} "${DIR}")
execute_process(COMMAND "${PROGRAM}" screenshots RESULT_VARIABLE result)
file(REMOVE_RECURSE "${DIR}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} screenshots: ${result}")
endif()
