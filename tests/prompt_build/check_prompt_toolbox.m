function check_prompt_toolbox(folder, commands)
  % The folder build_plugins filled against the bench's stand-ins, alone on the path, as a
  % toolbox: the commands of COMMANDS (the names of commands.tsv) and simbench are its plug-ins,
  % `help ftbridge` lists each command and bridge object with the first line of its help, and
  % both bridge objects open a bridge on the bench and close it again. Raises an error on the
  % first fault.
  for name = [commands, {'simbench'}]
    where = which(name{1});
    check(strcmp(where, fullfile(folder, [name{1} '.' mexext()])), '%s resolves to "%s"', name{1}, where);
  end
  shown = evalc('help ftbridge');
  for name = [commands, {'SupBridge', 'HipBridge', 'simbench'}]
    first_line = strtrim(regexprep(help(name{1}), '^\s*\S+\s+([^\n]*)\n.*$', '$1'));
    check(! isempty(regexp(shown, ['\s' name{1} '\s+- ' regexptranslate('escape', first_line)], 'once')), ...
          'help ftbridge does not list %s with "%s"', name{1}, first_line);
  end
  simbench('reset');
  for class_name = {'SupBridge', 'HipBridge'}
    check(strcmp(which(class_name{1}), fullfile(folder, [class_name{1} '.m'])), 'no %s in %s', class_name{1}, folder);
    bridge = feval(class_name{1}, 1);
    check(bridge.IsOpen, '%s(1) did not open a bridge on the bench', class_name{1});
    clear bridge
  end
  printf('build_plugins output at %s: a toolbox\n', folder);
end

function check(condition, varargin)
  if ! condition
    error('prompt:check', varargin{:});
  end
end
