% hippins against the simulated bench: the mask and mode the driver gets, and a bit-mode call the
% driver refuses. The argument checks all commands share are in test_command_arguments.m.

%!test
%! % Mask and mode are truncated toward zero; success prints nothing.
%! simbench('reset');
%! h = usb2_open_bridge();
%! cases = {
%!   255.9, 1,   [255, 1]
%!   0.5,   0,   [0, 0]
%!   uint8(64), 64.7, [64, 64]
%! };
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   text = evalc('ok = hippins(h, cases{k, 1}, cases{k, 2});');
%!   assert({ok, text}, {1, ''});
%!   [names, calls] = usb2_calls();
%!   assert(names, {'FT_SetBitMode'});
%!   assert([calls.handle], h);
%!   assert(calls.args, cases{k, 3});
%!   bridge = simbench('bridge', 1);
%!   assert([bridge.bit_mask, bridge.bit_mode], cases{k, 3});
%! end

%!test
%! % A refused bit mode prints only the status line.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('fault', 'usb2', 'FT_SetBitMode', 1, 4);
%! text = evalc('ok = hippins(h, 255, 1);');
%! assert(simbench('fired', 'usb2', 'FT_SetBitMode'), 1);
%! assert({ok, text}, {0, sprintf('\t ftStatus : 4 \n')});
%! hipshut(h);
%! % The ok output is made even when none is asked for.
%! text = evalc('hippins(h, 255, 1)');
%! assert(text, sprintf('\t ftStatus : 1 \nans = 0\n'));
