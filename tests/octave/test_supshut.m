## supshut against the simulated bench: one FT_Close, its console lines and the ok flag.

%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! ok = [];
%! text = evalc('ok = supshut(handle);');
%! assert(ok, 1);
%! assert(text, "Connection closed. \n");
%! T = simbench('transcript', 'usb3');
%! assert({T.fn}, {'FT_Close'});
%! assert([T.handle, T.status], [handle, 0]);

## A close the driver refuses: an already closed handle, a value that was never a handle, or a
## driver failure. ok 0, the two lines with the status, and no host error.
%!test
%! c = {
%!   'closed twice', 1
%!   'never opened', 1
%!   'driver fault', 4
%! };
%! for i = 1:rows(c)
%!   simbench('reset');
%!   handle = usb3_open_bridge();
%!   switch c{i, 1}
%!     case 'closed twice'
%!       evalc('supshut(handle);');
%!     case 'never opened'
%!       handle = handle + 12345;
%!     case 'driver fault'
%!       simbench('fault', 'usb3', 'FT_Close', 1, 4);
%!   end
%!   ok = [];
%!   text = evalc('ok = supshut(handle);');
%!   expect_equal(ok, 0, c{i, 1});
%!   expect_equal(text, sprintf("Close failed! \n\t ftStatus : %d \n", c{i, 2}), c{i, 1});
%! end

## Called as a statement the close still happens, and ok still goes to ans.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! text = evalc('supshut(handle)');
%! assert(! isempty(strfind(text, "Connection closed. \n")));
%! assert(! isempty(strfind(text, 'ans = 1')));
%! T = simbench('transcript', 'usb3');
%! assert(T(end).fn, 'FT_Close');
%! assert(T(end).status, 0);
