% The driver calls each command of commands.tsv makes on its main path, in order, with the
% arguments the transcript records for them (inputs and the values handed back), on a bench that
% answers at once. One row per command: a change that moves a wire rule between command, link and
% platform must leave every row as it is. Each command's own tests check the bytes and the failure paths.

%!function calls = recorded_calls(family)
%!  % The transcript as one text per call, 'FT_Name(a, b)', merged repeats written out.
%!  T = simbench('transcript', family);
%!  calls = {};
%!  for k = 1:numel(T)
%!    args = strjoin(arrayfun(@(v) sprintf('%.17g', v), T(k).args, 'UniformOutput', false), ', ');
%!    calls(end + 1:end + T(k).repeat) = {sprintf('%s(%s)', T(k).fn, args)};
%!  end
%!endfunction

%!function calls = opening_calls(family)
%!  % What opening the first bridge of a fresh bench calls: the list, the open by index, the
%!  % version, and for the USB 2 bridge its configuration.
%!  calls = {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'};
%!  if strcmp(family, 'usb3')
%!    calls = [calls, {'FT_Create(0, 16)', 'FT_GetDriverVersion(16973828)'}];
%!  else
%!    calls = [calls, {'FT_Open(0)', 'FT_GetDriverVersion(135720)', 'FT_SetLatencyTimer(2)', ...
%!                     'FT_GetLatencyTimer(2)', 'FT_ResetDevice()', 'FT_SetBaudRate(230400)', ...
%!                     'FT_SetDataCharacteristics(8, 0, 0)'}];
%!  end
%!endfunction

%!test
%! % The open commands from a fresh bench: the list, the open by index, the version, and for the
%! % USB 2 bridge its configuration.
%! simbench('reset');
%! evalc('[ok3, h3, name3] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
%! evalc('[ok2, h2, name2] = hipopen(''Single RS232-HS'', 0);');
%! assert([ok3, ok2], [1, 1]);
%! assert(recorded_calls('usb3'), opening_calls('usb3'));
%! assert(recorded_calls('usb2'), opening_calls('usb2'));

%!test
%! % The commands that take a handle, each on a bridge just opened.
%! % The Linux form of the D3XX calls: blocking calls carry their time-out (1 s for frames, 1 s
%! % plus 1 ms per KiB for a block), reads are queued with FT_ReadPipeAsync on FIFO 0.
%! w3 = 'FT_WritePipe(2, 8, 1000)';
%! r3 = 'FT_ReadPipe(130, 8, 1000)';
%! line = 'FT_Write(9)';
%! empty = 'FT_GetQueueStatus(0)';
%! cases = {
%!   @supget,   {5},          2, {w3, r3}
%!   @supput,   {5, 42},      1, {w3, r3}
%!   @supfifo,  {5, 4},       5, [repmat({w3, r3}, 1, 5), {w3, 'FT_ReadPipe(130, 32, 1000)'}]
%!   @supflow,  {5, 4},       5, [repmat({w3, r3}, 1, 3), {w3, 'FT_InitializeOverlapped()', ...
%!                                'FT_ReadPipeAsync(0, 32)', 'FT_GetOverlappedResult(0)', ...
%!                                'FT_ReleaseOverlapped()'}]
%!   @supblock, {0, 0, 7, 0}, 2, {'FT_WritePipe(2, 12, 1000)', 'FT_ReadPipe(130, 2, 1000)', w3, ...
%!                                r3, w3, 'FT_ReadPipe(130, 16, 1000)'}
%!   @supshut,  {},           1, {'FT_Close()'}
%!   @hipget,   {5},          2, {empty, line, 'FT_GetQueueStatus(5)', 'FT_Read(5)'}
%!   @hipput,   {5, 42},      1, {line}
%!   @hipfifo,  {5, 4},       5, [{empty, empty}, repmat({line}, 1, 4), ...
%!                                {'FT_GetQueueStatus(32)', 'FT_Read(32)'}]
%!   @hipblock, {1, 0, 7, 0}, 2, [{empty, empty}, repmat({line}, 1, 7), ...
%!                                {'FT_GetQueueStatus(16)', 'FT_Read(16)'}]
%!   @hippins,  {255, 1},     1, {'FT_SetBitMode(255, 1)'}
%!   @hipshut,  {},           1, {'FT_Close()'}
%! };
%! for c = 1:rows(cases)
%!   [command, rest, nout, expected] = cases{c, :};
%!   name = func2str(command);
%!   simbench('reset');
%!   if strncmp(name, 'sup', 3)
%!     family = 'usb3';
%!     h = usb3_open_bridge();
%!     simbench('set', 'fill_rate', Inf);
%!   else
%!     family = 'usb2';
%!     h = usb2_open_bridge('instant');
%!   end
%!   outputs = {};
%!   evalc('outputs = call_with_outputs(nout, command, h, rest{:});');
%!   expect_equal(outputs{1}, 1, name);
%!   expect_equal(recorded_calls(family), expected, name);
%! end
%! % Every command of commands.tsv is pinned: the open commands in the test above, the list,
%! % open-by-index and handle-check commands and supstream in the tests below, the rest here.
%! pinned = [{'supopen', 'hipopen', 'suplist', 'hiplist', 'supopenindex', 'hipopenindex', ...
%!            'supholds', 'hipholds', 'supstream'}, ...
%!           cellfun(@func2str, cases(:, 1)', 'UniformOutput', false)];
%! expect_equal(sort(pinned), sort({command_table().name}), 'commands with a pinned sequence');

%!test
%! % The list commands, the open by index (the same open as the open commands') and the handle
%! % checks, on a fresh bench; with no bridge attached the list is not fetched.
%! simbench('reset');
%! evalc('[ok3, list3] = suplist();');
%! evalc('[ok2, list2] = hiplist();');
%! assert(recorded_calls('usb3'), {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'});
%! assert(recorded_calls('usb2'), {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'});
%! simbench('clear_transcript');
%! evalc('[ok3, h3, name3] = supopenindex(0);');
%! evalc('[ok2, h2, name2] = hipopenindex(0);');
%! assert([ok3, ok2], [1, 1]);
%! assert(recorded_calls('usb3'), opening_calls('usb3'));
%! assert(recorded_calls('usb2'), opening_calls('usb2'));
%! simbench('clear_transcript');
%! evalc('[ok3, held3] = supholds(h3);');
%! evalc('[ok2, held2] = hipholds(h2);');
%! assert([ok3, held3, ok2, held2], [1, 1, 1, 1]);
%! assert(recorded_calls('usb3'), {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'});
%! assert(recorded_calls('usb2'), {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'});
%! simbench('reset');
%! simbench('devices', 'usb3', []);
%! simbench('devices', 'usb2', []);
%! evalc('[ok3, list3] = suplist();');
%! evalc('[ok2, list2] = hiplist();');
%! assert([ok3, ok2], [1, 1]);
%! assert(recorded_calls('usb3'), {'FT_CreateDeviceInfoList(0)'});
%! assert(recorded_calls('usb2'), {'FT_CreateDeviceInfoList(0)'});

%!test
%! % supstream, which runs its stream on a worker thread: to a file, the driver's list (for the
%! % side file's bridge description), then the records, the short set-up and the stream request;
%! % then reads on the input pipe that ask for the count's bytes exactly, each collected, and at
%! % the end every record released; to memory the same without the list. How many reads are kept
%! % queued and how large each is are the stream engine's tuning, not pinned here.
%! setup = [repmat({'FT_WritePipe(2, 8, 1000)', 'FT_ReadPipe(130, 8, 1000)'}, 1, 3), ...
%!          {'FT_WritePipe(2, 8, 1000)'}];
%! list = {'FT_CreateDeviceInfoList(1)', 'FT_GetDeviceInfoList(1, 1)'};
%! file = [tempname() '.u16'];
%! cases = {file, 4, list; '', 2 * 131072 + 1, cell(1, 0); '', 10 * 131072, cell(1, 0)};
%! for c = 1:rows(cases)
%!   [target, count, before] = cases{c, :};
%!   simbench('reset');
%!   h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   [ok, id] = supstream('start', h, 5, count, target);
%!   started = tic;
%!   while supstream('status', id).running && toc(started) < 10
%!     pause(0.01);
%!   end
%!   s = supstream('stop', id);
%!   name = sprintf('supstream of %d', count);
%!   expect_equal({ok, s.ended}, {1, 'count'}, name);
%!   calls = recorded_calls('usb3');
%!   expect_equal(calls(1:numel(before)), before, name);
%!   calls = calls(numel(before) + 1:end);
%!   records = sum(strcmp(calls, 'FT_InitializeOverlapped()'));
%!   expect_equal(calls(1:records + numel(setup)), ...
%!                [repmat({'FT_InitializeOverlapped()'}, 1, records), setup], name);
%!   stream = calls(records + numel(setup) + 1:end);
%!   expect_equal(stream(end - records + 1:end), repmat({'FT_ReleaseOverlapped()'}, 1, records), name);
%!   stream = stream(1:end - records);
%!   asked = regexp(stream, '^FT_ReadPipeAsync\(0, (\d+)\)$', 'tokens', 'once');
%!   reads = ! cellfun(@isempty, asked);
%!   collects = strcmp(stream, 'FT_GetOverlappedResult(0)');
%!   expect_equal(all(reads | collects), true, [name ': only reads and collects']);
%!   expect_equal(sum(cellfun(@(t) str2double(t{1}), asked(reads))), 8 * count, name);
%!   expect_equal(sum(collects), sum(reads), name);
%!   expect_equal(records >= 1 && records <= sum(reads), true, name);
%! end
%! delete(file);
%! delete([file '.json']);
