% The bench's control plug-in refusing what it cannot take: every refusal is a host error with an
% identifier and a message naming the verb, and a refused device layout leaves the lists as they
% were.

%!test
%! % Argument errors of the verbs: missing or unknown verbs, counts of inputs and outputs,
%! % families, settings, fault and tamper arguments, ranges, byte rows.
%! simbench('reset');
%! arg = 'simbench:badArgument';
%! setting = 'simbench:badSetting';
%! cases = {
%!   % outputs  inputs                                     identifier      message ends with
%!   0, {},                                               arg,            'the first argument names a verb (see sim/CONTROL.md)'
%!   0, {5},                                              arg,            'verb: the verb must be a char row'
%!   0, {'rest'},                                         'simbench:unknownVerb', 'unknown verb ''rest'''
%!   0, {'reset', 1},                                     arg,            'reset takes 0 argument(s) after the verb, not 1'
%!   1, {'reset'},                                        arg,            'reset returns nothing'
%!   1, {'clear_transcript'},                             arg,            'clear_transcript returns nothing'
%!   2, {'get', 'fill_rate'},                             arg,            'get gives 1 output(s), not 2'
%!   2, {'wire', 'usb2'},                                 arg,            'wire gives 1 output(s), not 2'
%!   2, {'transcript', 'usb3'},                           arg,            'transcript gives 1 output(s), not 2'
%!   2, {'register', 'usb3', 1, 0},                       arg,            'register gives 1 output(s), not 2'
%!   2, {'queued', 1},                                    arg,            'queued gives 1 output(s), not 2'
%!   1, {'stale', 1, [1 2]},                              arg,            'stale gives 0 output(s), not 1'
%!   5, {'pattern', 0, 0, 2},                             arg,            'pattern gives at most 4 rows'
%!   1, {'transcript', 'usb4'},                           arg,            'transcript: family must be ''usb3'' or ''usb2'', not ''usb4'''
%!   0, {'set', 'fill_rate', -1},                         setting,        'set: setting ''fill_rate'' must be 0 (paused), a positive number or Inf'
%!   0, {'set', 'level_cap', -2},                         setting,        'set: setting ''level_cap'' must be a whole number of entries, or -1 for no cap'
%!   0, {'set', 'fil_rate', 1},                           setting,        'set: unknown setting ''fil_rate'''
%!   0, {'set', 'fill_rate', [1 2]},                      arg,            'set: value must be a real numeric scalar'
%!   1, {'get', 'fil_rate'},                              setting,        'get: unknown setting ''fil_rate'''
%!   0, {'fault', 'usb2', 'FT_ReadPipe', 1, 4},           arg,            'fault: ''FT_ReadPipe'' is not a usb2 driver call'
%!   0, {'fault', 'usb3', 'FT_ReadPipe', 0, 4},           arg,            'fault: k must be a whole number from 1 to 9007199254740992'
%!   0, {'fault', 'usb3', 'FT_ReadPipe', 1, -1},          arg,            'fault: status must be a whole number from 0 to 4294967295'
%!   0, {'fault', 'usb3', 'FT_ReadPipe', 1, 4, 'twice'},  arg,            'fault: mode must be ''once'' or ''always'', not ''twice'''
%!   1, {'fired', 'usb3', 'FT_Bogus'},                    arg,            'fired: ''FT_Bogus'' is not a usb3 driver call'
%!   0, {'tamper', 'usb4', 1, 'truncate', 3},             arg,            'tamper: family must be ''usb3'' or ''usb2'', not ''usb4'''
%!   0, {'tamper', 'usb3', 1, 'chop', 3},                 arg,            'tamper: kind must be ''truncate'', ''xor'' or ''short_write'', not ''chop'''
%!   0, {'tamper', 'usb3', 1, 'xor', 3},                  arg,            'tamper takes 5 argument(s) after the verb, not 4'
%!   1, {'register', 'usb3', 2, 0},                       arg,            'register: device must be a whole number from 1 to 1'
%!   1, {'register', 'usb3', 1, 65536},                   arg,            'register: address must be a whole number from 0 to 65535'
%!   0, {'register', 'usb2', 1, 0, 1.5},                  arg,            'register: value must be a whole number from 0 to 65535'
%!   1, {'register', 'usb2', 1, 0, 5},                    arg,            'register: setting returns nothing'
%!   0, {'reply', 0, '00FF'},                             arg,            'reply: k must be a whole number from 1 to 9007199254740992'
%!   0, {'reply', 1, [1 256]},                            arg,            'reply: bytes must hold byte values 0 to 255'
%!   0, {'reply', 1, {}},                                 arg,            'reply: bytes must be char, uint8 or []'
%!   0, {'reply', 1, true},                               arg,            'reply: bytes must be char, uint8 or []'
%!   0, {'stale', 1, sparse([0 0 5])},                    arg,            'stale: bytes must be char, uint8 or []'
%!   0, {'stale', 1, int16([1 2])},                       arg,            'stale: bytes must be char, uint8 or double'
%!   0, {'stale', 2, [1 2]},                              arg,            'stale: device must be a whole number from 1 to 1'
%!   1, {'pattern', 0, 2^53 + 2, 2},                      arg,            'pattern: first must be a whole number from 0 to 9007199254740992'
%!   1, {'pattern', 0, 2.5, 2},                           arg,            'pattern: first must be a whole number from 0 to 9007199254740992'
%!   1, {'pattern', 0, int64(-1), 2},                     arg,            'pattern: first must not be negative'
%!   1, {'pattern', 0, intmax('uint64'), 2},              arg,            'pattern: entries run to 2^64 - 1 at most'
%!   2, {'sent', 1},                                      arg,            'sent gives 1 output(s), not 2'
%!   1, {'sent', 2},                                      arg,            'sent: device must be a whole number from 1 to 1'
%!   1, {'block_pattern', 65536, 0, 2, 0},                arg,            'block_pattern: p0 must be a whole number from 0 to 65535'
%! };
%! for c = 1:rows(cases)
%!   expect_error(@() call_with_outputs(cases{c, 1}, @simbench, cases{c, 2}{:}), cases{c, 3}, cases{c, 4});
%! end
%! % None of them reached a device or armed a fault or reply: a register read over each bridge
%! % still answers cleanly.
%! assert(isempty(simbench('transcript', 'usb3')) && isempty(simbench('transcript', 'usb2')));
%! assert(simbench('queued', 1), 0);
%! simbench('register', 'usb3', 1, 5, 4660);
%! simbench('register', 'usb2', 1, 5, 4661);
%! evalc('[ok3, h3, name3] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
%! evalc('[ok2, h2, name2] = hipopen(''Single RS232-HS'', 0);');
%! out = evalc('[ok3, v3] = supget(h3, 5); [ok2, v2] = hipget(h2, 5);');
%! assert(isempty(out));
%! assert([ok3, v3, ok2, v2], [1, 4660, 1, 4661]);

%!test
%! % A device index into an empty list.
%! simbench('reset');
%! simbench('devices', 'usb2', []);
%! cases = {
%!   % outputs  inputs                  message ends with
%!   1, {'queued', 1},                  'queued: the usb2 device list is empty'
%!   1, {'bridge', 1},                  'bridge: the usb2 device list is empty'
%!   0, {'stale', 1, [1 2]},            'stale: the usb2 device list is empty'
%!   1, {'register', 'usb2', 1, 0},     'register: the usb2 device list is empty'
%! };
%! for c = 1:rows(cases)
%!   expect_error(@() call_with_outputs(cases{c, 1}, @simbench, cases{c, 2}{:}), 'simbench:noDevice', ...
%!                cases{c, 3});
%! end

%!test
%! % Layouts that make no sense are refused with simbench:badDevice, and both families' lists
%! % stay as they were: two devices each, their registers untouched.
%! simbench('reset');
%! simbench('devices', 'usb3', struct('Description', {'U3 A', 'U3 B'}));
%! simbench('devices', 'usb2', struct('Description', {'U2 A', 'U2 B'}));
%! simbench('register', 'usb3', 2, 7, 1111);
%! simbench('register', 'usb2', 2, 7, 2222);
%! number = 'must be a whole number from 0 to 4294967295';
%! cases = {
%!   % family  layout                                          message ends with
%!   'usb2', struct('Bogus', 1),                               'devices: unknown field ''Bogus'' (fields: Description, SerialNumber, Flags, Type, ID, LocId, Open)'
%!   'usb3', struct('Description', repmat('a', 1, 33)),        'devices: device 1: Description has 33 characters; the record holds 32'
%!   'usb2', struct('Description', repmat('a', 1, 65)),        'devices: device 1: Description has 65 characters; the record holds 64'
%!   'usb2', struct('Description', {'ok', ['a' char(0) 'b']}), 'devices: device 2: Description may not hold a zero character'
%!   'usb3', struct('SerialNumber', repmat('7', 1, 17)),       'devices: device 1: SerialNumber has 17 characters; the record holds 16'
%!   'usb2', struct('Flags', 3),                               'devices: device 1: Flags may not carry the opened bit 1 (set Open = true for a device left open)'
%!   'usb2', struct('Flags', -1),                              ['devices: field Flags of device 1 ' number]
%!   'usb3', struct('LocId', {0, 2^32}),                       ['devices: field LocId of device 2 ' number]
%!   'usb2', struct('Type', 1.5),                              ['devices: field Type of device 1 ' number]
%!   'usb3', struct('ID', NaN),                                ['devices: field ID of device 1 ' number]
%!   'usb2', struct('Type', 'a'),                              'devices: field Type of device 1 must be a real numeric scalar'
%!   'usb3', struct('Flags', {{4}}),                           'devices: field Flags of device 1 must be a real numeric scalar'
%!   'usb3', struct('Description', 5),                         'devices: field Description of device 1 must be a char row'
%!   'usb2', struct('SerialNumber', ['ab'; 'cd']),             'devices: field SerialNumber of device 1 must be a char row'
%!   'usb2', struct('Open', 2),                                'devices: field Open of device 1 must be a whole number from 0 to 1'
%!   'usb3', repmat(struct('Type', 1), 1, 33),                 'devices: a bench holds at most 32 devices per family'
%!   'usb2', {},                                               'devices: the list must be a struct array or []'
%!   'usb3', 'U3 A',                                           'devices: the list must be a struct array or []'
%! };
%! for c = 1:rows(cases)
%!   expect_error(@() simbench('devices', cases{c, 1}, cases{c, 2}), 'simbench:badDevice', cases{c, 3});
%!   assert(simbench('register', 'usb3', 2, 7) == 1111 && simbench('register', 'usb2', 2, 7) == 2222, ...
%!          'case %d replaced a list', c);
%!   expect_error(@() simbench('register', 'usb2', 3, 7), 'simbench:badArgument', ...
%!                'register: device must be a whole number from 1 to 2');
%!   expect_error(@() simbench('register', 'usb3', 3, 7), 'simbench:badArgument', ...
%!                'register: device must be a whole number from 1 to 2');
%! end

%!test
%! % Streams of any documented length: a million entries come back with the pattern, at once
%! % (fill_rate Inf) and at a finite rate far beyond the FIFO's depth (the read takes the entries
%! % as they are made, so the FIFO does not overflow while the read lasts).
%! setup = 70000 + bitshift(15, 22);  % with noise: no two periods alike
%! [p0, p1, p2, p3] = simbench('pattern', setup, 0, 1e6);
%! for rate = [Inf 1e7]
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', rate);
%!   [ok, w0, w1, w2, w3] = supflow(h, setup, 1e6);
%!   assert(ok, 1);
%!   assert(isequal(w0, p0) && isequal(w1, p1) && isequal(w2, p2) && isequal(w3, p3), ...
%!          'rows differ from the pattern at fill_rate %g', rate);
%!   [~, reads] = driver_calls('usb3', 'FT_GetOverlappedResult');
%!   assert([reads(end).status reads(end).in_length], [0 8e6]);
%!   evalc('supshut(h)');
%! end

%!test
%! % The time of each call shows the waits: supget's answer is read straight after its request,
%! % supfifo's status reads wait three 1 ms timer waits between request and answer.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! for k = 1:5
%!   [ok, v] = supget(h, 7);
%! end
%! T = simbench('transcript', 'usb3');
%! writes = T(strcmp({T.fn}, 'FT_WritePipe'));
%! reads = T(strcmp({T.fn}, 'FT_ReadPipe'));
%! assert(numel(writes) == 5 && numel(reads) == 5);
%! % (no wait: below the 3 ms of the settling reads, with room for a loaded host)
%! assert(min([reads.time] - [writes.time]) < 3000);
%! simbench('clear_transcript');
%! [ok, w0, w1, w2, w3] = supfifo(h, 5, 16);
%! assert(ok, 1);
%! T = simbench('transcript', 'usb3');
%! status = find(arrayfun(@(t) isequal(t.out, usb3_read_frame(0)), T));
%! assert(numel(status) >= 1);
%! assert(all([T(status + 1).time] - [T(status).time] >= 3000));

%!test
%! % A fault with status 0 reports success and does nothing, on any call of either stand-in: the
%! % close below used to crash the host. The handle stays open, and a real close follows.
%! simbench('reset');
%! evalc('[ok, h, name] = hipopen(''Single RS232-HS'', 0);');
%! simbench('fault', 'usb2', 'FT_Close', 1, 0);
%! text = evalc('ok = hipshut(h);');
%! assert(simbench('fired', 'usb2', 'FT_Close'), 1);
%! T = simbench('transcript', 'usb2');
%! assert(T(end).fn, 'FT_Close');
%! assert(T(end).status, 0);
%! [ok2, v] = hipget(h, 0);
%! assert(ok2, 1);
%! evalc('hipshut(h)');
%! evalc('[ok3, v] = hipget(h, 0);');
%! assert(ok3, 0);

%!test
%! % USB 2 reads can be tampered with like USB 3 reads: the cut reply is what the link sees.
%! simbench('reset'); h = usb2_open_bridge('instant');
%! simbench('register', 'usb2', 1, 5, 4660);
%! simbench('tamper', 'usb2', 1, 'truncate', 2);
%! evalc('[ok, v] = hipget(h, 5);');
%! [~, reads] = driver_calls('usb2', 'FT_Read');
%! assert(reads(1).in, uint8('12'));
%! assert(reads(1).in_length, 2);
%! simbench('tamper', 'usb2', 1, 'xor', 0, 1);
%! simbench('clear_transcript');
%! evalc('[ok, v] = hipget(h, 5);');
%! [~, reads] = driver_calls('usb2', 'FT_Read');
%! assert(char(reads(1).in), sprintf('0234\r'));

%!test
%! % The transcript is a ring of transcript_records records: the oldest go, counted as dropped;
%! % payloads beyond transcript_bytes keep their lengths, and one call keeps at most payload_bytes
%! % of its own. The settings refuse nonsense.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'transcript_records', 8);
%! simbench('set', 'transcript_bytes', 24);
%! for a = 1:10
%!   [ok, v] = supget(h, a);
%! end
%! T = simbench('transcript', 'usb3');
%! assert(numel(T), 8);
%! assert(simbench('dropped', 'usb3'), 12);
%! assert(T(end).fn, 'FT_ReadPipe');
%! assert([T.out_length], repmat([8 0], 1, 4));
%! assert(arrayfun(@(t) numel(t.out) + numel(t.in), T), [0 0 0 0 0 8 8 8]);
%! assert(simbench('wire', 'usb3'), usb3_read_frame(10));
%! simbench('clear_transcript');
%! assert(simbench('dropped', 'usb3'), 0);
%! simbench('set', 'transcript_bytes', 2^20);
%! simbench('set', 'payload_bytes', 100);
%! simbench('set', 'fill_rate', Inf);
%! [ok, w0, w1, w2, w3] = supflow(h, 42, 1000);
%! [~, reads] = driver_calls('usb3', 'FT_GetOverlappedResult');
%! assert([reads(end).in_length, numel(reads(end).in)], [8000 100]);
%! [p0, p1, p2, p3] = simbench('pattern', 42, 0, 13);
%! entries = reshape(typecast(reads(end).in(1:96), 'uint16'), 4, 12);
%! assert(double(entries), [p0(1:12); p1(1:12); p2(1:12); p3(1:12)]);
%! expect_error(@() simbench('set', 'transcript_records', 0), 'simbench:badSetting', ...
%!              'set: setting ''transcript_records'' must be a whole number of records from 1 to 16777216');
%! expect_error(@() simbench('set', 'transcript_bytes', -1), 'simbench:badSetting', ...
%!              'set: setting ''transcript_bytes'' must be a whole number of bytes from 0 to 4294967295');
%! expect_error(@() call_with_outputs(2, @simbench, 'dropped', 'usb3'), 'simbench:badArgument', ...
%!              'dropped gives 1 output(s), not 2');

%!test
%! % The position pattern (set-up bit 31) as the verb gives it and the device sends it: stream
%! % positions in words 0-2 across the carries at 2^16 and 2^32 and the wrap at 2^48, exact to
%! % 2^53 as a double and beyond as a uint64; the waveforms go on beyond entry 2^32 too (entries
%! % a whole number of periods apart are alike, not those 2^32 apart).
%! positions = 2^31;
%! [w0, w1, w2, w3] = simbench('pattern', positions, 2^32 - 2, 4);
%! assert([w0; w1; w2], [65534 65535 0 1; 65535 65535 0 0; 0 0 1 1]);
%! assert(w3, [65531 65535 65534 65530]);
%! check_stream_positions(2^32 - 2, w0, w1, w2, w3);
%! [w0, w1, w2, w3] = simbench('pattern', positions + 12345, 2^48 - 1, 2);
%! assert([w0; w1; w2; w3], [65535 0; 65535 0; 65535 0; 0 65535]);
%! [w0, w1, w2, w3] = simbench('pattern', positions, 2^53, 3);
%! check_stream_positions(mod(2^53, 2^48), w0, w1, w2, w3);
%! [w0, w1, w2, w3] = simbench('pattern', positions, uint64(2^53) + 7, 1);
%! assert([w0 w1 w2 w3], [7 0 0 65507]);   % 2^53 + 7 is 7 mod 2^48; as a double it would be 8
%! [u0, u1, u2, u3] = simbench('pattern', positions, intmax('uint64'), 1);
%! assert([u0 u1 u2 u3], [65535 65535 65535 0]);
%! period = 16 + 4 * 112;   % set-up 70000: bits 0-7 are 0x70
%! [a0, a1, a2, a3] = simbench('pattern', 70000, 0, period);
%! [b0, b1, b2, b3] = simbench('pattern', 70000, period * 2^24, period);
%! [c0, ~, ~, ~] = simbench('pattern', 70000, 2^32, period);
%! assert(isequal([a0; a1; a2; a3], [b0; b1; b2; b3]));
%! assert(! isequal(a0, c0));
%! % What the device sends is the pattern, and the helper finds each kind of fault in it.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! [ok, w0, w1, w2, w3] = supflow(h, positions, 70000);
%! assert(ok, 1);
%! assert(check_stream_positions(0, w0, w1, w2, w3), '');
%! [p0, p1, p2, p3] = simbench('pattern', positions, 0, 70000);
%! assert(isequal([w0; w1; w2; w3], [p0; p1; p2; p3]));
%! faults = {
%!   % what was done to the rows                     what the helper says
%!   @(w) w(:, [1:99 102:end]),                        'entry 100 of the block (stream position 99) holds position 101: 2 entries lost before it'
%!   @(w) w(:, [1:100 100:end]),                       'entry 101 of the block (stream position 100) holds position 99 again or out of order'
%!   @(w) w(:, [1:9 11 10 12:end]),                    'entry 10 of the block (stream position 9) holds position 10 out of order'
%!   @(w) w([2 1 3 4], :),                             'entry 2 of the block (stream position 1): check word 65531 where 65533 is due for its words 0 1 0 (a word moved, swapped or corrupted)'
%!   @(w) [w(:, 1:69999) [w(2:4, 70000); w(1, 1)]],    'entry 70000 of the block (stream position 69999): check word 0 where 17850 is due for its words 1 0 47681 (a word moved, swapped or corrupted)'
%!   @(w) bitxor(w, full(sparse(2, 5, 1, 4, 70000))),  'entry 5 of the block (stream position 4): check word 65519 where 65517 is due for its words 4 1 0 (a word moved, swapped or corrupted)'
%! };
%! w = [w0; w1; w2; w3];
%! for c = 1:rows(faults)
%!   bad = faults{c, 1}(w);
%!   why = check_stream_positions(0, bad(1, :), bad(2, :), bad(3, :), bad(4, :));
%!   assert(why, faults{c, 2});
%! end
%! expect_error(@() check_stream_positions(1, w0, w1, w2, w3), 'check_stream_positions:mismatch');
%! evalc('supshut(h)');

%!test
%! % fill_rate changes while a stream runs: at 0 the device pauses (it makes nothing more, for
%! % as long as the pause lasts: the pipe time-out is longer than the test), then resumes. What
%! % the stream kept is every entry the device sent, by the bench's own count, each at its
%! % position.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'pipe_timeout_ms', 3600e3);
%! simbench('set', 'fill_rate', 0);
%! [ok, id] = supstream('start', h, 2^31, Inf, '');
%! assert(ok, 1);
%! pause(0.05);
%! assert([simbench('sent', 1).made, simbench('sent', 1).entries], [0 0]);
%! simbench('set', 'fill_rate', 2e5);
%! while simbench('sent', 1).entries < 5000
%!   pause(0.01);
%! end
%! simbench('set', 'fill_rate', 0);
%! paused = simbench('sent', 1).made;
%! pause(0.05);
%! assert(simbench('sent', 1).made, paused);
%! s = supstream('status', id);
%! assert(s.running);
%! simbench('set', 'fill_rate', 2e5);
%! while simbench('sent', 1).entries < paused + 5000
%!   pause(0.01);
%! end
%! s = supstream('stop', id);
%! [ok, w0, w1, w2, w3] = supstream('read', id, Inf);
%! sent = simbench('sent', 1);
%! assert([numel(w0), s.entries, s.lost], [sent.entries, sent.entries, 0]);
%! check_stream_positions(0, w0, w1, w2, w3);
%! assert(sent.cpu_seconds >= 0 && sent.cpu_seconds < 60);
%! evalc('supshut(h)');
