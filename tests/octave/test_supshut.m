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

## The handle is any numeric class, read whole: uint64 and doubles from 2^63 up, and a fraction
## is truncated.
%!test
%! c = {2^63 + 4096, @(h) h; 2^63 + 4096, @(h) uint64(h); 4096, @(h) h + 0.75};
%! for i = 1:rows(c)
%!   simbench('reset');
%!   simbench('set', 'usb3_handle_base', c{i, 1});
%!   handle = usb3_open_bridge();
%!   assert(handle, c{i, 1});
%!   evalc('ok = supshut(c{i, 2}(handle));');
%!   assert(ok, 1);
%!   assert(simbench('transcript', 'usb3')(end).handle, c{i, 1});
%! end

## Argument errors come before any driver call: the input count first, then the output count,
## then the handle's own checks.
%!test
%! simbench('reset');
%! c = {
%!   1, {},             'MATLAB:yprime:invalidNumInputs', 'One input arguments required.'
%!   2, {1, 2},         'MATLAB:yprime:invalidNumInputs', 'One input arguments required.'
%!   2, {1},            'MATLAB:yprime:maxlhs',           'Too many output arguments.'
%!   1, {[]},           'supshut:emptyInput',             "Input 'handle' has no elements."
%!   1, {'h'},          'supshut:notNumeric',             "Input 'handle' must be numeric."
%!   1, {{1}},          'supshut:notNumeric',             "Input 'handle' must be numeric."
%!   1, {1 + 2i},       'supshut:complexInput',           "Input 'handle' must be real."
%! };
%! for i = 1:rows(c)
%!   expect_error(@() call_with_outputs(c{i, 1}, @supshut, c{i, 2}{:}), c{i, 3}, c{i, 4});
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
