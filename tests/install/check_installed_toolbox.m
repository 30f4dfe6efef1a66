function check_installed_toolbox(toolbox, commands, under, examples_on_path)
  % What a user of an installed toolbox (or package) relies on, with nothing but the toolbox on
  % the path: every command of COMMANDS (the names of commands.tsv) and simbench resolve to
  % plug-ins in the toolbox folder (which must lie under the folder UNDER, when given) and load
  % their driver library, their help and lookfor work, the bridge classes are there, `help
  % ftbridge` lists every command and class, a short acquisition runs on the bench with both
  % families, and the installed demo runs. With EXAMPLES_ON_PATH true (a loaded package), the
  % examples folder is on the path as well. Raises an error on the first fault.
  if nargin > 2 && ! isempty(under)
    check(strncmp(toolbox, under, numel(under)), 'the plug-ins are in %s, not under %s', toolbox, under);
  end
  commands = [commands, {'simbench'}];
  for k = 1:numel(commands)
    where = which(commands{k});
    check(strcmp(where, fullfile(toolbox, [commands{k} '.mex'])), ...
          '%s resolves to "%s", not to the toolbox', commands{k}, where);
    text = help(commands{k});
    check(strncmpi(strtrim(text), commands{k}, numel(commands{k})), ...
          'help %s does not start with its name', commands{k});
  end
  for name = {'SupBridge', 'HipBridge'}
    check(exist(name{1}) == 2 && ! isempty(strfind(help(name{1}), 'closes itself')), ...
          '%s is missing or undocumented', name{1});
  end
  found = lookfor('bridge');
  missing = setdiff(commands(1:end - 1), found);
  check(isempty(missing), 'lookfor bridge misses %s', strjoin(missing, ', '));

  % Contents.m, beside the classes (the plug-ins of a package sit in a folder below), lists every
  % command, class and function with the first line of its help, and `help ftbridge` shows it;
  % its second line has the version ftbridge_version returns.
  root = fileparts(which('SupBridge'));
  contents = fullfile(root, 'Contents.m');
  check(exist(contents, 'file') == 2, 'no Contents.m in %s', root);
  listing = fileread(contents);
  shown = evalc('help ftbridge');
  check(! isempty(strfind(shown, 'Version 1.')), 'help ftbridge does not show Contents.m');
  for name = [commands, {'SupBridge', 'HipBridge', 'supload', 'ftbridge_version'}]
    first_line = strtrim(regexprep(help(name{1}), '^\s*\S+\s+([^\n]*)\n.*$', '$1'));
    entry = ['\s+' name{1} '\s+- ' regexptranslate('escape', first_line)];
    check(! isempty(regexp(listing, ['%' entry], 'once')), ...
          'Contents.m does not list %s with "%s"', name{1}, first_line);
    check(! isempty(regexp(shown, entry, 'once')), 'help ftbridge does not list %s', name{1});
  end

  [version, parts] = ftbridge_version();
  check(! isempty(regexp(listing, ['^[^\n]*\n% Version ' regexptranslate('escape', version) ' '], 'once')), ...
        'ftbridge_version says %s, the second line of Contents.m does not', version);
  check(isequal(parts, str2double(strsplit(version, '.'))), 'ftbridge_version: %s but %s', version, mat2str(parts));

  simbench('reset');
  simbench('set', 'fill_rate', Inf);
  evalc('[ok, h, name] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  check(ok == 1, 'supopen failed');
  evalc('[ok, w0, w1, w2, w3] = supfifo(h, 70000, 64);');
  [e0, e1, e2, e3] = simbench('pattern', 70000, 0, 64);
  check(ok == 1 && isequal([w0; w1; w2; w3], [e0; e1; e2; e3]), 'supfifo got the wrong entries');
  evalc('ok = supshut(h);');
  check(ok == 1, 'supshut failed');

  evalc('[ok, h, name] = hipopen(''Single RS232-HS'', 0);');
  check(ok == 1, 'hipopen failed');
  evalc('[ok, s] = hipblock(h, 1, 16, 47, 171);');
  check(ok == 1 && isequal(s, simbench('block_pattern', 1, 16, 32, 171)), 'hipblock got the wrong samples');
  evalc('ok = hipshut(h);');
  check(ok == 1, 'hipshut failed');

  b = SupBridge(1);
  check(b.supget(0) >= 0 && b.IsOpen, 'SupBridge did not open');
  clear b

  % The installed demo runs as shipped, helpers included, and writes both plots.
  examples = fullfile(root, 'examples');
  check(exist(fullfile(examples, 'acquisition_demo.m'), 'file') == 2, 'no examples/acquisition_demo.m');
  if nargin > 3 && examples_on_path
    check(strcmp(which('acquisition_demo'), fullfile(examples, 'acquisition_demo.m')), ...
          'the examples are not on the path (acquisition_demo resolves to "%s")', which('acquisition_demo'));
  end
  demo_output_folder = tempname();
  demo_log = evalc('run(fullfile(examples, ''acquisition_demo.m''));');
  check(! isempty(strfind(demo_log, 'demo finished')), 'the installed demo did not finish:\n%s', demo_log);
  for plot_file = {'usb3_acquisition.png', 'usb2_acquisition.png'}
    check(exist(fullfile(demo_output_folder, plot_file{1}), 'file') == 2, 'the demo wrote no %s', plot_file{1});
  end
  confirm_recursive_rmdir(false, 'local');
  rmdir(demo_output_folder, 's');
  printf('installed toolbox at %s: all checks passed\n', toolbox);
end

function check(condition, varargin)
  if ! condition
    error('installed:check', varargin{:});
  end
end
