## supput against the simulated bench: one register write, acknowledged, its frame on the wire
## and the conversions of its inputs.

%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! ok = [];
%! text = evalc('ok = supput(handle, 300, 4660);');
%! assert(ok, 1);
%! assert(text, '');
%! assert(simbench('register', 'usb3', 1, 300), 4660);
%! T = simbench('transcript', 'usb3');
%! assert({T.fn}, {'FT_WritePipe', 'FT_ReadPipe'});
%! assert(T(1).args, [2 8 1000]);
%! assert(T(1).out, usb3_write_frame(300, 4660));
%! assert(T(2).args, [130 8 1000]);
%! assert(T(2).in(1:2), uint8([204 204]));

## The worked frame: the start code 0x997D to 616 sends 57 00 68 02 7D 99 0E 63.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! assert(supput(handle, 616, hex2dec('997D')), 1);
%! assert(simbench('wire', 'usb3'), uint8([87 0 104 2 125 153 14 99]));

## Address and data conversion: truncated toward zero, then the low 16 bits.
%!test
%! c = {
%!   65536, 0
%!   -1,    65535
%!   3.9,   3
%!   65535, 65535
%!   -65536.5, 0
%!   NaN,   0
%!   uint8(200), 200
%!   int32(-3), 65533
%! };
%! simbench('reset');
%! handle = usb3_open_bridge();
%! for i = 1:rows(c)
%!   label = num2str(c{i, 1});
%!   simbench('clear_transcript');
%!   expect_equal(supput(handle, 300, c{i, 1}), 1, label);
%!   expect_equal(simbench('wire', 'usb3'), usb3_write_frame(300, c{i, 2}), label);
%!   expect_equal(simbench('register', 'usb3', 1, 300), c{i, 2}, label);
%!   simbench('clear_transcript');
%!   expect_equal(supput(handle, c{i, 1}, 1234), 1, label);
%!   expect_equal(simbench('wire', 'usb3'), usb3_write_frame(c{i, 2}, 1234), label);
%! end

## A handle the driver does not know: ok 0 and the link's two lines; nothing is read.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! ok = [];
%! text = evalc('ok = supput(handle + 4096, 300, 1);');
%! assert(ok, 0);
%! assert(text, "   ---- Transmission ERROR in supget during WriteUSB! ----\n   ftStatus: 1\n");
%! assert(usb3_calls(), {'FT_WritePipe'});
