% Both bridge families in one host process: a USB 3 and a USB 2 bridge are opened, used in turn
% and closed. Both driver libraries export calls of the same name (FT_Close, FT_GetDriverVersion
% ...), so a plug-in bound to the wrong library would show up in the other family's transcript.

%!test
%! simbench('reset');
%! d3 = 'FTDI SuperSpeed-FIFO Bridge';
%! d2 = 'Single RS232-HS';
%! evalc('[ok3, h3, name3] = supopen(d3);');
%! evalc('[ok2, h2, name2] = hipopen(d2, 0);');
%! assert([ok3, ok2], [1, 1]);
%! assert(h3, simbench('get', 'usb3_handle_base'));
%! assert(h2, simbench('get', 'usb2_handle_base'));
%!
%! simbench('register', 'usb3', 1, 5, 1111);
%! simbench('register', 'usb2', 1, 5, 2222);
%! text = evalc(['ok = zeros(1, 6);' ...
%!               '[ok(1), v3] = supget(h3, 5);' ...
%!               '[ok(2), v2] = hipget(h2, 5);' ...
%!               'ok(3) = supput(h3, 6, 3333);' ...
%!               'ok(4) = hipput(h2, 6, 4444);' ...
%!               'ok(5) = supshut(h3);' ...
%!               'ok(6) = hipshut(h2);']);
%! assert(ok, ones(1, 6));
%! assert([v3, v2], [1111, 2222]);
%! assert(simbench('register', 'usb3', 1, 6), 3333);
%! assert(simbench('register', 'usb2', 1, 6), 4444);
%!
%! % Each family's transcript holds only the calls of its own commands, on its own handles.
%! usb3 = simbench('transcript', 'usb3');
%! usb2 = simbench('transcript', 'usb2');
%! usb3_calls = unique({usb3.fn});
%! usb2_calls = unique({usb2.fn});
%! assert(isempty(setdiff(usb3_calls, {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Create', ...
%!                                     'FT_GetDriverVersion', 'FT_WritePipe', 'FT_ReadPipe', 'FT_Close'})), ...
%!        'USB 3 transcript: %s', strjoin(usb3_calls, ', '));
%! assert(isempty(setdiff(usb2_calls, {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList', 'FT_Open', ...
%!                                     'FT_GetDriverVersion', 'FT_SetLatencyTimer', 'FT_GetLatencyTimer', ...
%!                                     'FT_ResetDevice', 'FT_SetBaudRate', 'FT_SetDataCharacteristics', ...
%!                                     'FT_GetQueueStatus', 'FT_Read', 'FT_Write', 'FT_Close'})), ...
%!        'USB 2 transcript: %s', strjoin(usb2_calls, ', '));
%! handles3 = [usb3.handle];
%! handles2 = [usb2.handle];
%! assert(all(handles3 == 0 | handles3 == h3));
%! assert(all(handles2 == 0 | handles2 == h2));
%! % Each command's calls reached its own library: every close is there, each on its own side.
%! assert([usb3(strcmp({usb3.fn}, 'FT_Close')).handle], h3);
%! assert([usb2(strcmp({usb2.fn}, 'FT_Close')).handle], h2);
%! assert(any(strcmp({usb3.fn}, 'FT_GetDriverVersion')) && any(strcmp({usb2.fn}, 'FT_GetDriverVersion')));
