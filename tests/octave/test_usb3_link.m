## The register transactions of the USB 3 link end to end, through supget and supput, with the
## driver failing or the answer tampered with on its way: every console line, the outputs, and
## no read after a failed request.

%!function words = delivered(k)
%!  % The 16-bit words the k-th FT_ReadPipe of the transcript delivered to the caller.
%!  T = simbench('transcript', 'usb3');
%!  T = T(strcmp({T.fn}, 'FT_ReadPipe'));
%!  b = double(T(k).in);
%!  words = b(1:2:end) + 256 * b(2:2:end);
%!endfunction

%!function text = read_dump(address, answer)
%!  % The lines of a rejected read answer: the request's four words, then the answer's.
%!  check = bitxor(address, hex2dec('FF5B'));
%!  check = mod(check * 2, 65536) + floor(check / 32768);
%!  text = ["   ---- CRC ERROR in supget during ReadUSB! ----\n" ...
%!          sprintf("\t reqBuf16[%d] = %d\n", [0:3; 82, address, 0, check]) ...
%!          sprintf("\t ansBuf16[%d] = %d\n", [0:3; answer])];
%!endfunction

%!function text = write_dump(words)
%!  text = ["   ---- CRC ERROR in supget during WriteUSB! ----\n" ...
%!          sprintf("   ---- Received CRC CODE: %d ----\n", words(1)) ...
%!          sprintf("   ---- Received CMD     : %d ----\n", words(2)) ...
%!          sprintf("   ---- Received ADDR    : %d ----\n", words(3)) ...
%!          sprintf("   ---- Received DATA    : %d ----\n", words(4))];
%!endfunction

%!function [ok, value, text, handle] = read_register(address, register_value, arm)
%!  % supget(handle, address) on a fresh bench with the register preset, after arm() has set up
%!  % the fault or tampering; the console text captured.
%!  simbench('reset');
%!  handle = usb3_open_bridge();
%!  simbench('register', 'usb3', 1, address, register_value);
%!  simbench('clear_transcript');
%!  arm();
%!  ok = []; value = [];
%!  text = evalc('[ok, value] = supget(handle, address);');
%!endfunction

%!function [ok, text, handle] = write_register(address, data, arm)
%!  simbench('reset');
%!  handle = usb3_open_bridge();
%!  arm();
%!  ok = [];
%!  text = evalc('ok = supput(handle, address, data);');
%!endfunction

## Read transfers that fail: a failed request is never followed by a read; a time-out (19)
## aborts its pipe before anything else, a failure of another kind does not.
%!test
%! c = {
%!   'FT_WritePipe', 4,  "FT_WritePipe failed: \nftStatus = 4\n",  {'FT_WritePipe'}
%!   'FT_WritePipe', 19, "FT_WritePipe failed: \nftStatus = 19\n", {'FT_WritePipe', 'FT_AbortPipe'}
%!   'FT_ReadPipe',  19, "FT_ReadPipe failed: \nftStatus = 19\n",  {'FT_WritePipe', 'FT_ReadPipe', 'FT_AbortPipe'}
%!   'FT_ReadPipe',  4,  "FT_ReadPipe failed: \nftStatus = 4\n",   {'FT_WritePipe', 'FT_ReadPipe'}
%! };
%! for i = 1:rows(c)
%!   [ok, value, text] = read_register(300, 4660, @() simbench('fault', 'usb3', c{i, 1}, 1, c{i, 2}));
%!   assert([ok, value], [0, 0]);
%!   assert(text, [c{i, 3} "   ---- Transfer ERROR in supget during ReadUSB! ----\n"]);
%!   assert(simbench('fired', 'usb3', c{i, 1}), 1);
%!   assert(usb3_calls(), c{i, 4});
%! end

## Read answers that fail their check: the dump shows both frames as unsigned words (the
## answer words as the driver delivered them), ok 0 and value 0. Answers changed only in the
## level or FIFO checksum word still pass.
%!test
%! c = {
%!   'xor', {1, 1},          0
%!   'xor', {2, hex2dec('8000')}, 0
%!   'xor', {0, 65535},      1
%!   'xor', {3, 65535},      1
%!   'truncate', {4},        0
%! };
%! for i = 1:rows(c)
%!   [ok, value, text] = read_register(300, 65535, @() simbench('tamper', 'usb3', 1, c{i, 1}, c{i, 2}{:}));
%!   label = sprintf('%s %d', c{i, 1}, c{i, 2}{1});
%!   expect_equal(ok, c{i, 3}, label);
%!   if c{i, 3}
%!     expect_equal(value, 65535, label);
%!     expect_equal(text, '', label);
%!   else
%!     answer = [delivered(1), zeros(1, 4)](1:4);
%!     expect_equal(value, 0, label);
%!     expect_equal(text, read_dump(300, answer), label);
%!   end
%! end

## An answer reported as read that never arrived keeps its preset {0xFFFF, 0, 0, 0}: rejected,
## except at 0xFF5B, whose request check word is 0 and whose preset answer passes as data 0.
%!test
%! [ok, value, text] = read_register(5, 1234, @() simbench('tamper', 'usb3', 1, 'truncate', 0));
%! assert([ok, value], [0, 0]);
%! assert(text, read_dump(5, [65535 0 0 0]));
%! [ok, value, text] = read_register(hex2dec('FF5B'), 1234, @() simbench('tamper', 'usb3', 1, 'truncate', 0));
%! assert([ok, value], [1, 0]);
%! assert(text, '');

## Write transfers that fail: the two lines with the status; a failed request is never followed
## by a read.
%!test
%! c = {
%!   'FT_WritePipe', 4,  {'FT_WritePipe'}
%!   'FT_ReadPipe',  19, {'FT_WritePipe', 'FT_ReadPipe', 'FT_AbortPipe'}
%! };
%! for i = 1:rows(c)
%!   [ok, text] = write_register(300, 1, @() simbench('fault', 'usb3', c{i, 1}, 1, c{i, 2}));
%!   assert(ok, 0);
%!   assert(text, sprintf("   ---- Transmission ERROR in supget during WriteUSB! ----\n   ftStatus: %d\n", c{i, 2}));
%!   assert(usb3_calls(), c{i, 3});
%! end

## Write answers without the acknowledge: the dump shows the answer buffer, in which bytes the
## device did not deliver still hold the request's own (one byte of 0xCCCC over the request's
## 0x0057 reads 204). Only word 0 is tested, so a 2-byte answer holding 0xCCCC passes.
%!test
%! c = {
%!   'xor',      {0, 1},     0, @(got) got
%!   'truncate', {1},        0, @(got) [204, 616, 39293, 25358]
%!   'truncate', {0},        0, @(got) [87, 616, 39293, 25358]
%!   'truncate', {2},        1, []
%!   'xor',      {1, 65535}, 1, []
%!   'xor',      {3, 65535}, 1, []
%! };
%! for i = 1:rows(c)
%!   [ok, text] = write_register(616, hex2dec('997D'), @() simbench('tamper', 'usb3', 1, c{i, 1}, c{i, 2}{:}));
%!   label = sprintf('%s %d', c{i, 1}, c{i, 2}{1});
%!   expect_equal(ok, c{i, 3}, label);
%!   if c{i, 3}
%!     expect_equal(text, '', label);
%!   else
%!     got = [delivered(1), 0, 0, 0, 0];
%!     expect_equal(text, write_dump(c{i, 4}(got)), label);
%!   end
%! end
