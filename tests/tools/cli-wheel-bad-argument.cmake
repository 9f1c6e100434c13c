# Runs "raduvid-cli --sim wheel ARGS" with a malformed argument and checks
# that it exits non-zero with a message naming what was wrong.
#   cmake -DCLI=<raduvid-cli> [-DEMULATOR=<runner;args>] "-DARGS=a;b" -DEXPECT=<regex> -P ...
execute_process(COMMAND ${EMULATOR} ${CLI} --sim wheel ${ARGS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "raduvid-cli exited with 0:\n${out}${err}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected a message matching \"${EXPECT}\", got:\n${err}")
endif()
