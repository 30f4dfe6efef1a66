% Recording a session through the driver-call taps and replaying it on the bench. The demo
% acquisition of both families is recorded once, in a child octave-cli whose plug-ins are built
% against the taps, each tap forwarding to our simulated library; the replays run the same
% commands with the plug-ins built against the bench.

%!shared work, f3, f2, recorded, usb3_name, usb2_name
%! work = getenv('FTBRIDGE_TEST_WORK');
%! usb3_name = 'FTDI SuperSpeed-FIFO Bridge';
%! usb2_name = 'Single RS232-HS';
%! f3 = fullfile(work, 'demo_usb3.jsonl');
%! f2 = fullfile(work, 'demo_usb2.jsonl');
%! saved = fullfile(work, 'demo_recorded.mat');
%! code = sprintf(['text = evalc(''result = acquisition_demo(''''OutputFolder'''', ''''%s'''');''); ' ...
%!                 'w0 = result.usb2.Entries{1}; w1 = result.usb2.Entries{2}; w2 = result.usb2.Entries{3}; ' ...
%!                 'w3 = result.usb2.Entries{4}; samples = result.usb2.Samples; value = result.usb2.Value; ' ...
%!                 'T3 = simbench(''transcript'', ''usb3''); T2 = simbench(''transcript'', ''usb2''); ' ...
%!                 'save(''-binary'', ''%s'', ''text'', ''T3'', ''T2'', ''w0'', ''w1'', ''w2'', ''w3'', ' ...
%!                 '''samples'', ''value'');'], fullfile(work, 'plots'), saved);
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D3XX_FILE', f3; 'FTBRIDGE_TAP_D2XX_FILE', f2}, code);
%! assert(status == 0, 'the recorded demo failed:\n%s\n%s', out, err);
%! recorded = load(saved);

%!test
%! % Each recording reads back as the very transcript the bench kept of the same calls, with a
%! % header that names the session.
%! [T3, H3] = simbench('load_recording', f3);
%! [T2, H2] = simbench('load_recording', f2);
%! % Times are each clock's own (the tap's since its start, the bench's since its own), so
%! % they are compared for order only.
%! assert(isequal(rmfield(T3, 'time'), rmfield(recorded.T3, 'time')), 'the USB 3 recording differs from the transcript');
%! assert(isequal(rmfield(T2, 'time'), rmfield(recorded.T2, 'time')), 'the USB 2 recording differs from the transcript');
%! assert(all(diff([T3.time]) >= 0) && all(diff([T2.time]) >= 0), 'recorded times go backwards');
%! assert({H3.version, H3.family, H2.family, H3.cut_short, H2.cut_short}, {1, 'usb3', 'usb2', false, false});
%! assert(H3.library, fullfile(getenv('FTBRIDGE_TEST_LIB'), 'libftd3xx_sim.so'));
%! assert(H2.library, fullfile(getenv('FTBRIDGE_TEST_LIB'), 'libftd2xx_sim.so'));
%! assert([H3.calls, H2.calls], [numel(recording_lines(f3)), numel(recording_lines(f2))] - 1);
%! % The acquisitions' bulk reads are in it, bytes and all.
%! [n3, reads3] = driver_calls(T3, 'FT_ReadPipe');
%! [n2, reads2] = driver_calls(T2, 'FT_Read');
%! assert(max(arrayfun(@(c) numel(c.in), reads3)), 2048 * 8);
%! assert(max(arrayfun(@(c) numel(c.in), reads2)), 2048 * 8);

%!test
%! % The demo replayed from the recordings prints the same console text and gives the same outputs;
%! % every recorded call was answered, in order, and the stand-ins' transcripts show them.
%! saved = fullfile(work, 'demo_replayed.mat');
%! code = sprintf(['simbench(''reset''); simbench(''replay'', ''usb3'', ''%s''); ' ...
%!                 'simbench(''replay'', ''usb2'', ''%s''); ' ...
%!                 'text = evalc(''result = acquisition_demo(''''UseBench'''', false, ''''OutputFolder'''', ''''%s'''');''); ' ...
%!                 'w0 = result.usb2.Entries{1}; w1 = result.usb2.Entries{2}; w2 = result.usb2.Entries{3}; ' ...
%!                 'w3 = result.usb2.Entries{4}; samples = result.usb2.Samples; value = result.usb2.Value; ' ...
%!                 'S3 = simbench(''replay_status'', ''usb3''); S2 = simbench(''replay_status'', ''usb2''); ' ...
%!                 'T3 = simbench(''transcript'', ''usb3''); T2 = simbench(''transcript'', ''usb2''); ' ...
%!                 'save(''-binary'', ''%s'', ''text'', ''S3'', ''S2'', ''T3'', ''T2'', ''w0'', ''w1'', ' ...
%!                 '''w2'', ''w3'', ''samples'', ''value'');'], f3, f2, fullfile(work, 'plots'), saved);
%! [status, out, err] = octave_child({}, {getenv('FTBRIDGE_TEST_MEX'), getenv('FTBRIDGE_TEST_EXAMPLES')}, code);
%! assert(status == 0, 'the replayed demo failed:\n%s\n%s', out, err);
%! replayed = load(saved);
%! assert(replayed.text, recorded.text);
%! assert(strfind(replayed.text, 'demo finished') > 0);
%! for name = {'w0', 'w1', 'w2', 'w3', 'samples', 'value'}
%!   expect_equal(replayed.(name{1}), recorded.(name{1}), name{1});
%! end
%! for S = [replayed.S3, replayed.S2]
%!   assert([S.active, S.diverged, S.cut_short, S.honour_times], [true, false, false, false]);
%!   assert(S.answered, S.records);
%! end
%! assert([replayed.S3.records, replayed.S2.records], [numel(recording_lines(f3)), numel(recording_lines(f2))] - 1);
%! % Both runs start their handles at the bench's bases, so even the handles agree.
%! assert(isequal(rmfield(replayed.T3, 'time'), rmfield(recorded.T3, 'time')));
%! assert(isequal(rmfield(replayed.T2, 'time'), rmfield(recorded.T2, 'time')));

%!test
%! % supflow's overlapped read, queued (24), polled while not complete (25) and completed,
%! % replays with its bytes landing in the buffer its FT_ReadPipe named.
%! file = fullfile(work, 'flow_usb3.jsonl');
%! saved = fullfile(work, 'flow_recorded.mat');
%! session = sprintf('evalc(''[ok0, h, name] = supopen(''''%s'''');''); [ok, w0, w1, w2, w3] = supflow(h, 70000, 300); ok1 = supshut(h);', usb3_name);
%! code = sprintf('simbench(''reset''); simbench(''set'', ''pending_polls'', 3); simbench(''set'', ''fill_rate'', Inf); %s save(''-binary'', ''%s'', ''ok'', ''w0'', ''w1'', ''w2'', ''w3'', ''ok1'');', session, saved);
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D3XX_FILE', file}, code);
%! assert(status == 0, 'the recorded session failed:\n%s\n%s', out, err);
%! flow = load(saved);
%! assert([flow.ok, flow.ok1, numel(flow.w3)], [1, 1, 300]);
%! T = simbench('load_recording', file);
%! [~, polls] = driver_calls(T, 'FT_GetOverlappedResult');
%! assert([polls.status], [25, 0]);
%! assert([polls.repeat], [3, 1]);
%! assert(numel(polls(2).in), 300 * 8);
%! simbench('reset');
%! simbench('replay', 'usb3', file);
%! eval(session);
%! assert({ok, w0, w1, w2, w3, ok1}, {flow.ok, flow.w0, flow.w1, flow.w2, flow.w3, flow.ok1});
%! S = simbench('replay_status', 'usb3');
%! assert([S.diverged, S.answered], [false, S.records]);

%!test
%! % A recording made on Windows replays here: the supflow session above as the Windows tap
%! % writes it (the pipe calls' sixth argument an overlapped record, 0 for a blocking call; the
%! % read queued with FT_ReadPipe on pipe 0x82) answers the Linux form's calls (time-outs, the
%! % read queued with FT_ReadPipeAsync on FIFO 0) with the same outputs.
%! file = fullfile(work, 'flow_usb3.jsonl');
%! flow = load(fullfile(work, 'flow_recorded.mat'));
%! text = fileread(file);
%! assert(numel(regexp(text, '"fn":"FT_ReadPipeAsync","handle":\d+,"args":\{"fifo":0,')), 1);
%! windows = regexprep(text, '"fn":"FT_ReadPipeAsync","handle":(\d+),"args":\{"fifo":0,', ...
%!                     '"fn":"FT_ReadPipe","handle":$1,"args":{"pipe":130,');
%! windows = regexprep(windows, '"timeout":\d+\}', '"overlapped":0}');
%! assert(isempty(strfind(windows, 'timeout')) && isempty(strfind(windows, 'Async')));
%! converted = fullfile(work, 'flow_usb3_windows.jsonl');
%! write_text_file(converted, windows);
%! simbench('reset');
%! simbench('replay', 'usb3', converted);
%! evalc(sprintf('[ok0, h, name] = supopen(''%s''); [ok, w0, w1, w2, w3] = supflow(h, 70000, 300); ok1 = supshut(h);', usb3_name));
%! assert({ok, w0, w1, w2, w3, ok1}, {flow.ok, flow.w0, flow.w1, flow.w2, flow.w3, flow.ok1});
%! S = simbench('replay_status', 'usb3');
%! assert([S.diverged, S.answered], [false, S.records]);

%!test
%! % Recorded handles are mapped to the bench's: with another handle base the commands get the
%! % bench's handle, and the calls made on it match the recorded calls on the recorded handle.
%! simbench('reset');
%! simbench('set', 'usb3_handle_base', 2^40);
%! simbench('replay', 'usb3', f3);
%! evalc(sprintf('[ok0, h, name] = supopen(''%s''); ok1 = supput(h, 1, 4660); [ok2, v] = supget(h, 1);', usb3_name));
%! assert([ok0, ok1, ok2, v, h], [1, 1, 1, 4660, 2^40]);
%! S = simbench('replay_status', 'usb3');
%! assert(S.diverged, false);
%! T = simbench('transcript', 'usb3');
%! handles = unique([T.handle]);
%! assert(handles, [0, 2^40]);
%! assert(recorded.T3(end).handle != 2^40);

%!test
%! % One argument of one command changed: the replay reports a divergence at that command's
%! % record, showing what was recorded and what came; the call gets the driver's "other error"
%! % (32 for D3XX, 18 for D2XX), and so does every call after it.
%! cases = {
%!   % family  recording  the session, with one argument changed        record of        why
%!   'usb3', f3, sprintf('[ok0, h, name] = supopen(''%s''); ok = supput(h, 1, 4661); okLater = supshut(h);', usb3_name), ...
%!                                                                        'FT_WritePipe',  'other bytes handed over', 32
%!   'usb2', f2, sprintf('[ok0, h, name] = hipopen(''%s'', 0); ok = hippins(h, 255, 0); okLater = hipshut(h);', usb2_name), ...
%!                                                                        'FT_SetBitMode', 'other arguments', 18
%! };
%! for c = 1:rows(cases)
%!   [family, file, session, fn, why, otherError] = cases{c, :};
%!   records = recording_records(file);
%!   k = find(cellfun(@(r) strcmp(r.fn, fn), records), 1);
%!   simbench('reset');
%!   simbench('replay', family, file);
%!   evalc(session);
%!   expect_equal([ok0, ok, okLater], [1, 0, 0], family);
%!   S = simbench('replay_status', family);
%!   expect_equal([S.diverged, S.record, S.answered], [true, records{k}.seq, k - 1], family);
%!   assert(strncmp(S.recorded, [fn ' handle=0x'], numel(fn) + 10), S.recorded);
%!   assert(strncmp(S.came, [fn ' handle=0x'], numel(fn) + 10), S.came);
%!   assert(~strcmp(S.recorded, S.came));
%!   expect_equal(S.came(end - numel(why) - 1:end), ['(' why ')'], family);
%!   T = simbench('transcript', family);
%!   expect_equal([T(end - 1:end).status], [otherError, otherError], family);
%!   expect_equal({T(end - 1:end).fn}, {fn, 'FT_Close'}, family);
%! end
%! % The recorded side of the USB 3 divergence is the recorded frame: register 1, data 4660.
%! records = recording_records(f3);
%! k = find(cellfun(@(r) strcmp(r.fn, 'FT_WritePipe'), records), 1);
%! simbench('reset');
%! simbench('replay', 'usb3', f3);
%! evalc(cases{1, 3});
%! S = simbench('replay_status', 'usb3');
%! assert(S.recorded, sprintf('FT_WritePipe handle=0x%x pipe=2 length=8 timeout=1000 out(8)=%s', records{k}.handle, records{k}.out));

%!test
%! % A recording cut short (the host died while the call in flight was being written) replays
%! % up to its end; the first call beyond it diverges past the last record.
%! records = recording_records(f2);
%! k = find(cellfun(@(r) strcmp(r.fn, 'FT_Read'), records), 1);  % hipget's read
%! lines = recording_lines(f2);
%! cut = fullfile(work, 'cut_usb2.jsonl');
%! write_text_file(cut, [strjoin(lines(1:k + 1), "\n") "\n" lines{k + 2}(1:25)]);
%! [T, H] = simbench('load_recording', cut);
%! assert([H.cut_short, H.calls], [true, k]);
%! simbench('reset');
%! simbench('replay', 'usb2', cut);
%! evalc(sprintf('[ok1, h, name] = hipopen(''%s'', 0); ok2 = hippins(h, 255, 64); ok3 = hipput(h, 1, 4660); [ok4, v] = hipget(h, 1); [ok5, w0, w1, w2, w3] = hipfifo(h, 14426176, 16);', usb2_name));
%! assert([ok1, ok2, ok3, ok4, v, ok5], [1, 1, 1, 1, 4660, 0]);
%! S = simbench('replay_status', 'usb2');
%! assert([S.cut_short, S.diverged, S.records, S.answered, S.record], [true, true, k, k, k + 1]);
%! assert(S.recorded, '');
%! % hipfifo's first call: its check that the receive queue is empty.
%! assert(strncmp(S.came, 'FT_GetQueueStatus handle=0x', 27), S.came);

%!test
%! % Bad files are refused with a clear error naming the line, by load_recording and by replay,
%! % and change nothing: a replay already running goes on as if nothing had happened.
%! lines = recording_lines(f2);
%! header = lines{1};
%! bad = 'simbench:badRecording';
%! cases = {
%!   % what                      file text                                               message ends with
%!   'wrong version',            [strrep(header, '"version":1', '"version":2') "\n" lines{2} "\n"], ...
%!                                                     'line 1: format version 2 is not supported (this bench reads version 1)'
%!   'truncated line',           [header "\n" lines{2} "\n" lines{3}(1:30) "\n" lines{4} "\n"], ...
%!                                                     'line 3: not a JSON record (a truncated line or garbage)'
%!   'garbage',                  char([137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 10]), ...
%!                                                     'line 1: not a recording header (not a JSON object)'
%!   'another format',           ["{""format"":""other"",""version"":1}\n"], ...
%!                                                     'line 1: not a recording header (no "format": "ftbridge-recording")'
%!   'empty file',               '',                   'the file is empty (no header line)'
%!   'header cut short',         header(1:40),         'line 1: the header line is incomplete'
%!   'a line lost',              [header "\n" lines{2} "\n" lines{4} "\n"], ...
%!                                                     'line 3: record 3 where record 2 belongs (lines lost or reordered)'
%!   'a call of the other family', [header "\n" strrep(lines{2}, 'FT_CreateDeviceInfoList', 'FT_ReadPipe') "\n"], ...
%!                                                     'line 2: "FT_ReadPipe" is not a usb2 driver call'
%!   'a status that is no number', [header "\n" strrep(lines{2}, '"status":0', '"status":"ok"') "\n"], ...
%!                                                     'line 2: field "status" is not a whole number from 0 to 4294967295'
%!   'bytes that are not hex',   [header "\n" regexprep(lines{12}, '"out":"[0-9a-f]+"', '"out":"zz"') "\n"], ...
%!                                                     'line 2: field "out" is not hex bytes'
%!   % times beyond 2^53 us (285 years) and counts and lengths beyond the calls' 32 bits, which
%!   % would overflow the replay's time arithmetic or wrap where the replay hands them back
%!   'a time beyond 2^53 us',    [header "\n" regexprep(lines{2}, '"t_us":\d+', '"t_us":9007199254740993') "\n"], ...
%!                                                     'line 2: field "t_us" is not a whole number from 0 to 9007199254740992'
%!   'the last time of 64 bits', [header "\n" regexprep(lines{2}, '"t_us":\d+', '"t_us":18446744073709551615') "\n"], ...
%!                                                     'line 2: field "t_us" is not a whole number from 0 to 9007199254740992'
%!   'a duration beyond 2^53 us', [header "\n" regexprep(lines{2}, '"dur_us":\d+', '"dur_us":9007199254740993') "\n"], ...
%!                                                     'line 2: field "dur_us" is not a whole number from 0 to 9007199254740992'
%!   'a count of 2^32',          [header "\n" regexprep(lines{2}, '"count":\d+', '"count":4294967296') "\n"], ...
%!                                                     'line 2: "results" value "count" is not a whole number from 0 to 4294967295'
%!   'a negative count',         [header "\n" regexprep(lines{2}, '"count":\d+', '"count":-1') "\n"], ...
%!                                                     'line 2: "results" value "count" is not a whole number from 0 to 4294967295'
%!   'a length of 2^32',         [header "\n" regexprep(lines{12}, '"out_len":\d+', '"out_len":4294967296') "\n"], ...
%!                                                     'line 2: field "out_len" is not a whole number from 0 to 4294967295'
%! };
%! simbench('reset');
%! simbench('replay', 'usb2', f2);
%! evalc(sprintf('[ok, h, name] = hipopen(''%s'', 0);', usb2_name));
%! before = simbench('replay_status', 'usb2');
%! transcript = simbench('transcript', 'usb2');
%! for c = 1:rows(cases)
%!   file = fullfile(work, sprintf('bad_%d.jsonl', c));
%!   write_text_file(file, cases{c, 2});
%!   expect_error(@() simbench('load_recording', file), bad, [file ''' ' cases{c, 3}]);
%!   expect_error(@() simbench('replay', 'usb2', file), bad, [file ''' ' cases{c, 3}]);
%! end
%! missing = fullfile(work, 'no_such_recording.jsonl');
%! expect_error(@() simbench('replay', 'usb2', missing), bad, ['replay: ''' missing ''' cannot be opened']);
%! expect_error(@() simbench('replay', 'usb3', f2), bad, ['replay: ''' f2 ''' is a usb2 recording, not usb3']);
%! assert(isequal(simbench('replay_status', 'usb2'), before));
%! assert(isequal(simbench('transcript', 'usb2'), transcript));
%! assert(~simbench('replay_status', 'usb3').active);
%! % The running replay answers the session's next command as recorded.
%! ok = hippins(h, 255, 64);
%! assert(ok, 1);
%! assert(simbench('replay_status', 'usb2').answered, before.answered + 1);

%!test
%! % Files no recording can be: refused before they are read, or while they are read, never
%! % taking the host down (a folder or /proc/self/mem made the stream throw), filling its memory
%! % (/dev/zero has no end) or blocking it (a pipe without a writer). A file or a line beyond
%! % what a reader takes is refused as well; both big files are sparse (the long line ends in a
%! % letter: zero bytes that end a file are a tap's unused room, not a line).
%! bad = 'simbench:badRecording';
%! header = recording_lines(f2){1};
%! pipe = fullfile(work, 'pipe.jsonl');
%! [~, ~] = unlink(pipe);  % left by an earlier run
%! assert(system(sprintf('mkfifo ''%s''', pipe)), 0);
%! huge = fullfile(work, 'huge.jsonl');
%! long_line = fullfile(work, 'long_line.jsonl');
%! for made = {{huge, '', 2^30 + 1, ''}, {long_line, [header "\n"], numel(header) + 1 + 2^28, 'x'}}
%!   [file, text, bytes, tail] = made{1}{:};
%!   write_text_file(file, text);
%!   assert(system(sprintf('truncate -s %d ''%s''', bytes, file)), 0);
%!   fid = fopen(file, 'a');
%!   fwrite(fid, tail);
%!   fclose(fid);
%! end
%! cases = {
%!   % file             message ends with
%!   work,              'is not a regular file'
%!   '/dev/zero',       'is not a regular file'
%!   pipe,              'is not a regular file'
%!   '/proc/self/mem',  'cannot be read'
%!   huge,              'holds more than 1073741824 bytes'
%!   long_line,         'line 2: longer than 268435456 bytes'
%! };
%! for c = 1:rows(cases)
%!   [file, why] = cases{c, :};
%!   expect_error(@() simbench('load_recording', file), bad, ['load_recording: ''' file ''' ' why]);
%!   expect_error(@() simbench('replay', 'usb2', file), bad, ['replay: ''' file ''' ' why]);
%! end
%! unlink(pipe);
%! unlink(huge);
%! unlink(long_line);

%!test
%! % Argument errors of the recording verbs.
%! arg = 'simbench:badArgument';
%! cases = {
%!   % outputs  inputs                                           message ends with
%!   1, {'replay', 'usb3', f3},                                   'replay returns nothing'
%!   0, {'replay', 'usb4', f3},                                   'replay: family must be ''usb3'' or ''usb2'', not ''usb4'''
%!   0, {'replay', 'usb3'},                                       'replay takes 2 to 3 argument(s) after the verb, not 1'
%!   0, {'replay', 'usb3', f3, struct('honour', 1)},              'replay: unknown option ''honour'' (options: honour_times)'
%!   0, {'replay', 'usb3', f3, struct('honour_times', 2)},        'replay: option honour_times must be a whole number from 0 to 1'
%!   0, {'replay', 'usb3', f3, 1},                                'replay: options must be a 1x1 struct'
%!   2, {'replay_status', 'usb3'},                                'replay_status gives 1 output(s), not 2'
%!   1, {'replay_status'},                                        'replay_status takes 1 argument(s) after the verb, not 0'
%!   3, {'load_recording', f3},                                   'load_recording gives 2 output(s), not 3'
%!   1, {'load_recording', 5},                                    'load_recording: file must be a char row'
%! };
%! for c = 1:rows(cases)
%!   expect_error(@() call_with_outputs(cases{c, 1}, @simbench, cases{c, 2}{:}), arg, cases{c, 3});
%! end

%!test
%! % A reset ends every replay: the stand-ins answer from the device model again.
%! simbench('reset');
%! simbench('replay', 'usb3', f3);
%! simbench('replay', 'usb2', f2);
%! simbench('reset');
%! assert(~simbench('replay_status', 'usb3').active && ~simbench('replay_status', 'usb2').active);
%! simbench('register', 'usb3', 1, 1, 999);
%! evalc(sprintf('[ok, h, name] = supopen(''%s''); [ok2, v] = supget(h, 1);', usb3_name));
%! assert([ok, ok2, v], [1, 1, 999]);

%!test
%! % Times are ignored unless the replay honours them: a 1.5 s pause recorded before the third
%! % call of supopen then delays its answer by as much.
%! lines = recording_lines(f3);
%! for k = 4:numel(lines)
%!   t = str2double(regexp(lines{k}, '"t_us":(\d+)', 'tokens', 'once'){1});
%!   lines{k} = regexprep(lines{k}, '"t_us":\d+', sprintf('"t_us":%d', t + 1500000));
%! end
%! paused = fullfile(work, 'paused_usb3.jsonl');
%! write_text_file(paused, [strjoin(lines, "\n") "\n"]);
%! elapsed = zeros(1, 2);
%! options = {struct('honour_times', false), struct('honour_times', true)};
%! for k = 1:2
%!   simbench('reset');
%!   simbench('replay', 'usb3', paused, options{k});
%!   started = tic;
%!   evalc(sprintf('[ok, h, name] = supopen(''%s'');', usb3_name));
%!   elapsed(k) = toc(started);
%!   assert(ok, 1);
%!   assert(simbench('replay_status', 'usb3').honour_times, options{k}.honour_times);
%! end
%! assert(elapsed(1) < 1.5, 'ignored times still waited %.3f s', elapsed(1));
%! assert(elapsed(2) >= 1.5, 'honoured times waited only %.3f s', elapsed(2));

%!test
%! % A recorded gap longer than an answer waits at most (a session left idle for a minute) is
%! % waited as 10 s, and the calls after it keep their spacing from there: the session is not
%! % held for the minute. (Ctrl-C ends the wait sooner: tests/interrupt.)
%! lines = recording_lines(f3);
%! for k = 4:numel(lines)
%!   t = str2double(regexp(lines{k}, '"t_us":(\d+)', 'tokens', 'once'){1});
%!   lines{k} = regexprep(lines{k}, '"t_us":\d+', sprintf('"t_us":%d', t + 60e6));
%! end
%! idle = fullfile(work, 'idle_usb3.jsonl');
%! write_text_file(idle, [strjoin(lines, "\n") "\n"]);
%! simbench('reset');
%! simbench('replay', 'usb3', idle, struct('honour_times', true));
%! started = tic;
%! evalc(sprintf('[ok, h, name] = supopen(''%s'');', usb3_name));
%! elapsed = toc(started);
%! assert(ok, 1);
%! assert(elapsed >= 10 && elapsed < 40, 'a recorded minute was waited as %.3f s', elapsed);
