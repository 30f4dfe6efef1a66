# The waits built in their portable form (OBJECTS) call no clock_nanosleep, while the default form
# (REFERENCE_OBJECTS) does where the system has it (SYSTEM_HAS_IT), so the check is seen to find
# the call when it is there.
execute_process(COMMAND "${NM}" -u ${OBJECTS} OUTPUT_VARIABLE portable RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECTS}")
endif()
if(portable MATCHES "clock_nanosleep")
  message(FATAL_ERROR "the portable waits still call clock_nanosleep:\n${portable}")
endif()
if(NOT portable MATCHES "nanosleep")
  message(FATAL_ERROR "the portable waits call no sleep at all:\n${portable}")
endif()
execute_process(COMMAND "${NM}" -u ${REFERENCE_OBJECTS} OUTPUT_VARIABLE reference)
if(SYSTEM_HAS_IT AND NOT reference MATCHES "clock_nanosleep")
  message(FATAL_ERROR "the default waits show no clock_nanosleep, though the system has it:\n${reference}")
endif()
