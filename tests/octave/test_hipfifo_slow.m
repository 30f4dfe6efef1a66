% hipfifo when the receive queue will not stay empty: a device still sending an earlier
% acquisition for longer than the 5 s the settling allows. Nothing is sent, ok 0, zero rows.

%!test
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('set', 'byte_rate', 8000);
%! evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 8191);');
%! assert(ok, 0);
%! simbench('clear_transcript');
%! tic;
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 10);');
%! elapsed = toc;
%! assert(ok, 0);
%! assert([r1; r2; r3; r4], zeros(4, 10));
%! assert(elapsed >= 5 && elapsed < 10, 'hipfifo returned after %.1f s', elapsed);
%! assert(!isempty(regexp(out, ['^\t Bytes in buffer : \d+\n\t Clearing Buffer...\n' ...
%!   '   ---- hipfifo: \d+ more bytes were still arriving and were discarded! ----\n' ...
%!   '   ---- hipfifo: bytes kept arriving for 5000 ms; nothing was sent! ----\n$'], 'once')), out);
%! assert(numel(simbench('wire', 'usb2')), 0);
