% hipfifo when the receive queue will not stay empty: a device still sending an earlier
% acquisition (the bench sends 20 s of it, whatever the host's speed) for longer than the 5 s the
% settling allows. Nothing is sent, ok 0, zero rows; the call returns once the 5 s are over (the
% upper bound leaves room for a loaded machine).

%!test
%! simbench('reset');
%! h = usb2_open_bridge('instant');
%! simbench('stale', 1, repmat(uint8(90), 1, 160000), 8000);
%! simbench('clear_transcript');
%! tic;
%! out = evalc('[ok, r1, r2, r3, r4] = hipfifo(h, 65539, 10);');
%! elapsed = toc;
%! assert(ok, 0);
%! assert([r1; r2; r3; r4], zeros(4, 10));
%! assert(elapsed >= 5 && elapsed < 15, 'hipfifo returned after %.1f s', elapsed);
%! assert(!isempty(regexp(out, ['^\t Bytes in buffer : \d+\n\t Clearing Buffer...\n' ...
%!   '   ---- hipfifo: \d+ more bytes were still arriving and were discarded! ----\n' ...
%!   '   ---- hipfifo: bytes kept arriving for 5000 ms; nothing was sent! ----\n$'], 'once')), out);
%! assert(numel(simbench('wire', 'usb2')), 0);
