# Runs one Octave test file (its %!test blocks) in a fresh octave-cli with the plug-ins and the
# test helpers on the path; fails unless every block passes. Octave may print a harmless
# "ignoring const execution_exception& while preparing to exit" line at exit.
#
# With PLUGIN_DIR set, the plug-ins come from that folder instead (MEX_DIR then serves only the
# bench's simbench): it goes first on the path, and the run stops unless every command of
# commands.tsv resolves there.
set(use_plugins "")
if(PLUGIN_DIR)
  include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CommandTable.cmake")
  ftbridge_read_command_table()
  list(JOIN FTBRIDGE_COMMANDS "','" names)
  set(use_plugins "addpath('${PLUGIN_DIR}'); names = {'${names}'}; found = cellfun(@(name) which(name), names, 'UniformOutput', false); elsewhere = names(! strncmp(found, '${PLUGIN_DIR}/', numel('${PLUGIN_DIR}/'))); if ! isempty(elsewhere), printf('not taken from ${PLUGIN_DIR}: %s\\n', strjoin(elsewhere, ' ')); exit(2); end;")
endif()
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${MEX_DIR}'); ${use_plugins} addpath('${TEST_DIR}/lib'); [passed, total] = test('${TEST_FILE}', 'quiet', stdout); printf('%d passed, %d failed\\n', passed, total - passed); exit(double(total == 0 || passed != total));"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Octave tests in ${TEST_FILE} failed (exit ${result})")
endif()
