function [status, out, err] = octave_child(variables, folders, code)
  % Runs the Octave code `code` in a fresh octave-cli and returns its exit status, its standard
  % output and its standard error. variables = {name, value; ...} are set in its environment and
  % every other FTBRIDGE_TAP_* variable is removed from it, so a developer's own settings cannot
  % leak into a test. folders are put on its path, the first one first. The recording tests name
  % octave-cli and their work folder in FTBRIDGE_TEST_OCTAVE and FTBRIDGE_TEST_WORK.
  work = getenv('FTBRIDGE_TEST_WORK');
  script = [tempname(work, 'child_') '.m'];
  errors = [script '.err'];
  setup = '';
  for k = numel(folders):-1:1
    setup = [setup sprintf('addpath(''%s''); ', folders{k})];
  end
  fid = fopen(script, 'w');
  fprintf(fid, '%s\n%s\n', setup, code);
  fclose(fid);
  tap = {'LIBRARY', 'FILE', 'BUDGET'};
  command = 'env';
  for family = {'D3XX', 'D2XX'}
    for k = 1:numel(tap)
      command = [command ' -u FTBRIDGE_TAP_' family{1} '_' tap{k}];
    end
  end
  for k = 1:rows(variables)
    command = [command sprintf(' %s=''%s''', variables{k, 1}, variables{k, 2})];
  end
  command = [command sprintf([' ''%s'' --norc --no-history --no-window-system ' ...
                              '--eval "source(''%s'')" 2>''%s'''], ...
                             getenv('FTBRIDGE_TEST_OCTAVE'), script, errors)];
  [status, out] = system(command);
  err = fileread(errors);
  delete(script);
  delete(errors);
end
