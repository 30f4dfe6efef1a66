% supfifo against the simulated bench: set-up writes, level wait, block read, checksum, refusals.

%!test
%! % One entry: four write frames (617, 618, 619, then the start code), status reads until the
%! % level is at least 1, then one FIFO read frame and one 8-byte block. The device fills slowly
%! % here (its first entry comes 400 ms after the start code, far longer than a loaded host
%! % takes to its first status read), so that the first status reads still see an empty FIFO.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 2.5);
%! text = evalc('[ok, w0, w1, w2, w3] = supfifo(h, 70000, 1);');
%! assert(text, '');
%! assert(ok, 1);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, 1);
%! assert([w0; w1; w2; w3], [p0; p1; p2; p3]);
%! wire = simbench('wire', 'usb3');
%! f = usb3acq_frames(wire);
%! % 70000 = 0x11170: 617 gets 0x1170 and 618 gets 0x0001.
%! assert(f(1:4, 1:3), [87 617 4464; 87 618 1; 87 619 1; 87 616 39293]);
%! assert(wire(25:32), uint8([87 0 104 2 125 153 14 99]));
%! assert(f(5:end - 1, 1:3), repmat([82 0 0], rows(f) - 5, 1));
%! assert(f(end, :), [70 0 0 65255]);
%! T = simbench('transcript', 'usb3');
%! levels = usb3acq_levels(T);
%! assert(numel(levels) >= 2);
%! assert(all(levels(1:end - 1) == 0) && levels(end) >= 1);
%! assert(T(end).fn, 'FT_ReadPipe');
%! assert(T(end).args, [130 8 1000]);
%! assert(simbench('register', 'usb3', 1, 617), 4464);
%! assert(simbench('register', 'usb3', 1, 618), 1);

%!test
%! % Counts around the 512 entries of the fixed buffer and up to the 65535 the level word can
%! % report: one read of count x 8 bytes, rows equal to the device's pattern, 619 = count.
%! for n = [511 512 513 65535]
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   [ok, w0, w1, w2, w3] = supfifo(h, 12345678, n);
%!   expect_equal(ok, 1, sprintf('count %d', n));
%!   [p0, p1, p2, p3] = simbench('pattern', 12345678, 0, n);
%!   expect_equal([w0; w1; w2; w3], [p0; p1; p2; p3], sprintf('count %d', n));
%!   [reads, calls] = driver_calls(simbench('transcript', 'usb3'), 'FT_ReadPipe');
%!   assert(calls(end).args, [130 8 * n 1000 + floor(8 * n / 1024)]);
%!   assert(simbench('register', 'usb3', 1, 619), n);
%! end

%!test
%! % Samples at both ends of the word: a full-scale square wave (set-up 0x3C0000, channel 2)
%! % comes back as 0 and 65535, never negative.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! [ok, w0, w1, w2, w3] = supfifo(h, 3932160, 64);
%! assert(ok, 1);
%! [p0, p1, p2, p3] = simbench('pattern', 3932160, 0, 64);
%! assert([w0; w1; w2; w3], [p0; p1; p2; p3]);
%! assert([min(w2) max(w2)], [0 65535]);

%!test
%! % A count of 0 arms the device and asks for nothing: the four writes, no status read, no
%! % FIFO read, ok 1 and empty rows.
%! simbench('reset'); h = usb3_open_bridge();
%! text = evalc('[ok, w0, w1, w2, w3] = supfifo(h, 9, 0);');
%! assert(text, '');
%! assert(ok, 1);
%! assert({size(w0), size(w1), size(w2), size(w3)}, {[1 0], [1 0], [1 0], [1 0]});
%! f = usb3acq_frames(simbench('wire', 'usb3'));
%! assert(f(:, 1:3), [87 617 9; 87 618 0; 87 619 0; 87 616 39293]);

%!test
%! % Each set-up write is made only if the one before succeeded; after a failed one nothing
%! % else is sent, and only the link's own lines are printed.
%! for k = 1:4
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   simbench('fault', 'usb3', 'FT_WritePipe', k, 4);
%!   text = evalc('[ok, w0, w1, w2, w3] = supfifo(h, 70000, 3);');
%!   assert(simbench('fired', 'usb3', 'FT_WritePipe'), 1);
%!   assert(text, sprintf("   ---- Transmission ERROR in supget during WriteUSB! ----\n   ftStatus: 4\n"));
%!   assert(ok, 0);
%!   assert([w0; w1; w2; w3], zeros(4, 3));
%!   T = simbench('transcript', 'usb3');
%!   assert(driver_calls(T, 'FT_WritePipe'), k);
%!   assert(driver_calls(T, 'FT_ReadPipe'), k - 1);
%! end

%!test
%! % Failures after the set-up: each returns ok 0 with zero rows of the requested length and
%! % prints exactly these lines. Reads 1 to 4 answer the set-up writes, read 5 is the first
%! % status read and read 6 the FIFO block.
%! cases = {
%!   'level read fails', @() simbench('fault', 'usb3', 'FT_ReadPipe', 5, 4), ...
%!     "FT_ReadPipe failed: \nftStatus = 4\n   ---- Transfer ERROR in supget during ReadUSB! ----\n", false
%!   'block read fails', @() simbench('fault', 'usb3', 'FT_ReadPipe', 6, 4), ...
%!     "   ---- Transfer ERROR in supfifo during ReadFifo! ----\n   ---- supfifo: only 0 of 32 bytes arrived! ----\n", true
%!   'checksums differ', @() simbench('set', 'checksum_error', 1), ...
%!     "   ---- FIFO CRC ERROR in supfifo during ReadFifo! ----\n", true
%!   'short block', @() simbench('tamper', 'usb3', 6, 'truncate', 16), ...
%!     "   ---- supfifo: only 16 of 32 bytes arrived! ----\n", true
%!   'nothing delivered', @() simbench('set', 'short_block', Inf), ...
%!     "   ---- supfifo: only 0 of 32 bytes arrived! ----\n", true
%!   'block read reports success and does nothing', @() simbench('fault', 'usb3', 'FT_ReadPipe', 6, 0), ...
%!     "   ---- supfifo: only 0 of 32 bytes arrived! ----\n", true
%!   'level above the count', @() simbench('set', 'extra_entries', 3), ...
%!     "   ---- FIFO CRC ERROR in supfifo during ReadFifo! ----\n", true
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   cases{c, 2}();
%!   text = evalc('[ok, w0, w1, w2, w3] = supfifo(h, 777, 4);');
%!   expect_equal(text, sprintf(cases{c, 3}), cases{c, 1});
%!   expect_equal(ok, 0, cases{c, 1});
%!   expect_equal([w0; w1; w2; w3], zeros(4, 4), cases{c, 1});
%!   f = usb3acq_frames(simbench('wire', 'usb3'));
%!   made_fifo_read = f(end, 1) == 70;
%!   expect_equal(made_fifo_read, cases{c, 4}, cases{c, 1});
%!   if made_fifo_read
%!     % exactly the count asked for, whatever the level said
%!     [reads, calls] = driver_calls(simbench('transcript', 'usb3'), 'FT_ReadPipe');
%!     expect_equal(calls(end).args, [130 32 1000], cases{c, 1});
%!   end
%! end
