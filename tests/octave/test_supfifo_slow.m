% supfifo's level wait is bounded: a device that never reaches the count ends the call with ok 0
% instead of holding the prompt for ever. Waits the whole bound (at least 90 s).

%!test
%! % The FIFO stops at 2 entries of the 3 asked for: exactly 30,000 status reads, no FIFO read,
%! % one console line with the last level seen, zero rows.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! simbench('set', 'level_cap', 2);
%! text = evalc('[ok, w0, w1, w2, w3] = supfifo(h, 0, 3);');
%! assert(text, sprintf("   ---- Timeout in supfifo: FIFO level 2 of 3 entries after 30000 reads! ----\n"));
%! assert(ok, 0);
%! assert([w0; w1; w2; w3], zeros(4, 3));
%! T = simbench('transcript', 'usb3');
%! levels = usb3acq_levels(T);
%! assert(numel(levels), 30000);
%! assert(all(levels == 2));
%! f = usb3acq_frames(simbench('wire', 'usb3'));
%! assert(any(f(:, 1) == 70), false);
