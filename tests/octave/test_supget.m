## supget against the simulated bench: one immediate register read, its outputs, the frame on
## the wire and the conversions of its inputs.

%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! for value = [0, 1, 4660, 65535]
%!   simbench('register', 'usb3', 1, 300, value);
%!   simbench('clear_transcript');
%!   ok = []; got = [];
%!   text = evalc('[ok, got] = supget(handle, 300);');
%!   assert([ok, got], [1, value]);
%!   assert(text, '');
%!   T = simbench('transcript', 'usb3');
%!   assert({T.fn}, {'FT_WritePipe', 'FT_ReadPipe'});
%!   assert(T(1).args, [2 8 1000]);
%!   assert(T(1).out, usb3_read_frame(300));
%!   assert(T(2).args, [130 8 1000]);
%!   assert([T.handle], [handle, handle]);
%! end

## The worked frame: a read of register 0 sends 52 00 00 00 00 00 B7 FE.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! [ok, value] = supget(handle, 0);
%! assert(ok, 1);
%! assert(simbench('wire', 'usb3'), uint8([82 0 0 0 0 0 183 254]));

## Address conversion: truncated toward zero, then the low 16 bits, for every numeric class.
%!test
%! c = {
%!   65536,          0
%!   65535,      65535
%!   65537,          1
%!   -1,         65535
%!   3.9,            3
%!   -3.9,       65533
%!   2^40 + 5,       5
%!   NaN,            0
%!   Inf,        65535
%!   -Inf,           0
%!   single(2.5),    2
%!   int16(-2),  65534
%!   uint64(70000), 4464
%!   int64(-65537), 65535
%!   true,           1
%!   [7 8 9],        7
%!   sparse([0 5]),  0
%!   sparse([6 0 5]), 6
%!   sparse([0; 5]), 0
%!   sparse(false), 0
%!   sparse(true),  1
%! };
%! simbench('reset');
%! handle = usb3_open_bridge();
%! for i = 1:rows(c)
%!   simbench('clear_transcript');
%!   [ok, value] = supget(handle, c{i, 1});
%!   label = num2str(c{i, 1});
%!   expect_equal(ok, 1, label);
%!   expect_equal(simbench('wire', 'usb3'), usb3_read_frame(c{i, 2}), label);
%! end

## A read of register 0xFF5B sends the check word 0x0000.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! simbench('register', 'usb3', 1, hex2dec('FF5B'), 77);
%! simbench('clear_transcript');
%! [ok, value] = supget(handle, hex2dec('FF5B'));
%! assert([ok, value], [1, 77]);
%! assert(simbench('wire', 'usb3')(7:8), uint8([0 0]));

## A handle the driver does not know: ok 0, value 0 and the link's lines; nothing is read.
%!test
%! simbench('reset');
%! handle = usb3_open_bridge();
%! ok = []; value = [];
%! text = evalc('[ok, value] = supget(handle + 4096, 0);');
%! assert([ok, value], [0, 0]);
%! assert(text, "FT_WritePipe failed: \nftStatus = 1\n   ---- Transfer ERROR in supget during ReadUSB! ----\n");
%! assert(usb3_calls(), {'FT_WritePipe'});

## Each command's help, from the .m beside its plug-in, shows its call form.
%!test
%! c = {'supopen', '[ok, handle, description] = supopen(text)'
%!      'supshut', 'ok = supshut(handle)'
%!      'supget',  '[ok, value] = supget(handle, address)'
%!      'supput',  'ok = supput(handle, address, data)'};
%! for i = 1:rows(c)
%!   text = evalc(sprintf('help %s', c{i, 1}));
%!   assert(! isempty(strfind(text, c{i, 2})), 'help %s lacks its call form', c{i, 1});
%! end
