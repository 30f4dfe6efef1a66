% supflow's bounded wait for a stream that never completes: 10 s plus 1 ms an entry, then the read
% pipe is aborted. A driver that ends the aborted read lets the command release the record and
% the buffer; one that never does (every overlapped result "not complete") makes it keep both
% for good and say so. Either way: ok 0, zero rows, and the call returns.

%!test
%! % The transfer stays pending far beyond the bound; the abort ends it (status 20).
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! simbench('set', 'pending_polls', 2^32 - 1);
%! tic;
%! text = evalc('[ok, w0, w1, w2, w3] = supflow(h, 5, 6);');
%! elapsed = toc;
%! assert(ok, 0);
%! assert([w0; w1; w2; w3], zeros(4, 6));
%! % the bound, and not much more
%! assert(elapsed >= 10.006 && elapsed < 20, 'supflow returned after %.1f s', elapsed);
%! assert(text, sprintf(["   ---- supflow: the transfer did not end within 10006 ms; the read was aborted! ----\n" ...
%!                       "   ---- Transfer ERROR in supflow during ReadFifo! ----\n"]));
%! T = simbench('transcript', 'usb3');
%! fns = {T.fn};
%! abort = find(strcmp(fns, 'FT_AbortPipe'));
%! assert(numel(abort), 1);
%! assert(T(abort).args, 130);
%! assert(T(abort).status, 0);
%! assert(fns(abort + 1:end), {'FT_GetOverlappedResult', 'FT_ReleaseOverlapped'});
%! % the aborted read hands over what had come (the device made all six entries at once), but
%! % an aborted transfer is no acquisition: ok stays 0
%! assert(T(abort + 1).status, 20);
%! assert(numel(T(abort + 1).in), 48);
%! % the handle still works: the next acquisition streams normally
%! simbench('set', 'pending_polls', 0);
%! [ok, w0, w1, w2, w3] = supflow(h, 5, 6);
%! assert(ok, 1);

%!test
%! % A driver that never finishes, even after the abort: the record is not released, the buffer is
%! % kept, and the console says so.
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', Inf);
%! simbench('fault', 'usb3', 'FT_GetOverlappedResult', 1, 25, 'always');
%! tic;
%! text = evalc('[ok, w0, w1, w2, w3] = supflow(h, 5, 6);');
%! elapsed = toc;
%! assert(ok, 0);
%! assert([w0; w1; w2; w3], zeros(4, 6));
%! assert(elapsed >= 11.006 && elapsed < 22, 'supflow returned after %.1f s', elapsed);
%! assert(text, sprintf(["   ---- supflow: the transfer did not end within 10006 ms; the read was aborted! ----\n" ...
%!                       "   ---- supflow: the driver did not end the aborted read; its buffer of 48 bytes stays allocated until the host exits! ----\n" ...
%!                       "   ---- Transfer ERROR in supflow during ReadFifo! ----\n"]));
%! T = simbench('transcript', 'usb3');
%! assert(driver_calls(T, 'FT_AbortPipe'), 1);
%! assert(driver_calls(T, 'FT_ReleaseOverlapped'), 0);
%! assert(T(end).fn, 'FT_GetOverlappedResult');
