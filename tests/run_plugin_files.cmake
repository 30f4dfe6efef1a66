# The plug-ins of this build (Octave host, simulated drivers): the checks of plugin_files.cmake,
# with the simulated libraries found relative to the plug-ins; then each plug-in loaded alone
# into a fresh host, every call it imports bound at load (LD_BIND_NOW), and run: a plug-in that
# needed another plug-in's code, or a library it does not name, fails to load there.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/plugin_files.cmake")
set(failures "")
check_plugin_files(FOLDER "${MEX_DIR}" EXTENSION ".mex" D3XX "${D3XX_LIBRARY}" D2XX "${D2XX_LIBRARY}"
                   HOST_LIBRARIES "^liboctinterp\\.so" HOST_LIBRARY_DIRS "${HOST_LIBRARY_DIR}"
                   RUN_PATH "$ORIGIN/../lib" RESULT failures)

# Called with no inputs, every command refuses the count: proof that it loaded and ran.
ftbridge_read_command_table()
foreach(command ${FTBRIDGE_COMMANDS})
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env LD_BIND_NOW=1
            "${OCTAVE}" --norc --no-history --no-window-system --eval
            "addpath('${MEX_DIR}'); try, ${command}(); catch err, disp(err.identifier); end"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output MATCHES "MATLAB:yprime:invalidNumInputs")
    string(APPEND failures "${command}: does not load and run alone (exit ${result}): ${output}${errors}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "plug-ins in ${MEX_DIR}:\n${failures}")
endif()
