% hipblock against the simulated USB 2 bench: the receive queue emptied first, the seven block
% request lines, the one read of the whole window, the samples, the failure paths and the refused
% windows. The 10-second
% wait for a window that never comes is in test_hipblock_slow.m.

%!test
%! % The worked request: Y000 to Y002 twice each, Y003 once, then 512 bytes read at once.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! out = evalc('[ok, s] = hipblock(h, 1, 16, 271, hex2dec(''AB''));');
%! assert(ok, 1);
%! assert(out, '');
%! assert(simbench('wire', 'usb2'), usb2acq_lines('Y0000001', 'Y0000001', 'Y0010010', 'Y0010010', ...
%!                                                'Y002010F', 'Y002010F', 'Y00300AB'));
%! [~, polls] = driver_calls('usb2', 'FT_GetQueueStatus');
%! assert(polls(end).args >= 512);
%! [n, reads] = driver_calls('usb2', 'FT_Read');
%! assert(n, 1);
%! assert(reads.args, 512);
%! assert(s, simbench('block_pattern', 1, 16, 256, 171));
%! assert(any(s != 0));
%! assert(simbench('queued', 1), 0);

%!test
%! % Each value is sent as the first four characters of its "%04X" text, from its low 32 bits.
%! cases = {
%!   % p0          p3          Y000 text  Y003 text
%!   hex2dec('12345'), -1,      '1234',    'FFFF'
%!   3.9,          65535,      '0003',    'FFFF'
%!   0,            65536,      '0000',    '1000'
%!   2^32 + 7,     int16(-2),  '0007',    'FFFF'
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   [ok, s] = hipblock(h, cases{c, 1}, 2, 5, cases{c, 2});
%!   assert(ok, 1);
%!   assert(size(s), [1 4]);
%!   y0 = ['Y000' cases{c, 3}];
%!   assert(char(simbench('wire', 'usb2')), sprintf('%s\r', y0, y0, 'Y0010002', 'Y0010002', ...
%!                                                 'Y0020005', 'Y0020005', ['Y003' cases{c, 4}]));
%! end

%!test
%! % Bytes already waiting are discarded before the first line, with the drain's two lines: 34 12
%! % never comes back as a sample, and nothing is left queued.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('stale', 1, uint8([hex2dec('34') hex2dec('12')]));
%! out = evalc('[ok, s] = hipblock(h, 2, 100, 109, 5);');
%! assert(ok, 1);
%! assert(out, sprintf('\t Bytes in buffer : 2\n\t Clearing Buffer...\n'));
%! assert(s, simbench('block_pattern', 2, 100, 10, 5));
%! assert(simbench('queued', 1), 0);

%!test
%! % Window lengths at the edges: one sample (2 bytes), none (no wait, a read of 0 bytes), and
%! % the largest, every position (131,072 bytes).
%! cases = {
%!   % first  last    samples
%!   40,      40,     1
%!   65535,   65535,  1
%!   40,      39,     0
%!   1,       0,      0
%!   0,       65535,  65536
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   [ok, s] = hipblock(h, 3, cases{c, 1}, cases{c, 2}, 9);
%!   count = cases{c, 3};
%!   assert(ok, 1);
%!   assert(size(s), [1 count]);
%!   assert(driver_calls('usb2', 'FT_Write'), 7);
%!   [n, reads] = driver_calls('usb2', 'FT_Read');
%!   assert(n, 1);
%!   assert(reads.args, 2 * count);
%!   if count == 0
%!     % only the counts of the receive queue's drain and of the check that it stays empty
%!     assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2);
%!   else
%!     assert(s, simbench('block_pattern', 3, cases{c, 1}, count, 9));
%!   end
%! end

%!test
%! % Windows that cannot be served are refused with a console line before any driver call: a
%! % negative length, and positions outside 0 to 65535, which the four digits of a line cannot
%! % carry (-1 would go out as FFFF, 65536 as 1000, and -2^31 to 2^31 - 1 would wrap the length
%! % to 0 in 32 bits).
%! below = '\t hipblock: last position %d is below first position %d - 1; the window is refused. Nothing was sent.\n';
%! outside = '\t hipblock: the window %s to %s is refused; positions are 0 to 65535. Nothing was sent.\n';
%! cases = {
%!   % first   last
%!   10,       8,          sprintf(below, 8, 10)
%!   65535,    0,          sprintf(below, 0, 65535)
%!   0,        65536,      sprintf(outside, '0', '65536')
%!   65536,    65536,      sprintf(outside, '65536', '65536')
%!   65536,    65535,      sprintf(outside, '65536', '65535')
%!   0,        -1,         sprintf(outside, '0', '-1')
%!   -1,       -1,         sprintf(outside, '-1', '-1')
%!   -2^31,    2^31 - 1,   sprintf(outside, '-2147483648', '2147483647')
%!   0,        Inf,        sprintf(outside, '0', '9223372036854775807')
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   out = evalc('[ok, s] = hipblock(h, 1, cases{c, 1}, cases{c, 2}, 0);');
%!   assert(ok, 0);
%!   assert(s, zeros(1, 0));
%!   assert(out, cases{c, 3});
%!   assert(isempty(simbench('transcript', 'usb2')));
%! end

%!test
%! % Failed request lines: only the failure of Y003 decides; the first six are never repeated and
%! % never stop the sequence. Without Y003 nothing is polled or read.
%! lines = {'Y0000001', 'Y0000001', 'Y0010010', 'Y0010010', 'Y002010F', 'Y002010F', 'Y00300AB'};
%! cases = {
%!   % k  mode      ok
%!   1,   'always', 0
%!   7,   'once',   0
%!   2,   'once',   1
%!   6,   'once',   1
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   k = cases{c, 1};
%!   simbench('fault', 'usb2', 'FT_Write', k, 4, cases{c, 2});
%!   out = evalc('[ok, s] = hipblock(h, 1, 16, 271, 171);');
%!   assert(simbench('fired', 'usb2', 'FT_Write') >= 1);
%!   assert(out, '');
%!   assert(ok, cases{c, 3});
%!   [n, writes] = driver_calls('usb2', 'FT_Write');
%!   assert(n, 7);
%!   if strcmp(cases{c, 2}, 'always')
%!     failed = 1:7;
%!   else
%!     failed = k;
%!   end
%!   statuses = zeros(1, 7);
%!   statuses(failed) = 4;
%!   assert(repelem([writes.status], [writes.repeat]), statuses);
%!   sent = lines;
%!   sent(failed) = [];
%!   assert(char(simbench('wire', 'usb2')), sprintf('%s\r', sent{:}));
%!   if ok
%!     assert(s, simbench('block_pattern', 1, 16, 256, 171));
%!   else
%!     assert(s, zeros(1, 256));
%!     assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2);
%!     assert(driver_calls('usb2', 'FT_Read'), 0);
%!   end
%! end

%!test
%! % A failing queue poll gives ok 0 and zero samples, silently, without a read (queue queries 1
%! % and 2 empty the queue, 3 is the wait's first poll). A read that delivers fewer bytes than asked gives
%! % ok 0 with a line naming the counts, whether it failed or reported success delivering nothing.
%! only = sprintf('   ---- hipblock: only 0 of 512 bytes arrived! ----\n');
%! cases = {'FT_GetQueueStatus', 3, 4, 0, ''; 'FT_Read', 1, 4, 1, only; 'FT_Read', 1, 0, 1, only};
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('fault', 'usb2', cases{c, 1}, cases{c, 2}, cases{c, 3});
%!   out = evalc('[ok, s] = hipblock(h, 1, 16, 271, 171);');
%!   assert(simbench('fired', 'usb2', cases{c, 1}), 1);
%!   assert(ok, 0);
%!   assert(out, cases{c, 5});
%!   assert(s, zeros(1, 256));
%!   assert(driver_calls('usb2', 'FT_Read'), cases{c, 4});
%! end

%!test
%! % A receive queue that cannot be emptied ends the call before any line is sent.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('fault', 'usb2', 'FT_GetQueueStatus', 1, 4);
%! out = evalc('[ok, s] = hipblock(h, 1, 16, 271, 171);');
%! assert(ok, 0);
%! assert(out, sprintf(['      ====== Error  at FT_GetQueueStatus ======\n      ftStatus = 4' ...
%!             '   ---- hipblock: the receive queue could not be emptied (ftStatus 4); nothing was sent! ----\n']));
%! assert(s, zeros(1, 256));
%! assert(numel(simbench('wire', 'usb2')), 0);
