% supstream against the simulated bench: streams to a file and to memory, what reaches the host
% and what crossed the wire, the ways a stream ends, the refusals at its start, its lifetime.

%!function s = wait_for_end(id, seconds)
%!  % The status once the stream has ended by itself (the test fails after `seconds`).
%!  started = tic;
%!  s = supstream('status', id);
%!  while s.running
%!    assert(toc(started) < seconds, 'the stream did not end within %g s', seconds);
%!    pause(0.01);
%!    s = supstream('status', id);
%!  end
%!endfunction

%!function file = new_file()
%!  file = [tempname() '.u16'];
%!endfunction

%!function remove_files(file)
%!  for name = {file, [file '.json']}
%!    if exist(name{1}, 'file')
%!      delete(name{1});
%!    end
%!  end
%!endfunction

%!test
%! % The file reads in Python as documented: numpy.fromfile(file, '<u2').reshape(-1, 4) gives one
%! % row an entry, w0 to w3.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! file = new_file();
%! [ok, id] = supstream('start', h, 70000, 1000, file);
%! s = wait_for_end(id, 5);
%! script = [tempname() '.py'];
%! fid = fopen(script, 'w');
%! fprintf(fid, ['import sys, numpy\ne = numpy.fromfile(sys.argv[1], "<u2").reshape(-1, 4)\n' ...
%!               'print(e.shape[0], *[int(v) for v in e[[0, 1, 999]].flatten()])\n']);
%! fclose(fid);
%! % The first Python on the path may lack NumPy where the system's own has it (Debian's
%! % python3-numpy, which tools/install-deps.sh installs).
%! python = '';
%! for candidate = {'python3', '/usr/bin/python3'}
%!   if isempty(python) && system([candidate{1} ' -c "import numpy" 2>/dev/null']) == 0
%!     python = candidate{1};
%!   end
%! end
%! assert(! isempty(python), 'no python3 with numpy');
%! [status, out] = system(sprintf('%s "%s" "%s"', python, script, file));
%! delete(script);
%! assert(status == 0, out);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, 1000);
%! rows = [p0; p1; p2; p3];
%! assert(str2num(out), [1000, reshape(rows(:, [1, 2, 1000]), 1, [])]);
%! remove_files(file);
%! ok = supshut(h);

%!test
%! % A stream of a count that spans several reads (1 MiB each) to a file: every entry in wire
%! % order, the set-up and the stream request on the wire, and the side file.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 2e6);
%! simbench('register', 'usb3', 1, 619, 5);
%! file = new_file();
%! count = 3 * 131072 + 77;
%! text = evalc('[ok, id] = supstream(''start'', h, 70000, count, file);');
%! assert(text, '');
%! assert([ok, id > 0], [1, 1]);
%! s = wait_for_end(id, 10);
%! assert({s.running, s.entries, s.bytes, s.ended, s.status, s.lost, s.file}, ...
%!        {false, count, 8 * count, 'count', 0, 0, file});
%! assert(s.rate > 1e6 && s.rate < 2.1e6);
%! [w0, w1, w2, w3, info] = supload(file);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, count);
%! assert(class(w0), 'uint16');
%! assert(double([w0; w1; w2; w3]), [p0; p1; p2; p3]);
%! f = usb3acq_frames(simbench('wire', 'usb3'));
%! assert(f(1:4, 1:3), [87 618 1; 87 617 4464; 87 616 39293; 83 0 0]);
%! assert(rows(f), 4);
%! assert(simbench('register', 'usb3', 1, 619), 5);
%! assert({info.format_version, info.setup, info.count, info.entries, info.ended, info.status, ...
%!         info.file_entries, info.words_per_entry}, {1, 70000, count, count, 'count', 0, count, 4});
%! assert(info.bridge, struct('description', 'FTDI SuperSpeed-FIFO Bridge', ...
%!                            'serial_number', 'SIM30001'));
%! assert(regexp(info.start_utc, '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$', 'once'), 1);
%! assert(abs(info.seconds - s.seconds) < 1e-3);
%! % A range of the file, and one that runs past its end
%! [r0, r1, r2, r3] = supload(file, 131070, 5);
%! assert(double([r0; r1; r2; r3]), [p0(131071:131075); p1(131071:131075); p2(131071:131075); ...
%!                                   p3(131071:131075)]);
%! [r0, ~, ~, r3] = supload(file, count - 2, 10);
%! assert(double([r0; r3]), [p0(end - 1:end); p3(end - 1:end)]);
%! s2 = supstream('stop', id);
%! assert(s2, s);
%! remove_files(file);
%! ok = supshut(h);

%!test
%! % To memory, endless: reads drained while it runs and after the stop give every entry once,
%! % in order, however the reads fall on the driver's transfers.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e6);
%! [ok, id] = supstream('start', h, 3932160, Inf, '');
%! assert(ok, 1);
%! got = zeros(4, 0);
%! for n = [1, 1000, 200000, Inf]
%!   pause(0.15);
%!   [ok, w0, w1, w2, w3] = supstream('read', id, n);
%!   assert(ok, 1);
%!   assert(numel(w0) <= n);
%!   got = [got, double([w0; w1; w2; w3])];
%! end
%! s = supstream('stop', id);
%! assert({s.running, s.ended, s.lost}, {false, 'stopped', 0});
%! [ok, w0, w1, w2, w3] = supstream('read', id, Inf);
%! got = [got, double([w0; w1; w2; w3])];
%! assert(columns(got), s.entries);
%! assert(s.entries > 131072);
%! [p0, p1, p2, p3] = simbench('pattern', 3932160, 0, s.entries);
%! assert(got, [p0; p1; p2; p3]);
%! [ok, w0, w1, w2, w3] = supstream('read', id, 10);
%! assert({ok, size(w0)}, {1, [1 0]});
%! ok = supshut(h);

%!test
%! % A full ring keeps the entries it holds and counts the ones that came after as lost.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 4e6);
%! [ok, id] = supstream('start', h, 70000, 5 * 131072, '', 131072);
%! assert(ok, 1);
%! s = wait_for_end(id, 10);
%! assert({s.ended, s.entries, s.lost}, {'count', 5 * 131072, 4 * 131072});
%! [ok, w0, w1, w2, w3] = supstream('read', id, Inf);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, 131072);
%! assert(double([w0; w1; w2; w3]), [p0; p1; p2; p3]);
%! supstream('stop', id);
%! ok = supshut(h);

%!test
%! % How a stream ends without a stop: what the status says, the line it prints once, and the
%! % file, which keeps every entry that arrived.
%! %   name, set-up of the bench, ended, status, line
%! cases = {
%!   'device sends short', @() simbench('set', 'short_block', 8 * 1000), 'short', 0, ...
%!       'the stream ended after 130072 entries'
%!   'device stops: pipe time-out', @() simbench('set', 'level_cap', 200000), 'timeout', 19, ...
%!       'the device sent nothing within the pipe''s time-out (ftStatus: 19)'
%!   'driver fails a read', @() simbench('fault', 'usb3', 'FT_GetOverlappedResult', 3, 4), ...
%!       'error', 4, 'the driver failed the stream (ftStatus: 4)'
%!   'driver refuses a re-queue', [], 'error', 5, 'the driver refused a read (ftStatus: 5)'
%! };
%! % At 2e6 entries a second the reads queued hold the device for seconds: its FIFO cannot
%! % overflow while the worker is away, however slow the machine. The re-queue's fault is armed
%! % once the stream runs, so the next read queued is refused, whatever the queue's depth.
%! rearm = {'', '', '', @() simbench('fault', 'usb3', 'FT_ReadPipeAsync', 1, 5)};
%! for c = 1:rows(cases)
%!   [name, arrange, ended, status, line] = cases{c, :};
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', 2e6);
%!   simbench('set', 'pipe_timeout_ms', 50);
%!   if ~isempty(arrange)
%!     arrange();
%!   end
%!   file = new_file();
%!   [ok, id] = supstream('start', h, 70000, Inf, file);
%!   expect_equal(ok, 1, name);
%!   if ~isempty(rearm{c})
%!     rearm{c}();
%!   end
%!   started = tic;
%!   while true
%!     text = evalc('s = supstream(''status'', id);');
%!     if ~s.running || toc(started) > 10
%!       break;
%!     end
%!     expect_equal(text, '', name);
%!     pause(0.01);
%!   end
%!   expect_equal({s.running, s.ended, s.status}, {false, ended, status}, name);
%!   expect_equal(text, sprintf('   ---- supstream: %s! ----\n', line), name);
%!   text = evalc('s2 = supstream(''stop'', id);');
%!   expect_equal({text, s2}, {'', s}, [name ': the line is shown once']);
%!   [w0, ~, ~, w3, info] = supload(file);
%!   expect_equal({numel(w0), info.entries, info.ended, info.status}, ...
%!                {s.entries, s.entries, ended, status}, name);
%!   [p0, ~, ~, p3] = simbench('pattern', 70000, 0, s.entries);
%!   expect_equal(double([w0; w3]), [p0; p3], name);
%!   remove_files(file);
%! end

%!test
%! % Closing the bridge under a running stream ends it with the driver's refusal of the closed
%! % handle, and the host goes on.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e6);
%! [ok, id] = supstream('start', h, 70000, Inf, '');
%! pause(0.2);
%! evalc('ok = supshut(h);');
%! assert(ok, 1);
%! text = evalc('s = wait_for_end(id, 5);');
%! assert({s.running, s.ended, s.status}, {false, 'error', 1});
%! assert(text, sprintf('   ---- supstream: the driver failed the stream (ftStatus: 1)! ----\n'));
%! assert(s.entries > 0);
%! [ok, w0, w1, w2, w3] = supstream('read', id, Inf);
%! assert(numel(w0), s.entries);

%!test
%! % A full disk ends the stream with 'error' and the system's reason; what was written stays.
%! if ~isunix() || ~exist('/dev/full', 'file')
%!   return;
%! end
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 2e6);
%! file = new_file();
%! symlink('/dev/full', file);
%! [ok, id] = supstream('start', h, 70000, Inf, file);
%! assert(ok, 1);
%! text = evalc('s = wait_for_end(id, 5);');
%! assert({s.ended, s.entries}, {'error', 0});
%! assert(text, sprintf('   ---- supstream: writing %s failed (No space left on device); the stream was ended! ----\n', file));
%! % A device gets no side file.
%! assert(exist([file '.json'], 'file'), 0);
%! remove_files(file);
%! ok = supshut(h);

%!test
%! % Refusals before the stream runs: ok 0, id 0, a line, nothing running, no file left, and
%! % nothing after the failing step on the wire.
%! %   name, bench fault (or []), count, file ('*' = a new one), ring, line (a regexp)
%! existing = new_file();
%! fclose(fopen(existing, 'w'));
%! sidecar = new_file();
%! fclose(fopen([sidecar '.json'], 'w'));
%! cases = {
%!   'count 0', [], 0, '*', [], 'the entry count must be 1 to 2\^53 or Inf'
%!   'negative count', [], -5, '*', [], 'the entry count must be 1 to 2\^53 or Inf'
%!   'NaN count', [], NaN, '', [], 'the entry count must be 1 to 2\^53 or Inf'
%!   'count beyond 2^53', [], 2^53 + 2, '', [], 'the entry count must be 1 to 2\^53 or Inf'
%!   'ring too small', [], 10, '', 131071, 'the ring holds 131072 to 536870912 entries'
%!   'ring too large', [], 10, '', 2^29 + 1, 'the ring holds 131072 to 536870912 entries'
%!   'count beyond 2^53 as uint64', [], uint64(2^53) + 1, '', [], 'the entry count must be 1 to 2\^53 or Inf'
%!   'existing file', [], 10, existing, [], 'exists; give a new file name'
%!   'existing side file', [], 10, sidecar, [], '.json exists; give a new file name'
%!   'folder missing', [], 10, '/no/such/folder/x.u16', [], 'cannot create /no/such/folder/x.u16'
%!   'records refused', {'FT_InitializeOverlapped', 1, 5}, 10, '*', [], 'FT_InitializeOverlapped Failed'
%!   'set-up write fails', {'FT_WritePipe', 2, 4}, 10, '*', [], 'Transmission ERROR in supstream during WriteUSB'
%!   'stream request fails', {'FT_WritePipe', 4, 4}, 10, '*', [], 'SetStream failed'
%!   'first read refused', {'FT_ReadPipeAsync', 1, 6}, 10, '*', [], 'the driver refused the stream''s reads'
%! };
%! for c = 1:rows(cases)
%!   [name, fault, count, file, ring, line] = cases{c, :};
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   if strcmp(file, '*')
%!     file = new_file();
%!   end
%!   if ~isempty(fault)
%!     simbench('fault', 'usb3', fault{:});
%!   end
%!   inputs = {'start', h, 70000, count, file};
%!   if ~isempty(ring)
%!     inputs{end + 1} = ring;
%!   end
%!   text = evalc('[ok, id] = supstream(inputs{:});');
%!   expect_equal([ok, id], [0, 0], name);
%!   expect_equal(isempty(regexp(text, line, 'once')), false, [name ': ' text]);
%!   if ~isempty(fault)
%!     expect_equal(simbench('fired', 'usb3', fault{1}), 1, name);
%!   end
%!   if ~isempty(file) && ~strcmp(file, existing) && ~strcmp(file, sidecar)
%!     expect_equal([exist(file, 'file'), exist([file '.json'], 'file')], [0, 0], name);
%!   end
%!   % Nothing is left queued: every record made was released, and the next stream runs.
%!   T = simbench('transcript', 'usb3');
%!   expect_equal(driver_calls(T, 'FT_InitializeOverlapped') - ...
%!                (strcmp(name, 'records refused')), driver_calls(T, 'FT_ReleaseOverlapped'), name);
%!   simbench('clear_faults');
%!   [ok, id] = supstream('start', h, 70000, 10, '');
%!   s = wait_for_end(id, 5);
%!   expect_equal(s.ended, 'count', name);
%! end
%! delete(existing);
%! expect_equal(exist(sidecar, 'file'), 0, 'the side file''s data file is not made');
%! delete([sidecar '.json']);

%!test
%! % 'stop' ends a running stream at once, not after a pipe time-out, and a stream that ended
%! % keeps its own ending.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e5);
%! simbench('set', 'pipe_timeout_ms', 60000);
%! [ok, id] = supstream('start', h, 70000, Inf, '');
%! pause(0.3);
%! started = tic;
%! s = supstream('stop', id);
%! took = toc(started);
%! assert(took < 0.5, 'stop took %.3f s', took);
%! assert({s.running, s.ended}, {false, 'stopped'});
%! assert(supstream('stop', id), s);
%! assert(supstream('status', id), s);
%! ok = supshut(h);

%!test
%! % Text in the side file: a Description with quotes, a backslash and a control character, and
%! % a file name with a quote and non-ASCII letters, come back as they were.
%! simbench('reset');
%! description = sprintf('Lab "A"\\B\tX');
%! simbench('devices', 'usb3', struct('Description', description, 'SerialNumber', 'S/N "7"'));
%! simbench('set', 'fill_rate', Inf);
%! [ok, h, name] = deal(0);
%! evalc('[ok, h, name] = supopen(description);');
%! assert(ok, 1);
%! file = [tempname() ' "quoted" é.u16'];
%! [ok, id] = supstream('start', h, 1, 4, file);
%! s = wait_for_end(id, 5);
%! [~, ~, ~, ~, info] = supload(file);
%! [~, name, ext] = fileparts(file);
%! assert({info.bridge.description, info.bridge.serial_number, info.data_file}, ...
%!        {description, 'S/N "7"', [name ext]});
%! remove_files(file);
%! ok = supshut(h);

%!test
%! % The handle reaches the driver whole, 2^63 and above, from a double or a uint64.
%! for form = {@(h) h, @(h) uint64(h)}
%!   simbench('reset');
%!   simbench('set', 'usb3_handle_base', 2^63 + 4096);
%!   h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   [ok, id] = supstream('start', form{1}(h), 1, 10, '');
%!   s = wait_for_end(id, 5);
%!   assert({ok, s.ended}, {1, 'count'});
%!   T = simbench('transcript', 'usb3');
%!   assert(unique([T.handle]), 2^63 + 4096);
%! end

%!test
%! % Verbs, ids, argument counts and inputs that are refused with an error.
%! simbench('reset'); h = usb3_open_bridge();
%! cases = {
%!   {},                                   1, 'MATLAB:yprime:invalidNumInputs'
%!   {'begin', 1, 2, 3, 4, 5, 6},          1, 'MATLAB:yprime:invalidNumInputs'
%!   {'begin', 1},                         1, 'supstream:unknownVerb'
%!   {42, 1},                              1, 'supstream:unknownVerb'
%!   {'status', 12345},                    1, 'supstream:unknownId'
%!   {'stop', NaN},                        1, 'supstream:unknownId'
%!   {'read', 12345, 1},                   5, 'supstream:unknownId'
%!   {'status'},                           1, 'MATLAB:yprime:invalidNumInputs'
%!   {'status', 1, 2},                     1, 'MATLAB:yprime:invalidNumInputs'
%!   {'status', 1},                        2, 'MATLAB:yprime:maxlhs'
%!   {'read', 1, 1},                       4, 'MATLAB:yprime:invalidNumOutputs'
%!   {'start', h, 1, 10},                  2, 'MATLAB:yprime:invalidNumInputs'
%!   {'start', h, 1, 10, '', 1e6, 7},      2, 'MATLAB:yprime:invalidNumInputs'
%!   {'start', h, 1, 10, ''},              3, 'MATLAB:yprime:maxlhs'
%!   {'start', h, 1, 10, 5},               2, 'supstream:notText'
%!   {'start', h, 1, 10, ['ab'; 'cd']},    2, 'supstream:notText'
%!   {'start', h, 1, 10, ['a.u16' 0 'b']},  2, 'supstream:notText'
%!   {'read', 1, 1},                       7, 'MATLAB:yprime:invalidNumOutputs'
%!   {'start', h, 1, [], ''},              2, 'supstream:emptyInput'
%!   {'start', 'h', 1, 10, ''},            2, 'supstream:notNumeric'
%!   {'start', h, 1i, 10, ''},             2, 'supstream:complexInput'
%! };
%! for c = 1:rows(cases)
%!   [inputs, nout, identifier] = cases{c, :};
%!   expect_error(@() call_with_outputs(nout, @supstream, inputs{:}), identifier);
%! end
%! assert(isempty(simbench('transcript', 'usb3')));

%!function delivered = bench_delivered()
%!  % The entries the bench's driver delivered into the stream's reads, from its own transcript.
%!  T = simbench('transcript', 'usb3');
%!  collected = T(strcmp({T.fn}, 'FT_GetOverlappedResult'));
%!  delivered = sum([collected.in_length] .* [collected.repeat]) / 8;
%!endfunction

%!function blocks = drain(id, n)
%!  % Reads the stream to memory until nothing is left, block by block: {first, words}.
%!  blocks = cell(0, 2);
%!  while true
%!    [ok, w0, w1, w2, w3, first] = supstream('read', id, n);
%!    assert(ok, 1);
%!    if isempty(w0)
%!      break;
%!    end
%!    blocks(end + 1, :) = {first, double([w0; w1; w2; w3])};
%!  end
%!endfunction

%!function check_blocks(blocks, setup, name)
%!  % Each block holds the device's entries from its first position on, blocks in stream order.
%!  last = -1;
%!  for b = 1:rows(blocks)
%!    [first, words] = blocks{b, :};
%!    expect_equal(first > last, true, sprintf('%s: block %d after the one before', name, b));
%!    [p0, p1, p2, p3] = simbench('pattern', setup, first, columns(words));
%!    expect_equal(words, [p0; p1; p2; p3], sprintf('%s: block %d from %d', name, b, first));
%!    last = first + columns(words) - 1;
%!  end
%!endfunction

%!test
%! % A stop keeps every entry the driver delivered, to memory and to a file: what 'read' and the
%! % file give is the bench's own count, entry for entry, and 'read' gives exactly min(n, what
%! % is left), with the position of its first entry.
%! % The last case's abort fails: the reads still end, and what they bring is kept as well.
%! cases = {'', false; new_file(), false; '', true};
%! for c = 1:rows(cases)
%!   [target, abortFails] = cases{c, :};
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', 5e5);
%!   [ok, id] = supstream('start', h, 70000, Inf, target);
%!   pause(0.3);
%!   if abortFails
%!     simbench('fault', 'usb3', 'FT_AbortPipe', 1, 4);
%!   end
%!   evalc('s = supstream(''stop'', id);');
%!   if abortFails
%!     expect_equal(simbench('fired', 'usb3', 'FT_AbortPipe'), 1, 'the abort failed');
%!   end
%!   delivered = bench_delivered();
%!   expect_equal({s.ended, s.entries, s.lost}, {'stopped', delivered, 0}, target);
%!   expect_equal(delivered > 0, true, target);
%!   if isempty(target)
%!     [ok, w0, w1, w2, w3, first] = supstream('read', id, 5);
%!     expect_equal({ok, numel(w0), first}, {1, 5, 0}, 'read 5');
%!     [ok, r0, r1, r2, r3, first] = supstream('read', id, delivered);
%!     expect_equal({ok, numel(r0), first}, {1, delivered - 5, 5}, 'read the rest');
%!     [p0, p1, p2, p3] = simbench('pattern', 70000, 0, delivered);
%!     expect_equal(double([w0, r0; w1, r1; w2, r2; w3, r3]), [p0; p1; p2; p3], 'entries');
%!     [ok, w0, ~, ~, ~, first] = supstream('read', id, 10);
%!     expect_equal({ok, size(w0), first}, {1, [1 0], delivered}, 'nothing left');
%!   else
%!     [ok, w0, w1, w2, w3, first] = supstream('read', id, 10);
%!     expect_equal({ok, size(w0), first}, {0, [1 0], 0}, 'a file stream is not read');
%!     [w0, ~, ~, w3, info] = supload(target);
%!     [p0, ~, ~, p3] = simbench('pattern', 70000, 0, delivered);
%!     expect_equal({numel(w0), info.entries, info.file_entries}, {delivered, delivered, delivered});
%!     expect_equal(double([w0; w3]), [p0; p3], 'file');
%!     remove_files(target);
%!   end
%!   ok = supshut(h);
%! end

%!test
%! % Streams longer than their ring: the ring wraps, to memory drained while it runs and to a
%! % file (whose ring is the read buffers, written over and over). Every entry is where its
%! % position says; the entries read and those lost make up the stream.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e6);
%! count = 6 * 131072;
%! [ok, id] = supstream('start', h, 3932160, count, '', 131072);
%! blocks = cell(0, 2);
%! s = supstream('status', id);
%! while s.running
%!   pause(0.02);
%!   blocks = [blocks; drain(id, 50000)];
%!   s = supstream('status', id);
%! end
%! blocks = [blocks; drain(id, Inf)];
%! check_blocks(blocks, 3932160, 'memory');
%! got = sum(cellfun(@columns, blocks(:, 2)));
%! expect_equal({s.ended, s.entries, got + s.lost}, {'count', count, count}, 'memory');
%! expect_equal(got > 131072, true, 'the ring wrapped');
%! simbench('set', 'fill_rate', Inf);
%! file = new_file();
%! count = 40 * 131072 + 3;
%! [ok, id] = supstream('start', h, 70000, count, file, 131072);
%! s = wait_for_end(id, 60);
%! expect_equal({s.ended, s.entries}, {'count', count}, 'file');
%! for first = 0:4 * 131072:count - 1
%!   n = min(4 * 131072, count - first);
%!   [w0, ~, w2, ~] = supload(file, first, n);
%!   [p0, ~, p2, ~] = simbench('pattern', 70000, first, n);
%!   expect_equal(double([w0; w2]), [p0; p2], sprintf('file from %d', first));
%! end
%! remove_files(file);
%! ok = supshut(h);

%!test
%! % A full ring: the entries it holds come first, then after a read the entries kept again, in a
%! % block of their own whose first shows how many were dropped; lost counts them exactly.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 2e6);
%! [ok, id] = supstream('start', h, 70000, Inf, '', 131072);
%! s = supstream('status', id);
%! while s.lost == 0
%!   pause(0.01);
%!   s = supstream('status', id);
%! end
%! blocks = drain(id, Inf);
%! more = cell(0, 2);
%! while isempty(more)
%!   pause(0.01);
%!   more = drain(id, Inf);
%! end
%! s = supstream('stop', id);
%! blocks = [blocks; more; drain(id, Inf)];
%! check_blocks(blocks, 70000, 'full ring');
%! expect_equal({blocks{1, 1}, columns(blocks{1, 2})}, {0, 131072});
%! expect_equal(blocks{2, 1} > 131072, true, 'the second block after a jump');
%! got = sum(cellfun(@columns, blocks(:, 2)));
%! expect_equal(got + s.lost, s.entries);
%! ok = supshut(h);

%!test
%! % One stream per bridge: a second 'start' on a streaming handle is refused with a line and
%! % leaves the first stream as it was; once it has ended, the handle streams again. The object
%! % says so too.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e6);
%! [ok, id] = supstream('start', h, 70000, Inf, '');
%! for target = {'', new_file()}
%!   text = evalc('[ok2, id2] = supstream(''start'', h, 5, 100, target{1});');
%!   expect_equal([ok2, id2], [0, 0]);
%!   expect_equal(text, sprintf('   ---- supstream: stream %d runs on this bridge; stop it first! ----\n', id));
%!   expect_equal(isempty(target{1}) || ~exist(target{1}, 'file'), true);
%! end
%! pause(0.2);
%! s = supstream('stop', id);
%! blocks = drain(id, Inf);
%! expect_equal({s.ended, s.lost, rows(blocks), columns(blocks{1, 2})}, {'stopped', 0, 1, s.entries});
%! check_blocks(blocks, 70000, 'first stream');
%! [ok, id] = supstream('start', h, 70000, 10, '');
%! expect_equal(ok, 1, 'after the stop');
%! ok = supshut(h);
%! simbench('reset');
%! b = SupBridge('FTDI SuperSpeed-FIFO Bridge');
%! [ok, id] = supstream('start', b.Handle, 70000, Inf, '');
%! expect_error(@() b.startStream(70000, 100, ''), 'ftbridge:streamRunning');
%! supstream('stop', id);
%! b.close();

%!test
%! % 32 streams running: a start is refused with a line; stopped streams give their place, the
%! % one that ended longest ago first, but never one with entries to read while another can go.
%! simbench('reset');
%! simbench('devices', 'usb3', repmat(struct('Description', 'FTDI SuperSpeed-FIFO Bridge'), 1, 32));
%! simbench('set', 'fill_rate', 100);
%! handles = zeros(1, 32);
%! ids = zeros(1, 32);
%! for k = 1:32
%!   evalc('[ok, handles(k), name] = supopenindex(k - 1);');
%!   [ok, ids(k)] = supstream('start', handles(k), 70000, 1000, '', 131072);
%!   assert(ok, 1);
%! end
%! text = evalc('[ok, id] = supstream(''start'', 1, 70000, 10, '''');');
%! expect_equal([ok, id], [0, 0]);
%! expect_equal(text, sprintf('   ---- supstream: 32 streams are running or not stopped; stop one first! ----\n'));
%! pause(0.2);
%! for k = 1:32
%!   supstream('stop', ids(k));
%! end
%! expect_equal(supstream('status', ids(1)).entries > 0, true);
%! % Stream 1 (stopped first) keeps entries to read, the others have none: the next start takes
%! % the place of stream 2, the one stopped longest ago of those.
%! for k = 2:32
%!   drain(ids(k), Inf);
%! end
%! [ok, id] = supstream('start', handles(1), 70000, 10, '');
%! expect_equal(ok, 1);
%! expect_error(@() supstream('status', ids(2)), 'supstream:unknownId');
%! expect_equal(supstream('status', ids(3)).ended, 'stopped');
%! blocks = drain(ids(1), Inf);
%! check_blocks(blocks, 70000, 'the stream kept');
%! expect_equal(sum(cellfun(@columns, blocks(:, 2))), supstream('status', ids(1)).entries);
%! for k = 1:32
%!   supshut(handles(k));
%! end

%!test
%! % A file that hits its size limit (a full disk for this file, in a child host whose file size
%! % limit is 2001 KiB): the stream ends with 'error' and the system's reason, and the side file
%! % counts exactly the whole entries the data file holds, all of them the device's.
%! if ~isunix() || system('command -v bash > /dev/null') ~= 0
%!   return;
%! end
%! file = new_file();
%! folders = cellfun(@(name) fileparts(which(name)), {'supstream', 'simbench', 'usb3_open_bridge'}, ...
%!                   'UniformOutput', false);
%! code = sprintf(['addpath(''%s''); addpath(''%s''); addpath(''%s''); simbench(''reset''); ' ...
%!                 'h = usb3_open_bridge(); simbench(''set'', ''fill_rate'', Inf); ' ...
%!                 '[ok, id] = supstream(''start'', h, 70000, Inf, ''%s''); s = supstream(''status'', id); ' ...
%!                 'while s.running, pause(0.01); s = supstream(''status'', id); end; ' ...
%!                 'printf(''ENDED=%%s\\n'', s.ended); exit(0);'], folders{:}, file);
%! octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%! [status, out] = system(sprintf(['bash -c "trap '''' XFSZ; ulimit -f 2001; exec ''%s'' --norc ' ...
%!                                 '--no-history --no-window-system --eval ''%s''"'], octave, ...
%!                                strrep(code, '''', '''\''''')));
%! assert(status == 0, out);
%! assert(! isempty(strfind(out, 'ENDED=error')), out);
%! assert(! isempty(strfind(out, sprintf('writing %s failed (File too large)', file))), out);
%! [w0, ~, ~, w3, info] = supload(file);
%! about = dir(file);
%! assert({info.ended, info.entries, info.file_entries, about.bytes}, ...
%!        {'error', numel(w0), numel(w0), 8 * numel(w0)});
%! assert(numel(w0) > 0);
%! [p0, ~, ~, p3] = simbench('pattern', 70000, 0, numel(w0));
%! assert(double([w0; w3]), [p0; p3]);
%! remove_files(file);

%!test
%! % The host's exit stops a running stream: the file is closed with every entry that arrived,
%! % and the side file says how many and that the stream was stopped.
%! file = new_file();
%! folders = cellfun(@(name) fileparts(which(name)), {'supstream', 'simbench', 'usb3_open_bridge'}, ...
%!                   'UniformOutput', false);
%! code = sprintf(['addpath(''%s''); addpath(''%s''); addpath(''%s''); simbench(''reset''); ' ...
%!                 'h = usb3_open_bridge(); simbench(''set'', ''fill_rate'', 1e6); ' ...
%!                 '[ok, id] = supstream(''start'', h, 70000, Inf, ''%s''); pause(0.4); ' ...
%!                 'printf(''STARTED=%%d\\n'', ok); exit(0);'], folders{:}, file);
%! [status, out] = system(sprintf('"%s" --norc --no-history --no-window-system --eval "%s"', ...
%!                                fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), code));
%! assert(status == 0, out);
%! assert(! isempty(strfind(out, 'STARTED=1')), out);
%! [w0, ~, ~, w3, info] = supload(file);
%! assert({info.ended, info.entries}, {'stopped', numel(w0)});
%! assert(numel(w0) >= 262144);
%! [p0, ~, ~, p3] = simbench('pattern', 70000, 0, numel(w0));
%! assert(double([w0; w3]), [p0; p3]);
%! remove_files(file);

%!test
%! % The plug-in stays loaded while a stream runs: clear all does not end it, and it is let go
%! % once no stream runs. (Last in the file: clear all also clears the helpers above.)
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 1e6);
%! [ok, id] = supstream('start', h, 70000, Inf, '');
%! assert(mislocked('supstream'), true);
%! setappdata(0, 'supstream_test_id', id);
%! clear all
%! pause(0.2);
%! id = getappdata(0, 'supstream_test_id');
%! rmappdata(0, 'supstream_test_id');
%! s = supstream('status', id);
%! assert({s.running, s.entries > 0}, {true, true});
%! s = supstream('stop', id);
%! assert(s.ended, 'stopped');
%! s = supstream('status', id);
%! assert(mislocked('supstream'), false);
