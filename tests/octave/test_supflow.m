% supflow against the simulated bench: short set-up, stream request, overlapped read, refusals.

%!test
%! % Writes 618, 617, then the start code, leaves 619 alone, sends the stream request and reads
%! % the entries with one overlapped read, however many polls its completion takes.
%! % pending_polls -1: the read completes at once; n >= 0: pending, then n "not complete" polls.
%! cases = {
%!   -1, {'FT_ReadPipeAsync', 0, 1}
%!    0, {'FT_ReadPipeAsync', 24, 1; 'FT_GetOverlappedResult', 0, 1}
%!    5, {'FT_ReadPipeAsync', 24, 1; 'FT_GetOverlappedResult', 25, 5; 'FT_GetOverlappedResult', 0, 1}
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   simbench('set', 'pending_polls', cases{c, 1});
%!   simbench('register', 'usb3', 1, 619, 5);
%!   text = evalc('[ok, w0, w1, w2, w3] = supflow(h, 70000, 3);');
%!   assert(text, '');
%!   assert(ok, 1);
%!   [p0, p1, p2, p3] = simbench('pattern', 70000, 0, 3);
%!   assert([w0; w1; w2; w3], [p0; p1; p2; p3]);
%!   wire = simbench('wire', 'usb3');
%!   f = usb3acq_frames(wire);
%!   assert(f(1:3, 1:3), [87 618 1; 87 617 4464; 87 616 39293]);
%!   assert(wire(25:32), uint8([83 0 0 0 0 0 179 254]));
%!   assert(rows(f), 4);
%!   assert(simbench('register', 'usb3', 1, 619), 5);
%!   T = simbench('transcript', 'usb3');
%!   first = find(strcmp({T.fn}, 'FT_InitializeOverlapped'));
%!   assert(numel(first), 1);
%!   overlapped = T(first + 1:end);
%!   expected = cases{c, 2};
%!   assert({overlapped(1:end - 1).fn}', expected(:, 1));
%!   assert([overlapped(1:end - 1).status]', [expected{:, 2}]');
%!   assert([overlapped(1:end - 1).repeat]', [expected{:, 3}]');
%!   assert(overlapped(1).args, [0 24]);  % queued on FIFO 0, pipe 0x82
%!   assert(overlapped(end).fn, 'FT_ReleaseOverlapped');
%! end

%!test
%! % A failed set-up write ends the call with ok 0 and zero rows (the link prints why): no stream
%! % is read, even though the device, armed by the call before, would stream the entries of
%! % that earlier acquisition.
%! for k = 1:3
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   [ok, w0, w1, w2, w3] = supflow(h, 42, 4);
%!   assert(ok, 1);
%!   simbench('clear_transcript');
%!   simbench('fault', 'usb3', 'FT_WritePipe', k, 4);
%!   text = evalc('[ok, w0, w1, w2, w3] = supflow(h, 42, 4);');
%!   assert(simbench('fired', 'usb3', 'FT_WritePipe'), 1);
%!   assert(text, sprintf("   ---- Transmission ERROR in supget during WriteUSB! ----\n   ftStatus: 4\n"));
%!   assert(ok, 0);
%!   assert([w0; w1; w2; w3], zeros(4, 4));
%!   T = simbench('transcript', 'usb3');
%!   % k write attempts, the k-th failing, and nothing after them
%!   assert(driver_calls(T, 'FT_WritePipe'), k);
%!   assert(driver_calls(T, 'FT_InitializeOverlapped'), 0);
%!   assert(driver_calls(T, 'FT_ReadPipe'), k - 1);
%! end

%!test
%! % Failures of the stream read: ok 0, zero rows of the requested length, the stream's own
%! % lines (if any), then the command's, then the count of what arrived (none of the 48 bytes).
%! % Write calls 1 to 3 are the set-up, 4 the stream request. A read that reports success but
%! % delivers nothing (status 0, at once or through the overlapped result), or delivers part of
%! % the stream (a device that withholds bytes), fails on its count alone.
%! transfer = "   ---- Transfer ERROR in supflow during ReadFifo! ----\n";
%! none = "   ---- supflow: only 0 of 48 bytes arrived! ----\n";
%! cases = {
%!   'FT_WritePipe', 4, 4, ["SetStream failed! \n\t ftStatus : 4 \n" transfer none]
%!   'FT_InitializeOverlapped', 1, 4, ["\tFT_InitializeOverlapped Failed!\n" transfer none]
%!   'FT_ReadPipeAsync', 1, 4, [transfer none]
%!   'FT_GetOverlappedResult', 1, 4, [transfer none]
%!   'FT_ReadPipeAsync', 1, 0, none
%!   'FT_GetOverlappedResult', 3, 0, none
%!   'short_block', 8, [], "   ---- supflow: only 40 of 48 bytes arrived! ----\n"
%! };
%! for c = 1:rows(cases)
%!   simbench('reset'); h = usb3_open_bridge();
%!   simbench('set', 'fill_rate', Inf);
%!   simbench('set', 'pending_polls', 2);
%!   if isempty(cases{c, 3})
%!     simbench('set', cases{c, 1}, cases{c, 2});
%!   else
%!     simbench('fault', 'usb3', cases{c, 1}, cases{c, 2}, cases{c, 3});
%!   end
%!   text = evalc('[ok, w0, w1, w2, w3] = supflow(h, 1, 6);');
%!   if !isempty(cases{c, 3})
%!     expect_equal(simbench('fired', 'usb3', cases{c, 1}), 1, cases{c, 1});
%!   end
%!   expect_equal(text, sprintf(cases{c, 4}), cases{c, 1});
%!   expect_equal(ok, 0, cases{c, 1});
%!   expect_equal([w0; w1; w2; w3], zeros(4, 6), cases{c, 1});
%! end

%!test
%! % Samples at both ends of the word: a full-scale square wave (set-up 0x3C0000, channel 2)
%! % comes back as 0 and 65535, never negative; a full FIFO of 65535 entries streams in one read.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! [ok, w0, w1, w2, w3] = supflow(h, 3932160, 65535);
%! assert(ok, 1);
%! [p0, p1, p2, p3] = simbench('pattern', 3932160, 0, 65535);
%! assert([w0; w1; w2; w3], [p0; p1; p2; p3]);
%! assert([min(w2) max(w2)], [0 65535]);
%! [reads, calls] = driver_calls(simbench('transcript', 'usb3'), 'FT_ReadPipeAsync');
%! assert(calls(end).args, [0 524280]);

%!test
%! % A count of 0 still arms the device and sends the stream request: ok 1 and empty rows.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! [ok, w0, w1, w2, w3] = supflow(h, 1, 0);
%! assert(ok, 1);
%! assert({size(w0), size(w1), size(w2), size(w3)}, {[1 0], [1 0], [1 0], [1 0]});
%! f = usb3acq_frames(simbench('wire', 'usb3'));
%! assert(f(:, 1)', [87 87 87 83]);

%!test
%! % A stream that lasts longer than the bench's pipe time-out at the device's rate gets all its
%! % entries: the time-out counts from the last byte that came, not from the start of the read.
%! % The command polls the transfer without waiting, and the bench answers those polls at once
%! % while the device is still sending.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 5e6);
%! simbench('set', 'pipe_timeout_ms', 50);
%! [ok, w0, w1, w2, w3] = supflow(h, 70000, 1e6);  % 0.2 s of entries: four time-outs
%! assert(ok, 1);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, 1e6);
%! assert(isequal([w0; w1; w2; w3], [p0; p1; p2; p3]));
%! [~, polls] = driver_calls(simbench('transcript', 'usb3'), 'FT_GetOverlappedResult');
%! assert([polls(end).status polls(end).in_length], [0 8e6]);
%! assert(any([polls.status] == 25));
