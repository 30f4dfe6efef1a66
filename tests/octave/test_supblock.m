% supblock against the simulated bench: block request and acknowledgement, bounded level wait,
% block read and checksum, window sizes.

%!test
%! % The request goes out byte for byte, then status reads until the FIFO holds the window's
%! % entries, then one FIFO read of entries x 8 bytes; the samples are the device's window.
%! % Windows of 4, 2048 (the fixed buffer exactly) and 32 samples.
%! cases = {
%!   [0 0 3 0],      uint8([89 89 0 0 0 0 3 0 0 0 108 106])
%!   [0 0 2047 0],   uint8([89 89 0 0 0 0 255 7 0 0 148 101])
%!   [1 100 131 2],  uint8([89 89 1 0 100 0 131 0 2 0 246 106])
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   in = cases{c, 1};
%!   text = evalc('[ok, samples] = supblock(h, in(1), in(2), in(3), in(4));');
%!   assert(text, '');
%!   assert(ok, 1);
%!   count = in(3) - in(2) + 1;
%!   assert(samples, simbench('block_pattern', in(1), in(2), count, in(4)));
%!   wire = simbench('wire', 'usb3');
%!   assert(wire(1:12), cases{c, 2});
%!   f = usb3acq_frames(wire(13:end));
%!   assert(f(1:end - 1, 1:3), repmat([82 0 0], rows(f) - 1, 1));
%!   assert(f(end, :), [70 0 0 65255]);
%!   T = simbench('transcript', 'usb3');
%!   assert(T(2).fn, 'FT_ReadPipe');
%!   assert(T(2).args, [130 2 1000]);
%!   assert(T(end).args, [130 count / 4 * 8 1000 + floor(count / 4 * 8 / 1024)]);
%! end

%!test
%! % A window that is not a whole number of entries: 6 samples are 1 entry, and the two samples
%! % beyond it come back as 0. With 2049 samples (512 entries and one sample over, beyond the
%! % fixed buffer) the last sample is 0 likewise.
%! for window = [5 2048]
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   [ok, samples] = supblock(h, 7, 0, window, 9);
%!   assert(ok, 1);
%!   whole = 4 * floor((window + 1) / 4);
%!   assert(samples, [simbench('block_pattern', 7, 0, whole, 9), zeros(1, window + 1 - whole)]);
%!   T = simbench('transcript', 'usb3');
%!   assert(T(end).args, [130 whole * 2 1000 + floor(whole * 2 / 1024)]);
%! end

%!test
%! % Samples at both ends of the word: a full-scale square wave (parameter 0 = 2, parameter 3 =
%! % 31) comes back as 0 and 65535, never negative. The longest window a 16-bit position can
%! % address (65536 samples) is served in one read.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! [ok, samples] = supblock(h, 2, 0, 65535, 31);
%! assert(ok, 1);
%! assert(samples, simbench('block_pattern', 2, 0, 65536, 31));
%! assert([min(samples) max(samples)], [0 65535]);
%! T = simbench('transcript', 'usb3');
%! assert(T(end).args, [130 131072 1128]);  % 1 s plus 1 ms per KiB

%!test
%! % Every failure returns ok 0 and a zero row of the window's length, with exactly these lines.
%! % Read 1 is the acknowledgement, read 2 the first status read, read 3 the FIFO block. The
%! % request's words 1 to 3 as sent follow a wrong acknowledgement. The last column counts the
%! % status reads requested.
%! crc = "   ---- CRC ERROR in supget during FT_ReadPipe! ----\n";
%! cases = {
%!   'request write fails', @() simbench('fault', 'usb3', 'FT_WritePipe', 1, 4), ...
%!     "   ---- Transmission ERROR in FT_ReadPipe! ----\n   ftStatus: 4\n", 0
%!   'acknowledgement read fails', @() simbench('fault', 'usb3', 'FT_ReadPipe', 1, 19), ...
%!     "   ---- Transmission ERROR in FT_ReadPipe! ----\n   ftStatus: 19\n", 0
%!   'acknowledgement 0', @() simbench('set', 'block_ack', 0), ...
%!     [crc "   ---- 0 ----\n   ---- 1 ----\n   ---- 100 ----\n   ---- 131 ----\n"], 0
%!   'acknowledgement 0xFFFF', @() simbench('set', 'block_ack', 65535), ...
%!     [crc "   ---- 65535 ----\n   ---- 1 ----\n   ---- 100 ----\n   ---- 131 ----\n"], 0
%!   'status read fails', @() simbench('fault', 'usb3', 'FT_ReadPipe', 2, 4), ...
%!     "FT_ReadPipe failed: \nftStatus = 4\n   ---- Transfer ERROR in supget during ReadUSB! ----\n", 1
%!   'FIFO never reaches the window', @() simbench('set', 'level_cap', 7), ...
%!     "", 100
%!   'FIFO holds more than the window', @() simbench('set', 'extra_entries', 2), ...
%!     "   ---- supblock: the FIFO holds 10 entries, the window has 8! ----\n", 1
%!   'block read fails', @() simbench('fault', 'usb3', 'FT_ReadPipe', 3, 4), ...
%!     "   ---- Transfer ERROR in supblok during ReadFifo! ----\n   ---- ftStatus = 4\n   ---- supblock: only 0 of 64 bytes arrived! ----\n", 1
%!   'checksums differ', @() simbench('set', 'checksum_error', 256), ...
%!     "   ---- FIFO CRC ERROR in supblok during ReadFifo! ----\n", 1
%!   'short block', @() simbench('tamper', 'usb3', 3, 'truncate', 40), ...
%!     "   ---- supblock: only 40 of 64 bytes arrived! ----\n", 1
%!   'nothing delivered', @() simbench('set', 'short_block', Inf), ...
%!     "   ---- supblock: only 0 of 64 bytes arrived! ----\n", 1
%!   'block read reports success and does nothing', @() simbench('fault', 'usb3', 'FT_ReadPipe', 3, 0), ...
%!     "   ---- supblock: only 0 of 64 bytes arrived! ----\n", 1
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   cases{c, 2}();
%!   text = evalc('[ok, samples] = supblock(h, 1, 100, 131, 2);');
%!   expect_equal(text, cases{c, 3}, cases{c, 1});
%!   expect_equal(ok, 0, cases{c, 1});
%!   expect_equal(samples, zeros(1, 32), cases{c, 1});
%!   T = simbench('transcript', 'usb3');
%!   status_requests = sum(arrayfun(@(t) isequal(t.out, uint8([82 0 0 0 0 0 183 254])), T));
%!   expect_equal(status_requests, cases{c, 4}, cases{c, 1});
%!   fifo_requests = sum(arrayfun(@(t) isequal(t.out, uint8([70 0 0 0 0 0 231 254])), T));
%!   made_fifo_read = any(strcmp(cases{c, 1}, {'block read fails', 'checksums differ', 'short block', 'nothing delivered', 'block read reports success and does nothing'}));
%!   expect_equal(fifo_requests, double(made_fifo_read), cases{c, 1});
%! end

%!test
%! % Window sizes: 1 to 3 samples hold no whole entry, positions outside 0..65535 would reach the
%! % device as other positions, and a last index below first - 1 is no window: each is
%! % refused before anything is sent, with an empty row. last = first - 1 is an empty window:
%! % the request is sent and acknowledged, and ok is 1 with an empty row.
%! cases = {
%!   10, 12,    "   ---- supblock: a window of 3 samples is shorter than one FIFO entry of 4! ----\n", 0
%!   10, 10,    "   ---- supblock: a window of 1 samples is shorter than one FIFO entry of 4! ----\n", 0
%!   0, 65536,  "   ---- supblock: the window 0 to 65536 is refused, positions are 0 to 65535! ----\n", 0
%!   65536, 65539, "   ---- supblock: the window 65536 to 65539 is refused, positions are 0 to 65535! ----\n", 0
%!   -4, -1,    "   ---- supblock: the window -4 to -1 is refused, positions are 0 to 65535! ----\n", 0
%!   65534, 65541, "   ---- supblock: the window 65534 to 65541 is refused, positions are 0 to 65535! ----\n", 0
%!   10, 8,     "   ---- supblock: the last index 8 is below the first index 10! ----\n", 0
%!   10, 5,     "   ---- supblock: the last index 5 is below the first index 10! ----\n", 0
%!   10, 9,     "", 1
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   first = cases{c, 1}; last = cases{c, 2};
%!   text = evalc('[ok, samples] = supblock(h, 0, first, last, 0);');
%!   assert(text, cases{c, 3});
%!   assert(ok, cases{c, 4});
%!   assert(size(samples), [1 0]);
%!   T = simbench('transcript', 'usb3');
%!   if cases{c, 4}
%!     assert({T.fn}, {'FT_WritePipe', 'FT_ReadPipe'});
%!     assert(T(1).out, uint8([89 89 0 0 10 0 9 0 0 0 80 106]));
%!   else
%!     assert(numel(T), 0);
%!   end
%! end
