## supopen against the simulated bench: the printed list, recognition, the prompt, the close of
## a device left open, and the failures of each driver call. The argument checks all commands
## share are in test_command_arguments.m.

%!function text = listed(k, flags, label, type, id, handle32, serial, description)
%!  % The four lines of one record in the detailed list (k counts from 0).
%!  text = sprintf(["\t Device[%d]\n\t\t Flags: 0x%x %s | Type: %d | ID: 0x%08X | ftHandle=0x%x\n" ...
%!                  "\t\t SerialNumber=%s\n\t\t Description=%s\n"], ...
%!                 k, flags, label, type, id, handle32, serial, description);
%!endfunction

%!function text = version_line()
%!  % The driver version line, from the word the bench's version call handed back.
%!  T = simbench('transcript', 'usb3');
%!  word = T(strcmp({T.fn}, 'FT_GetDriverVersion')).args(1);
%!  text = sprintf("\t Driver version = %x.%x.%x.%x\n", bitand(bitshift(word, [-24 -16 -8 0]), 255));
%!endfunction

%!function T = calls_named(fn)
%!  T = simbench('transcript', 'usb3');
%!  T = T(strcmp({T.fn}, fn));
%!endfunction

%!function [ok, handle, name, text, prompts] = open_answering(description, varargin)
%!  % supopen(description) with the prompt answered by varargin, its console text captured, and
%!  % the prompts it showed.
%!  usb3_use_scripted_input();
%!  script_answers(varargin{:});
%!  ok = []; handle = []; name = [];
%!  text = evalc('[ok, handle, name] = supopen(description);');
%!  prompts = shown_prompts();
%!  clear -global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
%!endfunction

%!function assert_ends_with(text, tail)
%!  assert(numel(text) >= numel(tail) && strcmp(text(end - numel(tail) + 1:end), tail), ...
%!         'console text does not end as expected:\n%s', text);
%!endfunction

%!function devices(varargin)
%!  % The USB 3 device list from name/value pairs, one cell row per field, one column per device.
%!  S = struct(varargin{:});
%!  simbench('devices', 'usb3', S);
%!endfunction

%!shared prompt, default_list, base
%! prompt = "Please select device from list ('0') to quit):  ";
%! default_list = listed(0, 4, '[USB 3]', 600, hex2dec('0403601F'), 0, 'SIM30001', ...
%!                      'FTDI SuperSpeed-FIFO Bridge');
%! base = hex2dec('7F3A00001000');

## The default bench: one closed bridge, recognised by its Description and opened by index 0.
%!test
%! simbench('reset');
%! [ok, handle, name, text, prompts] = open_answering('FTDI SuperSpeed-FIFO Bridge');
%! assert(ok, 1);
%! assert(handle, base);
%! assert(name, 'FTDI SuperSpeed-FIFO Bridge');
%! assert(isempty(prompts));
%! expected = ["Number of SUP devices found: 1 \n" ...
%!             "\nDetailed list of connected devices:\n\n" default_list "\n\n" ...
%!             "\t(1) FTDI SuperSpeed-FIFO Bridge\n" ...
%!             "\t     --> Device recognized!\n" ...
%!             "Connecting to device 1... \n" ...
%!             "Connected!\n" version_line()];
%! assert(text, expected);
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Create', ...
%!                       'FT_GetDriverVersion'});
%! create = calls_named('FT_Create');
%! assert(create.args, [0 16]);
%! assert(create.status, 0);
%! assert(calls_named('FT_GetDriverVersion').handle, base);
%! evalc('assert(supshut(handle), 1)');

## The detailed list: one flag label by the first bit that holds (4, then 2, then 1), Type in
## unsigned decimal, ID in eight upper-case hex digits, the open handle's low 32 bits. No text matches, so
## the prompt follows the whole list, and answer 0 quits without another line.
%!test
%! simbench('reset');
%! devices('Description', {'Alpha', 'Beta', 'Gamma', 'Delta', 'Epsilon'}, ...
%!         'SerialNumber', {'S1', 'S2', 'S3', 'S4', 'S5'}, ...
%!         'Flags', {4, 2, 0, 0, 6}, 'Type', {600, 601, 7, 0, 4294967295}, ...
%!         'ID', {hex2dec('0403601F'), 171, 0, hex2dec('FFFFFFFF'), 1}, ...
%!         'Open', {false, false, true, false, true});
%! [ok, handle, name, text, prompts] = open_answering('alpha', 0);
%! assert({ok, handle, name}, {0, 0, '<none>'});
%! assert(prompts, {prompt});
%! T = simbench('transcript', 'usb3');
%! list = calls_named('FT_GetDeviceInfoList');
%! assert(numel(list), 1);
%! open_handles = regexp(text, 'ftHandle=0x([0-9a-f]+)', 'tokens');
%! open_handles = cellfun(@(t) hex2dec(t{1}), open_handles);
%! assert(open_handles([1 2 4]), [0 0 0]);
%! assert(all(open_handles([3 5]) > 0));
%! expected = ["Number of SUP devices found: 5 \n" ...
%!             "\nDetailed list of connected devices:\n\n" ...
%!             listed(0, 4, '[USB 3]', 600, hex2dec('0403601F'), 0, 'S1', 'Alpha') ...
%!             listed(1, 2, '[USB 2]', 601, 171, 0, 'S2', 'Beta') ...
%!             listed(2, 1, '[OPENED]', 7, 0, open_handles(3), 'S3', 'Gamma') ...
%!             listed(3, 0, '', 0, hex2dec('FFFFFFFF'), 0, 'S4', 'Delta') ...
%!             listed(4, 7, '[USB 3]', 4294967295, 1, open_handles(5), 'S5', 'Epsilon') ...
%!             "\n\n\t(1) Alpha\n\t(2) Beta\n\t(3) Gamma\n\t(4) Delta\n\t(5) Epsilon\n"];
%! assert(text, expected);
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList'});

## Several records match: each one says so, and the last one is opened.
%!test
%! simbench('reset');
%! devices('Description', {'Twin', 'Other', 'Twin'});
%! [ok, handle, name, text, prompts] = open_answering('Twin');
%! assert({ok, name}, {1, 'Twin'});
%! assert(handle > 0);
%! menu = ["\t(1) Twin\n\t     --> Device recognized!\n\t(2) Other\n" ...
%!         "\t(3) Twin\n\t     --> Device recognized!\nConnecting to device 3... \n"];
%! assert(! isempty(strfind(text, menu)));
%! assert(calls_named('FT_Create').args, [2 16]);
%! assert(isempty(prompts));

## Recognition is exact: case, a prefix or a longer text do not match.
%!test
%! simbench('reset');
%! for text_in = {'FTDI SUPERSPEED-FIFO BRIDGE', 'FTDI SuperSpeed-FIFO', 'FTDI SuperSpeed-FIFO Bridge ', ' '}
%!   [ok, handle, name, text, prompts] = open_answering(text_in{1}, 0);
%!   assert({ok, handle, name}, {0, 0, '<none>'});
%!   assert(isempty(strfind(text, 'recognized')));
%!   assert(prompts, {prompt});
%! end

## A record with no Description is listed as blocked and never recognised, not even by an empty
## text; chosen by number it opens and returns the empty text.
%!test
%! simbench('reset');
%! devices('Description', {'First', ''});
%! [ok, handle, name, text, prompts] = open_answering(char(zeros(1, 0)), 2);
%! assert(ok, 1);
%! assert(ischar(name) && isempty(name));
%! assert(! isempty(strfind(text, "\t(1) First\n\t(2) <blocked>\nConnecting to device 2... \n")));
%! assert(isempty(strfind(text, 'recognized')));
%! assert(prompts, {prompt});
%! assert(calls_named('FT_Create').args, [1 16]);

## A Description that fills all 32 bytes and a SerialNumber that fills all 16 have no terminating
## zero: they are printed, compared and returned whole and no further (the record's open handle
## follows the Description, so a read past it would show).
%!test
%! simbench('reset');
%! long_name = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345';
%! long_serial = 'SERIAL0123456789';
%! devices('Description', {long_name, 'Next'}, 'SerialNumber', {long_serial, 'X'}, 'Open', {true, false});
%! [ok, handle, name, text, prompts] = open_answering(long_name);
%! assert({ok, name}, {1, long_name});
%! assert(! isempty(strfind(text, "Device is open.\n")));
%! assert(! isempty(strfind(text, ["\t\t SerialNumber=" long_serial "\n\t\t Description=" long_name "\n"])));
%! assert(! isempty(strfind(text, ["\t(1) " long_name "\n\t     --> Device recognized!\n\t(2) Next\n"])));
%! assert(calls_named('FT_Create').args, [0 16]);
%! [ok, handle, name, text, prompts] = open_answering(long_name(1:31), 0);
%! assert({ok, name}, {0, '<none>'});

## Answers at the prompt: truncated toward zero and taken as unsigned; 0, negative, beyond the
## count (also where the 32-bit value would wrap onto a list number), not a number, or an input()
## that fails all open nothing and print nothing more.
%!test
%! simbench('reset');
%! c = {
%!   2.7,        1, 1
%!   1,          1, 0
%!   2,          1, 1
%!   0.9,        0, []
%!   0,          0, []
%!   -1,         0, []
%!   -0.5,       0, []
%!   3,          0, []
%!   4294967295, 0, []
%!   4294967297, 0, []
%!   -4294967295, 0, []
%!   -4294967294, 0, []
%!   NaN,        0, []
%!   Inf,        0, []
%!   [],         0, []
%!   'abc',      0, []
%!   'error',    0, []
%!   int8(2),    1, 1
%!   true,       1, 0
%! };
%! for i = 1:rows(c)
%!   simbench('reset');
%!   devices('Description', {'One', 'Two'});
%!   [ok, handle, name, text, prompts] = open_answering('neither', c{i, 1});
%!   label = num2str(c{i, 1});
%!   expect_equal(ok, c{i, 2}, label);
%!   assert(prompts, {prompt});
%!   create = calls_named('FT_Create');
%!   if c{i, 2}
%!     expect_equal(create.args, [c{i, 3} 16], label);
%!     expect_equal(handle, base, label);
%!     expect_equal(name, {'One', 'Two'}{c{i, 3} + 1}, label);
%!   else
%!     assert(isempty(create), label);
%!     expect_equal({handle, name}, {0, '<none>'}, label);
%!     assert_ends_with(text, "\t(2) Two\n");
%!   end
%! end

## A device that the list shows open (left open by another session) is closed and opened again
## under a new handle; the old one is dead.
%!test
%! simbench('reset');
%! devices('Description', {'Bridge'}, 'Open', {true});
%! [ok, handle, name, text, prompts] = open_answering('Bridge');
%! assert({ok, name}, {1, 'Bridge'});
%! close = calls_named('FT_Close');
%! assert(numel(close), 1);
%! assert(close.status, 0);
%! assert(handle != close.handle);
%! listed_handle = hex2dec(regexp(text, 'ftHandle=0x([0-9a-f]+)', 'tokens'){1}{1});
%! assert(listed_handle, mod(close.handle, 2^32));
%! assert(! isempty(strfind(text, ["\t     --> Device recognized!\nDevice is open.\nClosing device...\n" ...
%!                                 "Connecting to device 1... \nConnected!\n"])));
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Close', ...
%!                       'FT_Create', 'FT_GetDriverVersion'});
%! evalc('assert(supshut(close.handle), 0)');
%! evalc('assert(supshut(handle), 1)');

## Opening the same bridge twice: the second open closes the first handle and returns a new one.
%!test
%! simbench('reset');
%! first = usb3_open_bridge();
%! evalc('[ok, second, name] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
%! assert(ok, 1);
%! assert(second, first + 4096);
%! close = calls_named('FT_Close');
%! assert([numel(close), close.handle, close.status], [1, first, 0]);
%! evalc('[ok, value] = supget(first, 0);');
%! assert(ok, 0);
%! evalc('[ok, value] = supget(second, 0);');
%! assert(ok, 1);

## A failed create prints its three lines, closes nothing and reads no version.
%!test
%! simbench('reset');
%! simbench('fault', 'usb3', 'FT_Create', 1, 2);
%! [ok, handle, name, text, prompts] = open_answering('FTDI SuperSpeed-FIFO Bridge');
%! assert({ok, handle, name}, {0, 0, '<none>'});
%! assert(simbench('fired', 'usb3', 'FT_Create'), 1);
%! assert_ends_with(text, "Connecting to device 1... \nConnection failed! \n\t ftHandle=0x0\n\t FT_Create = 2 \n");
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Create'});

## A create that reports success but hands back no handle is a failed open: ok 0, handle 0, and
## the failure on the console; nothing is left open.
%!test
%! simbench('reset');
%! simbench('fault', 'usb3', 'FT_Create', 1, 0);
%! [ok, handle, name, text, prompts] = open_answering('FTDI SuperSpeed-FIFO Bridge');
%! assert(simbench('fired', 'usb3', 'FT_Create'), 1);
%! assert({ok, handle, name}, {0, 0, '<none>'});
%! assert_ends_with(text, "Connecting to device 1... \nConnection failed! \n\t ftHandle=0x0\n\t FT_Create = 0, but no handle \n");
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Create'});

## A failed create right after closing a device left open: that handle is closed once only.
%!test
%! simbench('reset');
%! devices('Description', {'Bridge'}, 'Open', {true});
%! simbench('fault', 'usb3', 'FT_Create', 1, 4);
%! [ok, handle, name, text, prompts] = open_answering('Bridge');
%! assert({ok, handle, name}, {0, 0, '<none>'});
%! assert(usb3_calls(), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Close', 'FT_Create'});
%! assert(! isempty(strfind(text, "Connection failed! \n\t ftHandle=0x0\n\t FT_Create = 4 \n")));

## A failed close of a device left open is printed and the open still goes ahead (and fails here,
## because the bridge is still open).
%!test
%! simbench('reset');
%! devices('Description', {'Bridge'}, 'Open', {true});
%! simbench('fault', 'usb3', 'FT_Close', 1, 1);
%! [ok, handle, name, text, prompts] = open_answering('Bridge');
%! assert({ok, handle, name}, {0, 0, '<none>'});
%! assert_ends_with(text, ["Device is open.\nClosing device...\n\t FT_Close = 1 \nConnecting to device 1... \n" ...
%!                         "Connection failed! \n\t ftHandle=0x0\n\t FT_Create = 3 \n"]);
%! assert(calls_named('FT_Create').status, 3);

## No list: a failed list build prints nothing, a failed fetch only the count, an empty list the
## count 0; the prompt comes next and no answer can open anything.
%!test
%! c = {
%!   'FT_CreateDeviceInfoList', 1, "",                                  {'FT_CreateDeviceInfoList'}
%!   'FT_GetDeviceInfoList',    1, "Number of SUP devices found: 1 \n", {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList'}
%!   '',                        0, "Number of SUP devices found: 0 \n", {'FT_CreateDeviceInfoList'}
%! };
%! for i = 1:rows(c)
%!   for answer = {1, 0}
%!     simbench('reset');
%!     if isempty(c{i, 1})
%!       simbench('devices', 'usb3', []);
%!     else
%!       simbench('fault', 'usb3', c{i, 1}, 1, 4);
%!     end
%!     [ok, handle, name, text, prompts] = open_answering('FTDI SuperSpeed-FIFO Bridge', answer{1});
%!     assert({ok, handle, name}, {0, 0, '<none>'});
%!     assert(text, c{i, 3});
%!     assert(prompts, {prompt});
%!     assert(usb3_calls(), c{i, 4});
%!     if ! isempty(c{i, 1})
%!       assert(simbench('fired', 'usb3', c{i, 1}), c{i, 2});
%!     end
%!   end
%! end
