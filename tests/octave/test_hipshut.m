% hipshut against the simulated bench: a close that succeeds and one the driver refuses. The
% argument checks all commands share are in test_command_arguments.m.

%!test
%! % A successful close prints one line; closing the same handle again is refused by the driver.
%! simbench('reset');
%! h = usb2_open_bridge();
%! text = evalc('ok = hipshut(h);');
%! assert({ok, text}, {1, sprintf('Connection closed. \n')});
%! [names, calls] = usb2_calls();
%! assert(names, {'FT_Close'});
%! assert([calls.handle, calls.status], [h, 0]);
%! text = evalc('ok = hipshut(h);');
%! assert({ok, text}, {0, sprintf('Close failed! \n\t ftStatus : 1 \n')});

%!test
%! % A status the driver returns is printed as it is; without an output the close is still made
%! % and ok is still set.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('fault', 'usb2', 'FT_Close', 1, 4);
%! text = evalc('ok = hipshut(h);');
%! assert(simbench('fired', 'usb2', 'FT_Close'), 1);
%! assert({ok, text}, {0, sprintf('Close failed! \n\t ftStatus : 4 \n')});
%! text = evalc('hipshut(h)');
%! assert(text, sprintf('Connection closed. \nans = 1\n'));
%! [names, calls] = usb2_calls();
%! assert(names, {'FT_Close', 'FT_Close'});
%! assert([calls.status], [4, 0]);
