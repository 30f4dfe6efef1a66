# The plug-ins of this build (Octave host, simulated drivers): the checks of plugin_files.cmake,
# with the simulated libraries found relative to the plug-ins; and the promise of the static
# libraries and the plug-ins' link (--gc-sections) that a plug-in carries only what it calls:
# the device menu and prompt only in the open commands, the USB 3 link only in the USB 3 data
# commands, the register read, the stream and the acquisitions' queue rules only where they are
# called, and the benchmarks' plain wait in none.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/plugin_files.cmake")
set(failures "")
check_plugin_files(FOLDER "${MEX_DIR}" EXTENSION ".mex" D3XX "${D3XX_LIBRARY}" D2XX "${D2XX_LIBRARY}"
                   HOST_LIBRARIES "^liboctinterp\\.so" RUN_PATH "$ORIGIN/../lib" RESULT failures)

# symbol=the commands whose plug-in must hold it; every other plug-in must not.
set(carried
    "AskForDeviceNumber=supopen,hipopen"
    "ComputeCheckWord=supget,supput,supfifo,supflow,supblock,supstream"
    "ReadUSB=supget,supfifo,supblock"
    "ReadRegAscii=hipget"
    "ReadStream=supflow"
    "CollectStreamRead=supstream"
    "SettleReceiveQueue=hipfifo,hipblock"
    "OsWaitMicrosecondsPlain=")
ftbridge_read_command_table()
foreach(command ${FTBRIDGE_COMMANDS})
  execute_process(COMMAND "${NM}" -C "${MEX_DIR}/${command}.mex" OUTPUT_VARIABLE symbols)
  foreach(entry ${carried})
    string(REGEX REPLACE "=.*$" "" symbol "${entry}")
    string(REGEX REPLACE "^.*=" "" owners "${entry}")
    string(REPLACE "," "|" owners "${owners}")
    set(holds FALSE)
    if(symbols MATCHES " [tT] ${symbol}\\(")
      set(holds TRUE)
    endif()
    set(should FALSE)
    if(command MATCHES "^(${owners})$")
      set(should TRUE)
    endif()
    if(NOT holds STREQUAL should)
      string(APPEND failures "${command}: holds ${symbol}: ${holds}, expected ${should}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "plug-ins in ${MEX_DIR}:\n${failures}")
endif()
