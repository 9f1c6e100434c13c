# Runs "raduvid-cli --sim info --json" and checks that its output parses as
# JSON and holds the default rig's devices.
#   cmake -DCLI=<raduvid-cli> [-DEMULATOR=<runner;args>] -P cli-info-json.cmake
execute_process(COMMAND ${EMULATOR} ${CLI} --sim info --json
                OUTPUT_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "raduvid-cli exited with ${result}:\n${out}")
endif()
string(JSON count ERROR_VARIABLE error LENGTH "${out}" devices)
if(error)
  message(FATAL_ERROR "not JSON (${error}):\n${out}")
endif()
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected 2 devices, got ${count}")
endif()
# Each entry: a path of members and indexes joined by "/", "=", the value.
set(expected
    "devices/0/productId=0x0006"
    "devices/0/steeringWheel/name=Derave Steering Wheel BMW M4 GT3"
    "devices/0/wheelBase/wheelType=14"
    "devices/0/firmware/main/version=710.0.0.0"
    "devices/0/firmware/steeringWheel/version=37.0.0.0"
    "devices/0/shifter/state=standard"
    "devices/1/pedals/name=ZOD Pedals Load Cell Kit")
foreach(entry IN LISTS expected)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} where)
  math(EXPR value_at "${at} + 1")
  string(SUBSTRING "${entry}" ${value_at} -1 want)
  string(REPLACE "/" ";" path "${where}")
  string(JSON got ERROR_VARIABLE error GET "${out}" ${path})
  if(error OR NOT got STREQUAL want)
    message(FATAL_ERROR "${where}: expected \"${want}\", got \"${got}\" ${error}")
  endif()
endforeach()
