% hipblock's full wait for a window that never arrives: 10,000 polls a millisecond apart, at least
% ten seconds, then ok 0, zero samples and no console line.

%!test
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('set', 'short_block', 1e9);
%! out = evalc('[ok, s] = hipblock(h, 1, 16, 271, 171);');
%! assert(ok, 0);
%! assert(out, '');
%! assert(s, zeros(1, 256));
%! assert(driver_calls('usb2', 'FT_GetQueueStatus'), 2 + 10000);
%! assert(driver_calls('usb2', 'FT_Read'), 0);

%!test
%! % A window that timed out leaves its device still sending, here slowly: a byte every 5 or
%! % 10 ms, far apart for a queue that is checked once. The bench sends that trickle for a time it
%! % sets (2 s, or 40 s), whatever the host's speed. The next call must catch the trickle: it
%! % discards what keeps arriving and then gets its own window (the trickle ends within the 5 s
%! % the settling allows), or, when the trickle lasts longer than that, sends nothing and fails.
%! % Either way no old sample comes back as new.
%! cases = {
%!   % bytes of the trickle, its rate, ok of the next call, its last line
%!   400,  200, 1, '   ---- hipblock: \d+ more bytes were still arriving and were discarded! ----\n$'
%!   4000, 100, 0, '   ---- hipblock: bytes kept arriving for 5000 ms; nothing was sent! ----\n$'
%! };
%! for c = 1:rows(cases)
%!   [bytes, rate, expected_ok, expected_line] = cases{c, :};
%!   label = sprintf('after a trickle of %d bytes at %d bytes/s', bytes, rate);
%!   simbench('reset');
%!   h = usb2_open_bridge('instant');
%!   simbench('stale', 1, repmat(uint8(165), 1, bytes), rate);
%!   simbench('clear_transcript');
%!   out = evalc('[ok, s] = hipblock(h, 1, 16, 31, 171);');
%!   expect_equal(ok, expected_ok, label);
%!   assert(!isempty(regexp(out, expected_line, 'once')), '%s: console:\n%s', label, out);
%!   if expected_ok
%!     expect_equal(s, simbench('block_pattern', 1, 16, 16, 171), label);
%!   else
%!     expect_equal(s, zeros(1, 16), label);
%!     expect_equal(numel(simbench('wire', 'usb2')), 0, label);
%!   end
%!   hipshut(h);
%! end
