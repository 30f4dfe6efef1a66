## Every help file's example, run as written on the default bench: it must raise no error,
## print no failure line, get ok 1 from every command it calls, and close every bridge it opened
## (the bench's transcript shows each opened handle closed again). Each ok the example assigns
## is collected (ok becomes a row of all the flags), so a failure early in an example cannot
## hide behind a later success.

%!function names = help_files()
%!  % The plug-ins, the bench's control and the bridge classes may come from different folders
%!  % (a build from the prompt holds the plug-ins only).
%!  folders = unique(cellfun(@(name) fileparts(which(name)), {'supopen', 'simbench', 'SupBridge'}, ...
%!                           'UniformOutput', false));
%!  names = {};
%!  for f = 1:numel(folders)
%!    listing = dir(fullfile(folders{f}, '*.m'));
%!    % The bridge classes' shared base is not used on its own and has no example; Contents.m and
%!    % ftbridge.m (a toolbox folder's listing, as build_plugins writes it) list the others.
%!    listing(ismember({listing.name}, {'FtdiBridge.m', 'Contents.m', 'ftbridge.m'})) = [];
%!    names = [names, cellfun(@(n) fullfile(folders{f}, n), {listing.name}, 'UniformOutput', false)];
%!  end
%!endfunction

%!function [text, failure, variables] = run_example(code)
%!  % Runs in a workspace of its own, so one example cannot lean on another's variables.
%!  failure = '';
%!  text = '';
%!  ok = [];
%!  code = regexprep(code, '\[ok,', '[ok(end + 1),');
%!  code = regexprep(code, '^(\s*)ok = ', '$1ok(end + 1) = ', 'lineanchors');
%!  try
%!    text = evalc(code);
%!  catch err
%!    failure = err.message;
%!  end
%!  variables = struct();
%!  for name = who()'
%!    if ! any(strcmp(name{1}, {'code', 'failure', 'text', 'err', 'variables'}))
%!      variables.(name{1}) = eval(name{1});
%!    end
%!  end
%!endfunction

## Every command, simbench and the bridge classes have a help file with an example.
%!test
%! names = help_files();
%! [~, base] = cellfun(@fileparts, names, 'UniformOutput', false);
%! expected = [{command_table().name}, {'simbench', 'SupBridge', 'HipBridge', 'supload'}];
%! missing = setdiff(expected, base);
%! assert(isempty(missing), 'no help file for %s', strjoin(missing, ', '));
%! for k = 1:numel(names)
%!   assert(! isempty(help_example(names{k})), '%s has no example', names{k});
%! end

%!test
%! set(0, 'defaultfigurevisible', 'off');
%! names = help_files();
%! for k = 1:numel(names)
%!   code = help_example(names{k});
%!   simbench('reset');
%!   [text, failure, variables] = run_example(code);
%!   close all;
%!   label = names{k};
%!   assert(isempty(failure), '%s: the example raised "%s"', label, failure);
%!   bad = regexp(text, '(failed|ERROR|Error|Timeout|refused|skipped)[^\n]*', 'match', 'once');
%!   assert(isempty(bad), '%s: the example printed "%s"', label, bad);
%!   if isfield(variables, 'ok')
%!     assert(all(variables.ok == 1), '%s: the example got ok = [%s]', label, num2str(variables.ok));
%!   end
%!   assert(isempty(bench_open_handles('usb3')) && isempty(bench_open_handles('usb2')), ...
%!          '%s: the example leaves a bridge open', label);
%! end

## The example extraction itself: it takes the indented block and stops at the next paragraph,
## so a test of the examples cannot pass by running nothing.
%!test
%! file = [tempname() '.m'];
%! fid = fopen(file, 'w');
%! fprintf(fid, "%%X  Something.\n%%   Example\n%%     a = 1;\n%%     b = a + 1;\n%%\n%%   See also Y.\n");
%! fclose(fid);
%! code = help_example(file);
%! delete(file);
%! assert(code, "a = 1;\nb = a + 1;");
