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
