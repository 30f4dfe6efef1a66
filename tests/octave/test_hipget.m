% hipget against the simulated bench: the read line on the wire, the reply rules end to end, the
% drain of stale bytes and a late reply, and a handle the driver rejects. The argument checks
% all commands share are in test_command_arguments.m.

%!shared CR, queue_failure
%! CR = char(13);
%! queue_failure = sprintf('      ====== Error  at FT_GetQueueStatus ======\n      ftStatus = 1');

%!test
%! % The address is truncated toward zero and its low 32 bits formatted; the value comes back
%! % as an unsigned 16-bit number.
%! simbench('reset');
%! h = usb2_open_bridge();
%! cases = {
%!   616,        ['R2680123' CR], 616
%!   3.9,        ['R0030123' CR], 3
%!   -1,         ['RFFF0123' CR], 4095
%!   4095,       ['RFFF0123' CR], 4095
%!   4096,       ['R1000123' CR], 256    % three leading digits of 1000
%!   74565,      ['R1230123' CR], 291    % 0x12345
%!   2^32 + 5,   ['R0050123' CR], 5
%!   uint16(7),  ['R0070123' CR], 7
%! };
%! values = [48879, 1, 65535, 65535, 0, 291, 4660, 12];
%! for k = 1:rows(cases)
%!   simbench('register', 'usb2', 1, cases{k, 3}, values(k));
%!   simbench('clear_transcript');
%!   text = evalc('[ok, v] = hipget(h, cases{k, 1});');
%!   assert({ok, v, text}, {1, values(k), ''});
%!   assert(usb2_wire_lines(), cases(k, 2));
%! end
%! hipshut(h);

%!test
%! % Replies to the first line, each followed by the device's own reply (0x1234) to the next.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('register', 'usb2', 1, 5, 4660);
%! cases = {
%!   ['00FF' CR],        255,  '',                       1
%!   ['ffff' CR],        4660, "\t Error found in string", 2
%!   ['12G4' CR],        4660, "\t Error found in string", 2
%!   'ABCDX',            4660, '',                       2
%!   [],                 4660, '',                       2   % no answer: sent again
%! };
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   simbench('reply', 1, cases{k, 1});
%!   text = evalc('[ok, v] = hipget(h, 5);');
%!   assert({ok, v, text}, {1, cases{k, 2}, cases{k, 3}});
%!   assert(usb2_wire_lines(), repmat({['R0050123' CR]}, 1, cases{k, 4}));
%!   assert(simbench('queued', 1), 0);
%! end
%! % Only the reply is read when more is queued; the rest waits for the next drain.
%! simbench('reply', 1, ['00FF' CR 'XYZ']);
%! text = evalc('[ok, v] = hipget(h, 5);');
%! assert({ok, v, text, simbench('queued', 1)}, {1, 255, '', 3});
%! text = evalc('[ok, v] = hipget(h, 5);');
%! assert({ok, v, text}, {1, 4660, sprintf('\t Bytes in buffer : 3\n\t Clearing Buffer...\n')});
%! hipshut(h);

%!test
%! % Rejected replies in all ten attempts: ok 0, value 0, one message per attempt, no line break.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('reply', 1, ['ffff' CR], 'always');
%! text = evalc('[ok, v] = hipget(h, 5);');
%! assert({ok, v, text}, {0, 0, repmat("\t Error found in string", 1, 10)});
%! assert(numel(usb2_wire_lines()), 10);
%! hipshut(h);

%!test
%! % Stale bytes are drained before the line is sent, a backlog larger than any buffer included.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('register', 'usb2', 1, 616, 39293);
%! for count = [7, 70000]
%!   simbench('stale', 1, uint8(mod(1:count, 256)));
%!   simbench('clear_transcript');
%!   text = evalc('[ok, v] = hipget(h, 616);');
%!   assert({ok, v}, {1, 39293});
%!   assert(text, sprintf('\t Bytes in buffer : %d\n\t Clearing Buffer...\n', count));
%!   [names, calls] = usb2_calls();
%!   reads = calls(strcmp(names, 'FT_Read'));
%!   assert(sum(arrayfun(@(c) numel(c.in), reads(1:end - 1))), count);
%!   read_at = find(strcmp(names, 'FT_Read'));
%!   assert(read_at(end - 1) < find(strcmp(names, 'FT_Write')));
%!   assert(simbench('queued', 1), 0);
%! end
%! hipshut(h);

%!test
%! % A reply that shows up only after its attempt has moved on is drained by the next attempt:
%! % the first line's nine resends fail, and every reply waits 10,000 polls.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('register', 'usb2', 1, 5, 3054);
%! simbench('set', 'reply_delay_polls', 10000);
%! simbench('reply', 1, ['DEAD' CR]);
%! for k = 2:10
%!   simbench('fault', 'usb2', 'FT_Write', k, 4);
%! end
%! text = evalc('[ok, v] = hipget(h, 5);');
%! assert(simbench('fired', 'usb2', 'FT_Write'), 9);
%! assert({ok, v}, {1, 3054});
%! assert(text, sprintf('\t Bytes in buffer : 5\n\t Clearing Buffer...\n'));
%! hipshut(h);

%!test
%! % A handle the driver rejects: every attempt fails at the queue query with its two lines.
%! simbench('reset');
%! h = usb2_open_bridge();
%! hipshut(h);
%! for handle = {0, h}
%!   text = evalc('[ok, v] = hipget(handle{1}, 616);');
%!   assert({ok, v, text}, {0, 0, repmat(queue_failure, 1, 10)});
%! end
%! assert(isempty(simbench('wire', 'usb2')));
