## build_plugins.m, the build from the prompt, on its own terms: refused arguments and missing
## libraries stop it with one line before anything is built; a library that lacks the driver calls
## fails the link instead of giving plug-ins that load by chance; a library not given is taken
## from a built tree or asked for. The tree's sources are used from a scratch copy of the tree, so
## that what lies beside build_plugins.m (a built tree or none) is the test's choice.
## FTBRIDGE_SOURCE_DIR, FTBRIDGE_D3XX, FTBRIDGE_D2XX and FTBRIDGE_SCRATCH come from the test's
## environment.

%!function root = scratch_tree(name)
%!  % build_plugins.m with the table of the commands and the sources it compiles, in a fresh
%!  % folder of its own.
%!  source = getenv('FTBRIDGE_SOURCE_DIR');
%!  root = fullfile(getenv('FTBRIDGE_SCRATCH'), name);
%!  if exist(root, 'dir')
%!    confirm_recursive_rmdir(false, 'local');
%!    rmdir(root, 's');
%!  end
%!  mkdir(root);
%!  copyfile(fullfile(source, 'build_plugins.m'), root);
%!  copyfile(fullfile(source, 'commands.tsv'), root);
%!  for part = {'driver', 'device', 'platform', 'usb3', 'usb2', 'cmake'}
%!    copyfile(fullfile(source, part{1}), fullfile(root, part{1}));
%!  end
%!endfunction

%!function [text, err] = run_build(root, varargin)
%!  % Runs the build_plugins.m of root and returns what it printed and the error it raised.
%!  here = pwd;
%!  cd(root);
%!  err = [];
%!  try
%!    text = evalc('build_plugins(varargin{:})');
%!  catch caught
%!    err = caught;
%!    text = '';
%!  end
%!  cd(here);
%!endfunction

## Arguments refused and libraries missing: one error line, and nothing built.
%!test
%! root = scratch_tree('refused');
%! output = fullfile(root, 'out');
%! d3xx = getenv('FTBRIDGE_D3XX');
%! d2xx = getenv('FTBRIDGE_D2XX');
%! missing = fullfile(root, 'no_such_folder', 'libftd3xx.so');
%! c = {
%!   'odd count',         {'D3XX'},                                    'build_plugins:arguments',      'build_plugins: arguments come in name, value pairs.'
%!   'unknown name',      {'D4XX', d3xx},                              'build_plugins:arguments',      'build_plugins: unknown option; use ''D3XX'', ''D2XX'' or ''Output''.'
%!   'number as path',    {'D3XX', 3},                                 'build_plugins:arguments',      'build_plugins: ''D3XX'' takes a non-empty path.'
%!   'empty path',        {'Output', ''},                              'build_plugins:arguments',      'build_plugins: ''Output'' takes a non-empty path.'
%!   'D3XX missing',      {'D3XX', missing, 'D2XX', d2xx, 'Output', output}, 'build_plugins:missingLibrary', sprintf('build_plugins: no D3XX library at ''%s''.', missing)
%!   'D2XX a folder',     {'D3XX', d3xx, 'D2XX', root, 'Output', output},   'build_plugins:missingLibrary', sprintf('build_plugins: no D2XX library at ''%s''.', root)
%! };
%! for i = 1:rows(c)
%!   [~, err] = run_build(root, c{i, 2}{:});
%!   assert(~isempty(err), '%s: no error', c{i, 1});
%!   expect_equal(err.identifier, c{i, 3}, c{i, 1});
%!   expect_equal(err.message, c{i, 4}, c{i, 1});
%!   expect_equal(isempty(dir(fullfile(output, '*.mex'))), true, c{i, 1});
%! end

## A D3XX library without the D3XX calls (the bench core exports none of them): the first USB 3
## plug-in fails to link, and build_plugins stops with the line naming it.
%!test
%! root = scratch_tree('wrong_library');
%! output = fullfile(root, 'out');
%! bench = fullfile(fileparts(getenv('FTBRIDGE_D3XX')), 'libsimbench.so');
%! [~, err] = run_build(root, 'D3XX', bench, 'D2XX', getenv('FTBRIDGE_D2XX'), 'Output', output);
%! assert(~isempty(err));
%! assert(err.identifier, 'build_plugins:buildFailed');
%! assert(err.message, 'build_plugins: supopen did not build (the compiler''s or linker''s messages are above).');
%! assert(isempty(dir(fullfile(output, 'supopen.mex'))));

## No libraries given: the D3XX one is taken from the tree's build/lib/, the D2XX one (not there)
## is asked for; the plug-ins land in plugins/ beside the script and link what was chosen. An
## empty answer stops the build with the missing-library line.
%!test
%! root = scratch_tree('defaults');
%! mkdir(fullfile(root, 'build', 'lib'));
%! d3xx = getenv('FTBRIDGE_D3XX');
%! d2xx = getenv('FTBRIDGE_D2XX');
%! [status, ~] = system(sprintf('ln -s "%s" "%s"', d3xx, fullfile(root, 'build', 'lib', 'libftd3xx_sim.so')));
%! assert(status, 0);
%! usb3_use_scripted_input();
%! script_answers('');
%! [~, err] = run_build(root);
%! assert(err.identifier, 'build_plugins:missingLibrary');
%! assert(err.message, 'build_plugins: no D2XX library at ''''.');
%! script_answers(d2xx);
%! [text, err] = run_build(root);
%! if ! isempty(err)
%!   error('build failed: %s', err.message);
%! end
%! assert(shown_prompts(), {'Path of the D2XX library: '});
%! output = fullfile(root, 'plugins');
%! names = {command_table().name};
%! assert(sort(strrep({dir(fullfile(output, '*.mex')).name}, '.mex', '')), sort(names));
%! assert(sort(strrep({dir(fullfile(output, '*.m')).name}, '.m', '')), sort(names));
%! assert(! isempty(strfind(text, sprintf('build_plugins: %d plug-ins and their help files in %s', numel(names), output))));
%! [status, needed] = system(sprintf('readelf -d "%s"', fullfile(output, 'supget.mex')));
%! assert(status, 0);
%! assert(! isempty(strfind(needed, 'libftd3xx_sim.so.1')));
%! assert(! isempty(regexp(needed, ['RUNPATH\)[^\n]*\[' regexptranslate('escape', fullfile(root, 'build', 'lib')) '\]'], 'once')));

