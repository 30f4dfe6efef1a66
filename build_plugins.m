function build_plugins(varargin)
% BUILD_PLUGINS  Build the bridge commands with the host's own mex command, no CMake needed.
%   build_plugins()
%   build_plugins('D3XX', d3xxLibrary, 'D2XX', d2xxLibrary, 'Output', folder)
%
%   Every pair is optional and the names are not case-sensitive.
%     'D3XX'    the FTDI D3XX library the sup* commands link: libftd3xx.so on Linux,
%               libftd3xx.dylib on macOS, the import library FTD3XX.lib on Windows.
%     'D2XX'    the FTDI D2XX library the hip* commands link: libftd2xx.so, libftd2xx.dylib,
%               FTD2XX.lib.
%     'Output'  the folder that receives the plug-ins and their help files; default: the folder
%               plugins/ beside this script. Add it to the path afterwards.
%   A library not given is the simulated one of a tree built with CMake (build/lib/), when it is
%   there; otherwise build_plugins asks for its path.
%
%   Run it in MATLAB (after `mex -setup C++`) or in Octave, from any folder. Each plug-in is
%   linked to its driver library and finds it at run time through its run path (Linux, macOS);
%   on Windows the driver DLL found beside the import library is copied next to the plug-ins.
%   A library that is missing, or one that lacks a call a plug-in makes, stops the build with one
%   line naming it.
%
%   The output folder is a toolbox: the plug-ins with their help files, the bridge objects
%   SupBridge and HipBridge, supload (reads supstream's files), the functions of toolbox/
%   (ftbridge_version and the rest), and Contents.m with ftbridge.m (help ftbridge lists them).
%   Built against the simulated driver libraries of a CMake-built tree, whose bench library lies
%   beside them, it also holds simbench, the bench's control.
%
%   See also mex, addpath.

  root = fileparts(mfilename('fullpath'));
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  options = parse_options(varargin, root);
  libraries = struct('D3XX', driver_library(options.D3XX, 'D3XX', 'ftd3xx', root), ...
                     'D2XX', driver_library(options.D2XX, 'D2XX', 'ftd2xx', root));

  % The commands to build, one row each in commands.tsv beside this script, and the driver library
  % each family's plug-ins link (by the option that names it).
  drivers = struct('usb3', 'D3XX', 'usb2', 'D2XX');
  commands = read_command_table(root, drivers);
  output = options.Output;
  if ~exist(output, 'dir') && ~mkdir(output)
    error('build_plugins:output', 'build_plugins: cannot create the output folder ''%s''.', output);
  end
  % Named absolutely, so the line that says what to add to the path holds from any folder.
  here = pwd;
  cd(output);
  output = pwd;
  cd(here);
  scratch = tempname();
  mkdir(scratch);
  cleanup = onCleanup(@() remove_folder(scratch));
  restoreFlags = onCleanup(set_octave_flags(isOctave));

  % What several plug-ins share is compiled once: all of platform/ and device/, and each family's
  % link; the driver interface (driver/) is headers only for the plug-ins.
  families = fieldnames(drivers)';
  includes = [{['-I' fullfile(root, 'platform')], ['-I' fullfile(root, 'driver')], ...
               ['-I' fullfile(root, 'device')]}, ...
              cellfun(@(family) ['-I' fullfile(root, family, 'link')], families, 'UniformOutput', false), ...
              host_definitions(isOctave)];
  shared = [cpp_sources(fullfile(root, 'platform')), cpp_sources(fullfile(root, 'device'))];
  % MATLAB's mex generates the interface-version query; Octave's does not.
  versionQuery = strcmp(shared, fullfile(root, 'platform', 'mex_api_version.cpp'));
  if ~isOctave
    shared(versionQuery) = [];
  end
  sharedObjects = compile_objects(shared, includes, scratch, isOctave);
  versionObject = {};
  if isOctave
    versionObject = sharedObjects(versionQuery);
  end
  links = struct();
  for f = 1:numel(families)
    links.(families{f}) = compile_objects(cpp_sources(fullfile(root, families{f}, 'link')), includes, ...
                                          scratch, isOctave);
  end

  for k = 1:numel(commands)
    command = commands(k);
    objects = sharedObjects;
    if strcmp(command.links, 'link')
      objects = [links.(command.family), objects];
    end
    driver = drivers.(command.family);
    link_plugin(command.name, command.sources, objects, libraries.(driver), includes, root, output, isOctave);
    copyfile(command.help, output);
  end
  % The bench's control, when both libraries are the bench's stand-ins: it links the bench core
  % they share, found beside the D3XX one, and reads recordings (driver/recording.cpp).
  bench = bench_library(libraries);
  if ~isempty(bench)
    benchIncludes = [includes, {['-I' fullfile(root, 'sim')]}];
    benchSources = [cellfun(@(name) fullfile(root, 'sim', name), ...
                            {'simbench_mex.cpp', 'control_usb2.cpp', 'control_replay.cpp'}, ...
                            'UniformOutput', false), {fullfile(root, 'driver', 'recording.cpp')}];
    link_plugin('simbench', benchSources, versionObject, ...
                bench, benchIncludes, root, output, isOctave);
    copyfile(fullfile(root, 'sim', 'simbench.m'), output);
  end
  functions = copy_toolbox_files(root, output);
  write_contents(root, output, commands, drivers, functions, ~isempty(bench));
  copy_driver_dlls(libraries, output);
  fprintf('build_plugins: %d plug-ins and their help files in %s\n', numel(commands), output);
  fprintf('build_plugins: addpath(''%s'') to use them\n', output);
end

% The bench core beside the D3XX library when both libraries are the bench's stand-ins, else ''.
function path = bench_library(libraries)
  path = '';
  [folder, d3xx] = fileparts(libraries.D3XX);
  [~, d2xx] = fileparts(libraries.D2XX);
  if isempty(regexp(d3xx, '^(lib)?ftd3xx_sim', 'once')) || isempty(regexp(d2xx, '^(lib)?ftd2xx_sim', 'once'))
    return;
  end
  if ispc
    candidates = {'simbench.lib', 'libsimbench.dll.a'};
  elseif ismac
    candidates = {'libsimbench.dylib'};
  else
    candidates = {'libsimbench.so'};
  end
  for k = 1:numel(candidates)
    if exist(fullfile(folder, candidates{k}), 'file') == 2
      path = fullfile(folder, candidates{k});
      return;
    end
  end
end

% The files of the toolbox beside the plug-ins: the bridge objects, supload, and every function
% and class of toolbox/ (a template toolbox/<name>.m.in with the version filled in, as the CMake
% build writes it). Gives the help files of the functions, in the order Contents.m lists them.
function functions = copy_toolbox_files(root, output)
  classes = {fullfile(root, 'usb3', 'commands', 'SupBridge.m'), ...
             fullfile(root, 'usb2', 'commands', 'HipBridge.m')};
  for k = 1:numel(classes)
    copyfile(classes{k}, output);
  end
  functions = {fullfile(root, 'usb3', 'commands', 'supload.m')};
  copyfile(functions{1}, output);
  listing = [dir(fullfile(root, 'toolbox', '*.m')); dir(fullfile(root, 'toolbox', '*.m.in'))];
  names = sort({listing.name});
  names(strcmp(names, 'Contents.m.in')) = [];
  values = project_version(root);
  for k = 1:numel(names)
    source = fullfile(root, 'toolbox', names{k});
    if numel(names{k}) > 3 && strcmp(names{k}(end-2:end), '.in')
      target = fullfile(output, names{k}(1:end-3));
      text = fileread(source);
      fields = fieldnames(values);
      for f = 1:numel(fields)
        text = strrep(text, ['@' fields{f} '@'], values.(fields{f}));
      end
      file = fopen(target, 'w');
      fwrite(file, text);
      fclose(file);
      functions{end + 1} = target;
    else
      copyfile(source, output);
      functions{end + 1} = source;
    end
  end
end

% The project's version, from the project() line of CMakeLists.txt, as the CMake build has it.
function values = project_version(root)
  version = regexp(fileread(fullfile(root, 'CMakeLists.txt')), 'project\(\w+\s+VERSION\s+(([0-9]+)\.([0-9]+)\.([0-9]+))', 'tokens', 'once');
  if isempty(version)
    error('build_plugins:contents', 'build_plugins: no project version in %s.', fullfile(root, 'CMakeLists.txt'));
  end
  values = struct('PROJECT_VERSION', version{1}, 'PROJECT_VERSION_MAJOR', version{2}, ...
                  'PROJECT_VERSION_MINOR', version{3}, 'PROJECT_VERSION_PATCH', version{4});
end

% Contents.m from toolbox/Contents.m.in, as the CMake build writes it: the version of
% CMakeLists.txt, today's date, and each command, object, function and the bench (when built)
% with the first line of its help.
function write_contents(root, output, commands, drivers, functions, withBench)
  template = fullfile(root, 'toolbox', 'Contents.m.in');
  if exist(template, 'file') ~= 2
    error('build_plugins:contents', 'build_plugins: no template of Contents.m at ''%s''.', template);
  end
  text = fileread(template);
  values = project_version(root);
  values.FTBRIDGE_RELEASE_DATE = datestr(now, 'dd-mmm-yyyy');
  families = fieldnames(drivers);
  for f = 1:numel(families)
    inFamily = strcmp({commands.family}, families{f});
    values.(['FTBRIDGE_CONTENTS_' families{f}]) = contents_entries({commands(inFamily).help});
  end
  values.FTBRIDGE_CONTENTS_BRIDGES = contents_entries({fullfile(root, 'usb3', 'commands', 'SupBridge.m'), ...
                                                      fullfile(root, 'usb2', 'commands', 'HipBridge.m')});
  values.FTBRIDGE_CONTENTS_TOOLBOX = contents_entries(functions);
  values.FTBRIDGE_CONTENTS_BENCH = '';
  if withBench
    values.FTBRIDGE_CONTENTS_BENCH = sprintf('\n%%\n%% Simulated bench\n%s', ...
                                             contents_entries({fullfile(root, 'sim', 'simbench.m')}));
  end
  names = fieldnames(values);
  for k = 1:numel(names)
    text = strrep(text, ['@' names{k} '@'], values.(names{k}));
  end
  left = regexp(text, '@[A-Za-z0-9_]+@', 'match', 'once');
  if ~isempty(left)
    error('build_plugins:contents', 'build_plugins: %s has %s, which build_plugins does not fill in.', template, left);
  end
  % ftbridge.m, the same comments, gives `help ftbridge` whatever the folder is called.
  for name = {'Contents.m', 'ftbridge.m'}
    file = fopen(fullfile(output, name{1}), 'w');
    fwrite(file, text);
    fclose(file);
  end
end

% One line per help file: "%   name      - the first line of its help without the name".
function entries = contents_entries(helpFiles)
  lines = cell(1, numel(helpFiles));
  for k = 1:numel(helpFiles)
    [~, name] = fileparts(helpFiles{k});
    first = regexp(fileread(helpFiles{k}), '(?m)^\s*%[A-Za-z][A-Za-z0-9_]*[ \t]+([^ \t\r\n][^\r\n]*)', 'tokens', 'once');
    if isempty(first)
      error('build_plugins:contents', 'build_plugins: %s does not start with ''%%NAME  what it does''.', helpFiles{k});
    end
    lines{k} = sprintf('%%   %-9s - %s', name, first{1});
  end
  entries = strjoin(lines, sprintf('\n'));
end

% The rows of commands.tsv (its header says what the columns mean), with the sources and the
% help file as full paths. A row the build could not follow stops it with one line naming it.
function commands = read_command_table(root, drivers)
  file = fullfile(root, 'commands.tsv');
  if exist(file, 'file') ~= 2
    error('build_plugins:table', 'build_plugins: no table of the commands at ''%s''.', file);
  end
  lines = regexp(fileread(file), '\r?\n', 'split');
  lines = lines(~cellfun(@isempty, lines) & ~strncmp(lines, '#', 1));
  commands = struct('name', {}, 'family', {}, 'sources', {}, 'help', {}, 'links', {});
  if isempty(lines) || ~strcmp(lines{1}, sprintf('name\tfamily\tsources\thelp\tlinks'))
    error('build_plugins:table', 'build_plugins: %s does not start with the row of column names.', file);
  end
  for k = 2:numel(lines)
    fields = regexp(lines{k}, '\t', 'split');
    if numel(fields) ~= 5 || any(cellfun(@isempty, fields)) || ~isfield(drivers, fields{2}) ...
       || ~any(strcmp(fields{5}, {'platform', 'link'}))
      error('build_plugins:table', 'build_plugins: the row ''%s'' of %s is not one the build can follow.', ...
            lines{k}, file);
    end
    sources = regexp(fields{3}, ' +', 'split');
    sources = cellfun(@(source) fullfile(root, source), sources(~cellfun(@isempty, sources)), ...
                      'UniformOutput', false);
    commands(end + 1) = struct('name', fields{1}, 'family', fields{2}, 'sources', {sources}, ...
                               'help', fullfile(root, fields{4}), 'links', fields{5});
  end
end

% The C++ sources of one folder, by name.
function sources = cpp_sources(folder)
  listing = dir(fullfile(folder, '*.cpp'));
  sources = sort(cellfun(@(name) fullfile(folder, name), {listing.name}, 'UniformOutput', false));
end

function options = parse_options(arguments, root)
  options = struct('D3XX', '', 'D2XX', '', 'Output', fullfile(root, 'plugins'));
  names = fieldnames(options);
  if mod(numel(arguments), 2) ~= 0
    error('build_plugins:arguments', 'build_plugins: arguments come in name, value pairs.');
  end
  for k = 1:2:numel(arguments)
    name = arguments{k};
    value = arguments{k + 1};
    match = [];
    if ischar(name)
      match = find(strcmpi(name, names));
    end
    if isempty(match)
      error('build_plugins:arguments', 'build_plugins: unknown option; use ''D3XX'', ''D2XX'' or ''Output''.');
    end
    if ~ischar(value) || isempty(value)
      error('build_plugins:arguments', 'build_plugins: ''%s'' takes a non-empty path.', names{match});
    end
    options.(names{match}) = value;
  end
end

% The library given, else the simulated one of a CMake-built tree, else the path the user types.
function path = driver_library(path, label, simulatedName, root)
  if isempty(path)
    if ispc
      candidates = {[simulatedName '_sim.lib'], ['lib' simulatedName '_sim.dll.a']};
    elseif ismac
      candidates = {['lib' simulatedName '_sim.dylib']};
    else
      candidates = {['lib' simulatedName '_sim.so']};
    end
    for k = 1:numel(candidates)
      candidate = fullfile(root, 'build', 'lib', candidates{k});
      if exist(candidate, 'file')
        path = candidate;
        break;
      end
    end
  end
  if isempty(path)
    path = input(sprintf('Path of the %s library: ', label), 's');
  end
  if isempty(path) || ~ischar(path) || exist(path, 'file') ~= 2
    error('build_plugins:missingLibrary', 'build_plugins: no %s library at ''%s''.', label, char(path));
  end
  % The path goes into the plug-in's run path, where a relative one would depend on the folder
  % the host was started in.
  path = absolute_path(path);
end

function path = absolute_path(path)
  [folder, name, extension] = fileparts(path);
  if isempty(folder)
    folder = pwd;
  end
  here = pwd;
  cd(folder);
  folder = pwd;
  cd(here);
  path = fullfile(folder, [name extension]);
end

% Compiles each source once into a folder of its own and returns the object files.
function objects = compile_objects(sources, includes, scratch, isOctave)
  objects = cell(1, numel(sources));
  for k = 1:numel(sources)
    [~, name] = fileparts(sources{k});
    folder = fullfile(scratch, name);
    mkdir(folder);
    if isOctave
      arguments = [{'-c'}, includes, {sources{k}, '-o', fullfile(folder, [name '.o'])}];
    else
      arguments = [{'-c', '-silent'}, includes, matlab_compile_flags(), {sources{k}, '-outdir', folder}];
    end
    run_mex(arguments, name);
    found = dir(fullfile(folder, [name '.*']));
    if isempty(found)
      error('build_plugins:buildFailed', 'build_plugins: %s.cpp gave no object file.', name);
    end
    objects{k} = fullfile(folder, found(1).name);
  end
end

function link_plugin(name, sources, objects, library, includes, root, output, isOctave)
  libraryFolder = fileparts(library);
  linkerFlags = {};
  if isunix && ~ismac
    % --no-undefined: a plug-in missing a call of its driver library fails here instead of
    % loading later, by chance, on names another plug-in brought into the host's global scope.
    linkerFlags = {'-Wl,--no-undefined', ['-Wl,-rpath,' libraryFolder]};
    if isOctave
      % Only the two entry points leave the plug-in (MATLAB's mex applies its own list). Octave's
      % mex leaves the host's calls to be found at load time; named here, --no-undefined can
      % check everything else.
      linkerFlags = [linkerFlags, ...
                     {['-Wl,--version-script=' fullfile(root, 'cmake', 'plugin_exports.map')], ...
                      ['-L' strtrim(mkoctfile('-p', 'OCTLIBDIR'))], '-loctinterp', '-loctave'}];
    end
  elseif ismac
    linkerFlags = {['-Wl,-rpath,' libraryFolder]};
  end
  if isOctave
    arguments = [includes, sources, objects, library_link_flags(library, ismac), linkerFlags, ...
                 {'-o', fullfile(output, [name '.' mexext()])}];
  else
    linkFlags = {};
    if ~isempty(linkerFlags)
      linkFlags = {sprintf('LDFLAGS=$LDFLAGS %s', strjoin(linkerFlags, ' '))};
    end
    % libut holds utIsInterruptPending, through which the long waits see a pending Ctrl-C.
    arguments = [{'-silent'}, includes, matlab_compile_flags(), linkFlags, sources, objects, ...
                 {library, '-lut', '-output', name, '-outdir', output}];
  end
  run_mex(arguments, name);
  fprintf('build_plugins: %s.%s\n', name, mexext());
end

% The linker arguments that link LIBRARY (a full path) with Octave's mex. GNU ld takes the file by
% its name (-l:file), whatever it is called; the macOS linker has no -l:, so there a library named
% lib<name>.dylib goes in as -L<folder> -l<name>, and one of any other name by its full path.
function flags = library_link_flags(library, mac)
  [folder, name, extension] = fileparts(library);
  if ~mac
    flags = {['-L' folder], ['-l:' name extension]};
  elseif strncmp(name, 'lib', 3) && numel(name) > 3 && strcmp(extension, '.dylib')
    flags = {['-L' folder], ['-l' name(4:end)]};
  else
    flags = {library};
  end
end

% Which host's pending-interrupt flag platform/host_interrupt.cpp reads.
function definitions = host_definitions(isOctave)
  if isOctave
    definitions = {'-DFTBRIDGE_HOST_OCTAVE'};
  else
    definitions = {'-DFTBRIDGE_HOST_MATLAB'};
  end
end

% The sources are C++17; MATLAB's mex may default to an older standard.
function flags = matlab_compile_flags()
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17'};
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17'};
  end
end

function run_mex(arguments, what)
  try
    mex(arguments{:});
  catch
    error('build_plugins:buildFailed', ...
          'build_plugins: %s did not build (the compiler''s or linker''s messages are above).', what);
  end
end

% Octave's mex reads its compiler flags from the environment: C++17 for the duration of the build.
function restore = set_octave_flags(isOctave)
  restore = @keep_flags;
  if ~isOctave
    return;
  end
  previous = getenv('CXXFLAGS');
  setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17']);
  restore = @() setenv('CXXFLAGS', previous);
end

function keep_flags()
end

% On Windows the plug-ins find their driver DLLs beside them.
function copy_driver_dlls(libraries, output)
  if ~ispc
    return;
  end
  labels = fieldnames(libraries);
  for k = 1:numel(labels)
    % FTD3XX.lib comes with FTD3XX.dll; a MinGW import library libname.dll.a with libname.dll.
    [folder, name] = fileparts(libraries.(labels{k}));
    name = regexprep(name, '\.dll$', '');
    candidates = {fullfile(folder, [name '.dll']), fullfile(folder, [regexprep(name, '^lib', '') '.dll'])};
    found = candidates(cellfun(@(candidate) exist(candidate, 'file') == 2, candidates));
    if isempty(found)
      fprintf('build_plugins: put the %s DLL beside the plug-ins or on the system path\n', labels{k});
    else
      copyfile(found{1}, output);
    end
  end
end

function remove_folder(folder)
  if exist(folder, 'dir')
    if exist('OCTAVE_VERSION', 'builtin') ~= 0
      % An interactive Octave would otherwise ask before removing the scratch folder.
      confirm_recursive_rmdir(false, 'local');
    end
    rmdir(folder, 's');
  end
end
