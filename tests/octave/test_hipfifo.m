% hipfifo against the simulated USB 2 bench: the receive queue emptied first, the set-up lines on
% the wire, the one read of all awaited bytes, the rows, every failure path with its console
% lines, and the refused counts.

%!test
%! % The worked set-up: 65539 = 0x10003 and 100 entries; 800 bytes awaited and read at once.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 100);');
%! assert(ok, 1);
%! assert(out, '');
%! assert(simbench('wire', 'usb2'), usb2acq_lines('W2690003', 'W26A0001', 'W26B0064', 'W268997D'));
%! [~, polls] = driver_calls('usb2', 'FT_GetQueueStatus');
%! assert(polls(end).args >= 800);
%! [n, reads] = driver_calls('usb2', 'FT_Read');
%! assert(n, 1);
%! assert(reads.args, 800);
%! [w0, w1, w2, w3] = simbench('pattern', 65539, 0, 100);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);
%! assert(any([r1 r2 r3 r4] != 0));
%! assert(simbench('queued', 1), 0);

%!test
%! % The set-up value's low 32 bits split over 617 and 618; the count's low 16 bits go to 619.
%! cases = {
%!   % setup       count  617 line     618 line     619 line
%!   0,            1,     'W2690000',  'W26A0000',  'W26B0001'
%!   65535,        2,     'W269FFFF',  'W26A0000',  'W26B0002'
%!   65536,        3,     'W2690000',  'W26A0001',  'W26B0003'
%!   -1,           4,     'W269FFFF',  'W26AFFFF',  'W26B0004'
%!   2^32 + 3,     5,     'W2690003',  'W26A0000',  'W26B0005'
%!   3.9,          6.9,   'W2690003',  'W26A0000',  'W26B0006'
%!   int32(-2),    uint8(7), 'W269FFFE', 'W26AFFFF', 'W26B0007'
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   [ok, r1, r2, r3, r4] = hipfifo(h, cases{c, 1}, cases{c, 2});
%!   assert(ok, 1);
%!   assert(size(r1), [1 fix(double(cases{c, 2}))]);
%!   assert(char(simbench('wire', 'usb2')), sprintf('%s\r', cases{c, 3:5}, 'W268997D'));
%! end

%!test
%! % Bytes already waiting are discarded before the first line, with the drain's two lines, and
%! % never come back as entries: the rows are the new acquisition's, and nothing is left queued.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('stale', 1, uint8([1 0 2 0 3 0 4 0]));
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 7, 3);');
%! assert(ok, 1);
%! assert(out, sprintf('\t Bytes in buffer : 8\n\t Clearing Buffer...\n'));
%! [w0, w1, w2, w3] = simbench('pattern', 7, 0, 3);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);
%! assert(simbench('queued', 1), 0);
%! T = simbench('transcript', 'usb2');
%! assert({T(1:2).fn}, {'FT_GetQueueStatus', 'FT_Read'});
%! assert(T(2).args, 8);

%!test
%! % An acquisition that timed out leaves its entries queued; the next one starts clean and
%! % returns its own entries, and so does a block request after it.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('set', 'level_cap', 2);
%! evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 100, 4);');
%! assert(ok, 0);
%! assert(simbench('queued', 1), 16);
%! simbench('set', 'level_cap', -1);
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 200, 4);');
%! assert(ok, 1);
%! assert(out, sprintf('\t Bytes in buffer : 16\n\t Clearing Buffer...\n'));
%! [w0, w1, w2, w3] = simbench('pattern', 200, 0, 4);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);
%! simbench('set', 'extra_entries', 3);
%! [ok, r1, r2, r3, r4] = hipfifo(h, 300, 1);
%! assert(ok, 1);
%! assert(simbench('queued', 1), 24);
%! out = evalc('[ok, s] = hipblock(h, 0, 0, 3, 0);');
%! assert(ok, 1);
%! assert(out, sprintf('\t Bytes in buffer : 24\n\t Clearing Buffer...\n'));
%! assert(s, simbench('block_pattern', 0, 0, 4, 0));

%!test
%! % The largest count fills the receive buffer up to 65,528 bytes.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! [ok, r1, r2, r3, r4] = hipfifo(h, 131073, 8191);
%! assert(ok, 1);
%! [~, reads] = driver_calls('usb2', 'FT_Read');
%! assert(reads.args, 65528);
%! [w0, w1, w2, w3] = simbench('pattern', 131073, 0, 8191);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);

%!test
%! % A count of 0: the four writes, no wait, a read of 0 bytes, ok 1 and four empty rows.
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! [ok, r1, r2, r3, r4] = hipfifo(h, 5, 0);
%! assert(ok, 1);
%! assert({size(r1), size(r2), size(r3), size(r4)}, {[1 0], [1 0], [1 0], [1 0]});
%! assert(simbench('wire', 'usb2'), usb2acq_lines('W2690005', 'W26A0000', 'W26B0000', 'W268997D'));
%! % only the counts of the receive queue's drain and of the check that it stays empty
%! assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2);
%! [n, reads] = driver_calls('usb2', 'FT_Read');
%! assert(n, 1);
%! assert(reads.args, 0);

%!test
%! % A failed set-up write stops the block there: the start code is never sent after it, nothing
%! % is polled or read, and the time-out lines report 0 bytes.
%! cases = {1, 'always'; 2, 'once'; 3, 'once'; 4, 'once'};
%! lines = {'W2690003', 'W26A0001', 'W26B0064', 'W268997D'};
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   k = cases{c, 1};
%!   simbench('fault', 'usb2', 'FT_Write', k, 4, cases{c, 2});
%!   out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 100);');
%!   assert(simbench('fired', 'usb2', 'FT_Write'), 1);
%!   assert(ok, 0);
%!   assert([r1; r2; r3; r4], zeros(4, 100));
%!   assert(out, sprintf('\t Timeout during hipfifo.\n\t BytesAvailable = 0\n'));
%!   assert(driver_calls('usb2', 'FT_Write'), k);
%!   assert(char(simbench('wire', 'usb2')), sprintf('%s\r', lines{1:k - 1}));
%!   assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2);
%!   assert(driver_calls('usb2', 'FT_Read'), 0);
%! end

%!test
%! % A device that sends too little: 500 polls, then the time-out lines with the latest count
%! % (nothing at all, or all but the withheld bytes), no read, rows zero.
%! cases = {1e9, 0; 8, 72};
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('set', 'short_block', cases{c, 1});
%!   out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 10);');
%!   assert(ok, 0);
%!   assert([r1; r2; r3; r4], zeros(4, 10));
%!   assert(out, sprintf('\t Timeout during hipfifo.\n\t BytesAvailable = %d\n', cases{c, 2}));
%!   assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2 + 500);
%!   assert(driver_calls('usb2', 'FT_Read'), 0);
%! end

%!test
%! % A failing queue poll ends the wait at once; the time-out lines show the count of the last
%! % poll that answered (0 when none did). A slow bridge keeps the early polls short of the total.
%! % Queue queries 1 and 2 are the drain's and the check that the queue stays empty; the wait's
%! % polls follow.
%! for k = [1 20]
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('set', 'byte_rate', 100);
%!   simbench('fault', 'usb2', 'FT_GetQueueStatus', k + 2, 4);
%!   out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 100);');
%!   assert(simbench('fired', 'usb2', 'FT_GetQueueStatus'), 1);
%!   [n, polls] = driver_calls('usb2', 'FT_GetQueueStatus');
%!   assert(n, k + 2);
%!   polls = polls(3:end);
%!   answered = polls([polls.status] == 0);
%!   latest = 0;
%!   if k > 1
%!     latest = answered(end).args;
%!     assert(latest > 0 && latest < 800);
%!   end
%!   assert(ok, 0);
%!   assert([r1; r2; r3; r4], zeros(4, 100));
%!   assert(out, sprintf('\t Timeout during hipfifo.\n\t BytesAvailable = %d\n', latest));
%!   assert(driver_calls('usb2', 'FT_Read'), 0);
%! end

%!test
%! % A read that delivers fewer bytes than asked gives ok 0 and zero rows, with a line naming the
%! % counts, whatever its status: a failed read, and one that reports success but delivers nothing.
%! for status = [4 0]
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('fault', 'usb2', 'FT_Read', 1, status);
%!   out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 100);');
%!   assert(simbench('fired', 'usb2', 'FT_Read'), 1);
%!   assert(ok, 0);
%!   assert(out, sprintf('   ---- hipfifo: only 0 of 800 bytes arrived! ----\n'));
%!   assert([r1; r2; r3; r4], zeros(4, 100));
%! end

%!test
%! % A receive queue that cannot be emptied ends the call before anything is sent: the failed
%! % query (with the link's lines), the failed discarding read, or the failed check that the
%! % queue stays empty.
%! cases = {
%!   'FT_GetQueueStatus', [], sprintf('      ====== Error  at FT_GetQueueStatus ======\n      ftStatus = 4')
%!   'FT_Read', uint8(1:5), sprintf('\t Bytes in buffer : 5\n\t Clearing Buffer...\n')
%!   'FT_GetQueueStatus', uint8(1:5), sprintf('\t Bytes in buffer : 5\n\t Clearing Buffer...\n')
%! };
%! for c = 1:rows(cases)
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('stale', 1, cases{c, 2});
%!   simbench('fault', 'usb2', cases{c, 1}, 1 + (c == 3), 4);
%!   out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 100);');
%!   expect_equal(simbench('fired', 'usb2', cases{c, 1}), 1, cases{c, 1});
%!   expect_equal(ok, 0, cases{c, 1});
%!   expect_equal(out, [cases{c, 3} sprintf(['   ---- hipfifo: the receive queue could not be ' ...
%!                'emptied (ftStatus 4); nothing was sent! ----\n'])], cases{c, 1});
%!   expect_equal([r1; r2; r3; r4], zeros(4, 100), cases{c, 1});
%!   expect_equal(numel(simbench('wire', 'usb2')), 0, cases{c, 1});
%! end

%!test
%! % An acquisition that timed out leaves its device still sending. The next one discards what
%! % keeps arriving until the queue stays empty, so that none of it comes back as its entries.
%! % Here the first acquisition's device sends nothing (so it times out whatever the host's
%! % speed), and the bench then sends half a second of bytes at the 230,400 baud hipopen sets, as
%! % the rest of a timed-out acquisition comes. The bridge's fast mode brings 8,191 entries.
%! simbench('reset');
%! evalc('[ok, h, name] = hipopen(''Single RS232-HS'', 0);');
%! simbench('set', 'fill_rate', Inf);
%! simbench('set', 'short_block', 1e9);
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 8191);');
%! assert(ok, 0);
%! assert(!isempty(strfind(out, 'Timeout during hipfifo.')));
%! simbench('set', 'short_block', 0);
%! simbench('stale', 1, repmat(uint8(90), 1, 11520), 23040);
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 1000);');
%! assert(ok, 1);
%! assert(!isempty(regexp(out, '---- hipfifo: \d+ more bytes were still arriving and were discarded! ----', 'once')));
%! [w0, w1, w2, w3] = simbench('pattern', 65539, 0, 1000);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);
%! assert(hippins(h, 255, 64), 1);
%! [ok, r1, r2, r3, r4] = hipfifo(h, 65539, 8191);
%! assert(ok, 1);
%! [w0, w1, w2, w3] = simbench('pattern', 65539, 0, 8191);
%! assert([r1; r2; r3; r4], [w0; w1; w2; w3]);
