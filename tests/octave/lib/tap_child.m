function [status, out, err] = tap_child(variables, code)
  % Runs code in a fresh octave-cli whose sup* and hip* plug-ins are the ones built against the
  % driver-call taps (FTBRIDGE_TEST_TAP_MEX), with the bench's simbench on the path too. Each tap
  % forwards to our simulated library unless variables ({name, value; ...}) name another target;
  % a variable given as '' is left unset.
  if isempty(variables)
    variables = cell(0, 2);
  end
  lib = getenv('FTBRIDGE_TEST_LIB');
  defaults = {'FTBRIDGE_TAP_D3XX_LIBRARY', fullfile(lib, 'libftd3xx_sim.so');
              'FTBRIDGE_TAP_D2XX_LIBRARY', fullfile(lib, 'libftd2xx_sim.so')};
  for k = 1:rows(defaults)
    if ~any(strcmp(variables(:, 1), defaults{k, 1}))
      variables(end + 1, :) = defaults(k, :);
    end
  end
  variables(cellfun(@isempty, variables(:, 2)), :) = [];
  % The scripted input() answers an open command's prompt (script_answers), so no session waits
  % for a user.
  scripted = fullfile(fileparts(mfilename('fullpath')), '..', 'scripted_input');
  folders = {getenv('FTBRIDGE_TEST_TAP_MEX'), getenv('FTBRIDGE_TEST_MEX'), ...
             getenv('FTBRIDGE_TEST_EXAMPLES'), scripted, fileparts(mfilename('fullpath'))};
  [status, out, err] = octave_child(variables, folders, code);
end
