# Runs raduvid-cli once and checks its exit code and what it printed.
#   cmake -DCLI=<raduvid-cli> [-DEMULATOR=<runner;args>] "-DARGS=a;b;c"
#         -DEXIT=0|nonzero "-DEXPECT=<regex>" -P cli-run.cmake
# EXPECT is matched against standard output and standard error together.
execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
set(all "${out}${err}")
if(EXIT STREQUAL "0" AND NOT result EQUAL 0)
  message(FATAL_ERROR "raduvid-cli ${ARGS} exited with ${result}, expected 0:\n${all}")
endif()
if(EXIT STREQUAL "nonzero" AND result EQUAL 0)
  message(FATAL_ERROR "raduvid-cli ${ARGS} exited with 0, expected a failure:\n${all}")
endif()
if(NOT all MATCHES "${EXPECT}")
  message(FATAL_ERROR "raduvid-cli ${ARGS}: output does not match \"${EXPECT}\":\n${all}")
endif()
