% hipput against the simulated bench: the write line on the wire and in the device's registers, a
% write the driver refuses, and a write that leaves the receive queue alone. The argument checks
% all commands share are in test_command_arguments.m.

%!shared CR
%! CR = char(13);

%!test
%! % Address and data are truncated toward zero and keep their low 16 bits.
%! simbench('reset');
%! h = usb2_open_bridge();
%! cases = {
%!   5,      161,    ['W00500A1' CR], 5,   161
%!   3.9,    7.9,    ['W0030007' CR], 3,   7
%!   6,      65536,  ['W0060000' CR], 6,   0
%!   6,      -1,     ['W006FFFF' CR], 6,   65535
%!   65543,  1,      ['W0070001' CR], 7,   1     % 65536 + 7
%!   617,    39293,  ['W269997D' CR], 617, 39293
%! };
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   text = evalc('ok = hipput(h, cases{k, 1}, cases{k, 2});');
%!   assert({ok, text}, {1, ''});
%!   assert(usb2_wire_lines(), cases(k, 3));
%!   assert(simbench('register', 'usb2', 1, cases{k, 4}), cases{k, 5});
%! end
%! % An address above 0xFFF pushes the last data digit out of the line.
%! simbench('clear_transcript');
%! hipput(h, 4096, 39293);
%! assert(usb2_wire_lines(), {['W1000997' CR]});
%! hipshut(h);

%!test
%! % A write is sent once and awaits nothing: stale bytes stay queued, and no output is needed.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('stale', 1, uint8([1 2 3]));
%! text = evalc('hipput(h, 5, 42)');
%! assert(strtrim(text), 'ans = 1');
%! assert(usb2_calls(), {'FT_Write'});
%! assert(simbench('queued', 1), 3);
%! assert(simbench('register', 'usb2', 1, 5), 42);
%! hipshut(h);

%!test
%! % A refused write gives ok 0 and prints nothing; it is not sent again.
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('fault', 'usb2', 'FT_Write', 1, 4);
%! text = evalc('ok = hipput(h, 5, 42);');
%! assert(simbench('fired', 'usb2', 'FT_Write'), 1);
%! assert({ok, text}, {0, ''});
%! assert(usb2_calls(), {'FT_Write'});
%! hipshut(h);
%! for handle = {0, h}
%!   assert(hipput(handle{1}, 5, 42), 0);
%! end
