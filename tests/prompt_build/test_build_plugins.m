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
%!  for file = {'build_plugins.m', 'commands.tsv', 'CMakeLists.txt'}
%!    copyfile(fullfile(source, file{1}), root);
%!  end
%!  for part = {'driver', 'device', 'platform', 'usb3', 'usb2', 'cmake', 'toolbox', 'sim'}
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
%! % With the help files the bridge objects, supload, every function of toolbox/ and Contents.m;
%! % no simbench, as no bench core lies beside the D3XX library.
%! own = regexprep({dir(fullfile(root, 'toolbox', '*.m')).name, dir(fullfile(root, 'toolbox', '*.m.in')).name}, '\.m(\.in)?$', '');
%! own(strcmp(own, 'Contents')) = [];
%! assert(any(strcmp(own, 'ftbridge_version')));
%! toolbox_files = [{'Contents', 'ftbridge', 'SupBridge', 'HipBridge', 'supload'}, own];
%! assert(sort(strrep({dir(fullfile(output, '*.m')).name}, '.m', '')), sort([names, toolbox_files]));
%! assert(! isempty(strfind(text, sprintf('build_plugins: %d plug-ins and their help files in %s', numel(names), output))));
%! [status, needed] = system(sprintf('readelf -d "%s"', fullfile(output, 'supget.mex')));
%! assert(status, 0);
%! assert(! isempty(strfind(needed, 'libftd3xx_sim.so.1')));
%! assert(! isempty(regexp(needed, ['RUNPATH\)[^\n]*\[' regexptranslate('escape', fullfile(root, 'build', 'lib')) '\]'], 'once')));


## The linker arguments for the driver library, by the local function build_plugins.m uses (taken
## out of its source): GNU ld gets the file by name (-l:), the macOS linker, which has no -l:, the
## lib<name>.dylib form or the full path.
%!test
%! text = fileread(fullfile(getenv('FTBRIDGE_SOURCE_DIR'), 'build_plugins.m'));
%! source = regexp(text, '(?ms)^function flags = library_link_flags\(.*?^end$', 'match', 'once');
%! assert(! isempty(source), 'no function library_link_flags in build_plugins.m');
%! folder = tempname();
%! mkdir(folder);
%! file = fopen(fullfile(folder, 'library_link_flags.m'), 'w');
%! fwrite(file, source);
%! fclose(file);
%! addpath(folder);
%! c = {
%!   'Linux, vendor name',        '/opt/ftdi/libftd3xx.so',         false, {'-L/opt/ftdi', '-l:libftd3xx.so'}
%!   'Linux, versioned file',     '/opt/ftdi/libftd2xx.so.1.4.27',  false, {'-L/opt/ftdi', '-l:libftd2xx.so.1.4.27'}
%!   'macOS, lib<name>.dylib',    '/opt/ftdi/libftd3xx.dylib',      true,  {'-L/opt/ftdi', '-lftd3xx'}
%!   'macOS, versioned dylib',    '/usr/local/lib/libftd2xx.1.4.24.dylib', true, {'-L/usr/local/lib', '-lftd2xx.1.4.24'}
%!   'macOS, no lib prefix',      '/opt/ftdi/ftd3xx.dylib',         true,  {'/opt/ftdi/ftd3xx.dylib'}
%!   'macOS, only lib',           '/opt/ftdi/lib.dylib',            true,  {'/opt/ftdi/lib.dylib'}
%!   'macOS, not a dylib',        '/opt/ftdi/libftd2xx.a',          true,  {'/opt/ftdi/libftd2xx.a'}
%! };
%! unwind_protect
%!   for i = 1:rows(c)
%!     flags = library_link_flags(c{i, 2}, c{i, 3});
%!     expect_equal(flags, c{i, 4}, c{i, 1});
%!     if c{i, 3}
%!       expect_equal(any(strncmp(flags, '-l:', 3)), false, c{i, 1});
%!     end
%!   end
%! unwind_protect_cleanup
%!   rmpath(folder);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(folder, 's');
%! end_unwind_protect
