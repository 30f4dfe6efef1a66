% hipopen against the simulated bench: the numbered list and recognition, the prompt and its
% answers, closing a device left open, a failed open and the bridge set-up. The argument checks
% all commands share are in test_command_arguments.m.

%!shared scripted_input_dir, list1
%! % The scripted input() stands in for the host's prompt in every block, so a prompt that
%! % should not appear can never wait for a keyboard.
%! scripted_input_dir = [fileparts(which('expect_error')) '/../scripted_input'];
%! addpath(scripted_input_dir);
%! list1 = sprintf('Number of HIP devices found: 1 \n\t(1) Single RS232-HS\n');

%!function line = version_line(calls)
%!  v = calls(strcmp({calls.fn}, 'FT_GetDriverVersion')).args(1);
%!  line = sprintf('\t Driver version = %x.%x.%x\n', floor(v / 65536), mod(floor(v / 256), 256), mod(v, 256));
%!endfunction

%!function [ok, h, name, text] = open_quietly(description, ask)
%!  text = evalc('[ok, h, name] = hipopen(description, ask);');
%!endfunction

%!test
%! % Recognised by its Description: listed, opened by index 0 and configured for the link.
%! simbench('reset');
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! [names, calls] = usb2_calls();
%! assert(ok, 1);
%! assert(h, simbench('get', 'usb2_handle_base'));
%! assert(name, 'Single RS232-HS');
%! assert(text, [list1 sprintf('\t     --> Device recognized!\nConnecting to device 1... \nConnected!\n') version_line(calls)]);
%! assert(names, {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Open', 'FT_GetDriverVersion', ...
%!                'FT_SetLatencyTimer', 'FT_GetLatencyTimer', 'FT_ResetDevice', 'FT_SetBaudRate', ...
%!                'FT_SetDataCharacteristics'});
%! assert(calls(3).args, 0);
%! assert([calls(4:end).handle], repmat(h, 1, 6));
%! assert({calls(5).args, calls(8).args, calls(9).args}, {2, 230400, [8 0 0]});
%! bridge = simbench('bridge', 1);
%! assert([bridge.latency, bridge.baud, bridge.word_length, bridge.stop_bits, bridge.parity, bridge.resets], ...
%!        [2, 230400, 8, 0, 0, 1]);
%! assert(hipshut(h), 1);

%!test
%! % Two records with the same Description: both are recognised and the later one is opened.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Description', {'Twin', 'Other', 'Twin'}));
%! [ok, h, name, text] = open_quietly('Twin', 0);
%! assert(text(1:find(text == 'C', 1) - 1), sprintf(['Number of HIP devices found: 3 \n' ...
%!   '\t(1) Twin\n\t     --> Device recognized!\n\t(2) Other\n\t(3) Twin\n\t     --> Device recognized!\n']));
%! assert(strfind(text, 'Connecting to device 3... '), find(text == 'C', 1));
%! [names, calls] = usb2_calls();
%! assert(calls(strcmp(names, 'FT_Open')).args, 2);
%! assert({ok, name}, {1, 'Twin'});
%! hipshut(h);

%!test
%! % Matching is exact and case-sensitive; with ask 0 an unrecognised text skips the prompt.
%! simbench('reset');
%! script_answers();
%! for text_in = {'single rs232-hs', 'Single RS232-H', 'Single RS232-HS '}
%!   [ok, h, name, text] = open_quietly(text_in{1}, 0);
%!   assert({ok, h, name}, {0, 0, '<none>'});
%!   assert(text, [list1 sprintf('User input is skipped.\n')]);
%! end
%! assert(shown_prompts(), {});
%! assert(~any(strcmp(usb2_calls(), 'FT_Open')));

%!test
%! % Answers at the prompt, three devices listed: the answer is truncated, and only 1 to 3 open.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Description', {'A', 'B', 'C'}));
%! list3 = sprintf('Number of HIP devices found: 3 \n\t(1) A\n\t(2) B\n\t(3) C\n');
%! prompt = 'Please select device from list (''0'') to quit):  ';
%! cases = {
%!   2.7,          2
%!   3,            3
%!   0,            0
%!   -1,           0
%!   4,            0
%!   -4294967295,  0   % must not wrap round to device 1
%!   4294967297,   0
%!   NaN,          0
%!   'error',      0   % the prompt itself fails (interrupted)
%!   [],           0   % the user just pressed Enter
%!   'B',          0   % not a number
%! };
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   script_answers(cases{k, 1});
%!   [ok, h, name, text] = open_quietly('none of them', 1);
%!   assert(shown_prompts(), {prompt});
%!   [names, calls] = usb2_calls();
%!   open_call = calls(strcmp(names, 'FT_Open'));
%!   if cases{k, 2} == 0
%!     assert({ok, h, name, text}, {0, 0, '<none>', list3});
%!     assert(isempty(open_call));
%!   else
%!     assert({ok, name}, {1, char('A' + cases{k, 2} - 1)});
%!     assert(open_call.args, cases{k, 2} - 1);
%!     start = [list3 sprintf('Connecting to device %d... \nConnected!\n', cases{k, 2})];
%!     assert(strncmp(text, start, numel(start)));
%!     hipshut(h);
%!   end
%! end

%!test
%! % The ask value is truncated: 0.5 counts as 0, -1 allows the prompt.
%! simbench('reset');
%! cases = {0.5, false; -1, true; int8(1), true; 0, false};
%! for k = 1:rows(cases)
%!   script_answers(0);
%!   [ok, h, name, text] = open_quietly('unknown', cases{k, 1});
%!   assert(numel(shown_prompts()), double(cases{k, 2}));
%!   assert(strcmp(text, [list1 sprintf('User input is skipped.\n')]), ~cases{k, 2});
%!   assert({ok, h, name}, {0, 0, '<none>'});
%! end

%!test
%! % No device attached: the count line, then the prompt or the skip line; any answer opens nothing.
%! simbench('reset');
%! simbench('devices', 'usb2', []);
%! script_answers(1);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 1);
%! assert({ok, h, name, text}, {0, 0, '<none>', sprintf('Number of HIP devices found: 0 \n')});
%! assert(numel(shown_prompts()), 1);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert({ok, h, name, text}, {0, 0, '<none>', sprintf('Number of HIP devices found: 0 \nUser input is skipped.\n')});
%! assert(~any(strcmp(usb2_calls(), 'FT_Open')));

%!test
%! % A list that cannot be built or fetched: nothing is listed and no answer opens a device.
%! simbench('reset');
%! cases = {'FT_CreateDeviceInfoList', ''; 'FT_GetDeviceInfoList', sprintf('Number of HIP devices found: 1 \n')};
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   simbench('fault', 'usb2', cases{k, 1}, 1, 4);
%!   script_answers(1);
%!   [ok, h, name, text] = open_quietly('Single RS232-HS', 1);
%!   assert(simbench('fired', 'usb2', cases{k, 1}), 1);
%!   assert({ok, h, name, text}, {0, 0, '<none>', cases{k, 2}});
%!   assert(numel(shown_prompts()), 1);
%!   assert(~any(strcmp(usb2_calls(), 'FT_Open')));
%! end

%!test
%! % An empty Description is listed as <blocked> and never recognised, but can be chosen.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Description', {''}));
%! script_answers(1);
%! [ok, h, name, text] = open_quietly('x', 1);
%! start = sprintf('Number of HIP devices found: 1 \n\t(1) <blocked>\nConnecting to device 1... \nConnected!\n');
%! assert(strncmp(text, start, numel(start)));
%! assert({ok, name}, {1, ''});
%! hipshut(h);

%!test
%! % A Description that fills all 64 bytes has no terminating zero: nothing after it is read.
%! simbench('reset');
%! full = repmat('D', 1, 64);
%! % The record's handle follows the field; give it no zero byte up front, so that reading on
%! % past the field would show.
%! simbench('set', 'usb2_handle_base', 0x414243444546);
%! simbench('devices', 'usb2', struct('Description', {full, 'Next'}, 'Open', {true, false}));
%! [ok, h, name, text] = open_quietly(full, 0);
%! assert(ok, 1);
%! assert(name, full);
%! start = sprintf('Number of HIP devices found: 2 \n\t(1) %s\n\t     --> Device recognized!\n\t(2) Next\n', full);
%! assert(strncmp(text, start, numel(start)));
%! hipshut(h);

%!test
%! % A device the list shows as open is closed first; the new handle is returned.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Open', true));
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! [names, calls] = usb2_calls();
%! close_call = calls(strcmp(names, 'FT_Close'));
%! assert(numel(close_call), 1);
%! assert(close_call.status, 0);
%! assert(ok, 1);
%! assert(h != close_call.handle);
%! assert(strfind(text, sprintf('\t     --> Device recognized!\nDevice is open.\nClosing device...\nConnecting to device 1... \nConnected!\n')) > 0);
%! assert(find(strcmp(names, 'FT_Close')) < find(strcmp(names, 'FT_Open')));
%! assert(hipshut(h), 1);

%!test
%! % A failed open: the two lines, the handle line, and no driver call on any handle afterwards.
%! simbench('reset');
%! failed = sprintf('Connection failed! \nResetting device...! \n\t ftHandle=0x0\n');
%! simbench('fault', 'usb2', 'FT_Open', 1, 2);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert(simbench('fired', 'usb2', 'FT_Open'), 1);
%! assert({ok, h, name}, {0, 0, '<none>'});
%! assert(text, [list1 sprintf('\t     --> Device recognized!\nConnecting to device 1... \n') failed]);
%! names = usb2_calls();
%! assert(names{end}, 'FT_Open');
%!
%! % An open that reports success but hands back no handle is a failed open as well.
%! simbench('reset');
%! simbench('fault', 'usb2', 'FT_Open', 1, 0);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert(simbench('fired', 'usb2', 'FT_Open'), 1);
%! assert({ok, h, name}, {0, 0, '<none>'});
%! assert(text, [list1 sprintf('\t     --> Device recognized!\nConnecting to device 1... \n') failed ...
%!               sprintf('\t FT_Open = 0, but no handle \n')]);
%! assert(usb2_calls(){end}, 'FT_Open');
%!
%! % The device was left open and its close fails, so the open fails too (already open): the
%! % close is reported, and the old handle is not touched again.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Open', true));
%! simbench('fault', 'usb2', 'FT_Close', 1, 4);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert({ok, h, name}, {0, 0, '<none>'});
%! assert(strfind(text, [sprintf('Device is open.\nClosing device...\n\t FT_Close = 4 \nConnecting to device 1... \n') failed]) > 0);
%! names = usb2_calls();
%! assert(names(end - 1:end), {'FT_Close', 'FT_Open'});
%!
%! % Its close succeeds but the open still fails: the closed handle is not used again.
%! simbench('reset');
%! simbench('devices', 'usb2', struct('Open', true));
%! simbench('fault', 'usb2', 'FT_Open', 1, 4);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert(ok, 0);
%! assert(strfind(text, failed) > 0);
%! names = usb2_calls();
%! assert(names(end - 1:end), {'FT_Close', 'FT_Open'});

%!test
%! % A failing set-up call is printed with its status; the rest still run and ok stays 1.
%! simbench('reset');
%! cases = {
%!   'FT_SetLatencyTimer',        4, '\t FT_SetLatencyTimer = 4 \n'
%!   'FT_GetLatencyTimer',        4, '\t FT_GetLatencyTimer = 4 \n'
%!   'FT_ResetDevice',            4, '\t FT_ResetDevice = 4 \n'
%!   'FT_SetBaudRate',            7, '\t FT_SetBaudRate = 7 \n'
%!   'FT_SetDataCharacteristics', 6, '\t FT_SetDataCharacteristics = 6 \n'
%! };
%! for k = 1:rows(cases)
%!   simbench('clear_transcript');
%!   simbench('fault', 'usb2', cases{k, 1}, 1, cases{k, 2});
%!   [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%!   [names, calls] = usb2_calls();
%!   assert(simbench('fired', 'usb2', cases{k, 1}), 1);
%!   assert({ok, name}, {1, 'Single RS232-HS'});
%!   assert(h > 0);
%!   expected = [list1 sprintf('\t     --> Device recognized!\nConnecting to device 1... \nConnected!\n') ...
%!               version_line(calls) sprintf(cases{k, 3})];
%!   assert(text, expected);
%!   assert(names{end}, 'FT_SetDataCharacteristics');
%!   assert(hipshut(h), 1);
%! end

%!test
%! % A failing version call is not detected: the line shows the preset 0.
%! simbench('reset');
%! simbench('fault', 'usb2', 'FT_GetDriverVersion', 1, 4);
%! [ok, h, name, text] = open_quietly('Single RS232-HS', 0);
%! assert(ok, 1);
%! assert(strfind(text, sprintf('Connected!\n\t Driver version = 0.0.0\n')) > 0);
%! hipshut(h);
