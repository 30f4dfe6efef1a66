## ftbridge_selftest on the bench: healthy bridges of both families, a fault at each step (the
## list, the open, the check of the bridge opened, the driver version, the register-0 reads, the
## acquisition, the close, the bridge's own state), no bridge at all, and its options. Every case
## checks the report and what crossed the wire: without 'Transfer' no register is ever written.

%!function [report, text] = selftest(varargin)
%!  report = [];
%!  text = evalc('report = ftbridge_selftest(varargin{:});');
%!endfunction

%!function addresses = written_registers(family)
%!  % The register addresses written since the transcript was cleared: USB 3 write frames
%!  % (command word 0x0057) on pipe 0x02, USB 2 write lines ('W', three hexadecimal digits).
%!  addresses = [];
%!  if strcmp(family, 'usb3')
%!    T = simbench('transcript', 'usb3');
%!    for k = find(strcmp({T.fn}, 'FT_WritePipe'))
%!      words = double(typecast(T(k).out, 'uint16'));
%!      if words(1) == hex2dec('57')
%!        addresses(end + 1) = words(2);
%!      end
%!    end
%!  else
%!    lines = usb2_wire_lines();
%!    for k = 1:numel(lines)
%!      if lines{k}(1) == 'W'
%!        addresses(end + 1) = hex2dec(lines{k}(2:4));
%!      end
%!    end
%!  end
%!endfunction

%!function reads = register0_reads(family)
%!  % How many register-0 reads went out: USB 3 read frames of register 0, USB 2 lines "R000...".
%!  if strcmp(family, 'usb3')
%!    T = simbench('transcript', 'usb3');
%!    reads = sum(arrayfun(@(c) strcmp(c.fn, 'FT_WritePipe') && isequal(c.out, usb3_read_frame(0)), T));
%!  else
%!    reads = sum(strncmp(usb2_wire_lines(), 'R000', 4));
%!  end
%!endfunction

%!function expect_text(text, part)
%!  assert(! isempty(strfind(text, part)), 'expected "%s" in:\n%s', part, text);
%!endfunction

%!function expect_nothing_left_open()
%!  assert(isempty(bench_open_handles('usb3')), 'a USB 3 bridge was left open');
%!  assert(isempty(bench_open_handles('usb2')), 'a USB 2 bridge was left open');
%!endfunction

## Healthy bench: one element per bridge in family order, every figure filled in, both bridges
## closed again, register 0 read exactly 'Reads' times, and not one register written.
%!test
%! simbench('reset');
%! [report, text] = selftest('Reads', 20);
%! assert(size(report), [1, 2]);
%! assert({report.Family}, {'usb3', 'usb2'});
%! assert({report.SerialNumber}, {'SIM30001', 'SIM20001'});
%! assert({report.Description}, {'FTDI SuperSpeed-FIFO Bridge', 'Single RS232-HS'});
%! assert({report.DriverVersion}, {'1.3.0.4', '2.12.28'});
%! assert([report.Passed], [true, true]);
%! assert([report.Opened, report.Closed], true(1, 4));
%! assert([report.Reads; report.ValidReads], [20 20; 20 20]);
%! assert([report.StatusWord], [hex2dec('5A00'), hex2dec('5A00')]);
%! assert([report(1).LevelWord, report(1).ChecksumWord], [0, 65535]);
%! assert(isnan([report(2).LevelWord, report(2).ChecksumWord]));
%! assert(isempty(report(1).Problems) && iscell(report(1).Problems));
%! assert(report(1).ListRecord.Type, 600);
%! for r = report
%!   t = r.RoundTripMs;
%!   assert(numel(t) == 3 && all(t > 0) && t(1) <= t(2) && t(2) <= t(3));
%!   assert(isempty(r.Transfer));
%! end
%! for family = {'usb3', 'usb2'}
%!   assert(register0_reads(family{1}), 20);
%!   assert(written_registers(family{1}), []);
%! end
%! expect_nothing_left_open();
%! expect_text(text, 'USB 3 bridge SIM30001, "FTDI SuperSpeed-FIFO Bridge"');
%! expect_text(text, '20 of 20 reads valid; status word 0x5A00, FIFO level 0, FIFO checksum 0xFFFF');
%! expect_text(text, 'flags 0x4 (USB 3 speed)');
%! expect_text(text, 'driver version  2.12.28');
%! expect_text(text, 'ftbridge_selftest: 2 of 2 passed.');
%! assert(isempty(strfind(text, 'writes')));

## No bridge attached: a 0x0 result and one line, no error; a serial number nobody has: the same,
## naming the serial numbers attached. Neither opens anything.
%!test
%! simbench('reset');
%! simbench('devices', 'usb3', []);
%! simbench('devices', 'usb2', []);
%! [report, text] = selftest();
%! assert(size(report), [0, 0]);
%! assert(isfield(report, 'Passed') && isfield(report, 'Problems'));
%! expect_text(text, 'ftbridge_selftest: no bridge attached (the D3XX and D2XX drivers list none).');
%! simbench('reset');
%! [report, text] = selftest('Serial', 'SIM39999');
%! assert(size(report), [0, 0]);
%! expect_text(text, 'no bridge with serial number "SIM39999"; attached: "SIM30001", "SIM20001".');
%! assert(! any(ismember({simbench('transcript', 'usb3').fn}, {'FT_Create'})));
%! assert(! any(ismember({simbench('transcript', 'usb2').fn}, {'FT_Open'})));

## 'Serial' picks one bridge of either family, among several; 'Family' leaves the other
## family's driver alone entirely.
%!test
%! simbench('reset');
%! simbench('devices', 'usb2', struct('SerialNumber', {'A1', 'B2'}));
%! report = selftest('Serial', 'B2', 'Reads', 3);
%! assert(numel(report), 1);
%! assert({report.Family, report.SerialNumber, report.Index}, {'usb2', 'B2', 1});
%! assert(report.Passed);
%! assert(isempty(simbench('transcript', 'usb3')(strcmp({simbench('transcript', 'usb3').fn}, 'FT_Create'))));
%! simbench('reset');
%! report = selftest('Family', 'usb2', 'Reads', 3);
%! assert({report.SerialNumber}, {'SIM20001'});
%! assert(isempty(simbench('transcript', 'usb3')));

## A fault at each step. Each row: the fault (a function of no arguments that arms it), the
## family it hits, the problem's text, whether the bridge opened and closed, the reads made, and
## the call whose fault must have fired. The other family's bridge passes throughout, no
## register is written and nothing is left open (but where the close itself fails).
%!test
%! faults = {
%!   @() simbench('fault', 'usb3', 'FT_CreateDeviceInfoList', 1, 4), 'usb3', ...
%!     'The D3XX driver''s device list could not be read', false, false, 0, 'FT_CreateDeviceInfoList'
%!   @() simbench('fault', 'usb2', 'FT_GetDeviceInfoList', 1, 4), 'usb2', ...
%!     'The D2XX driver''s device list could not be read', false, false, 0, 'FT_GetDeviceInfoList'
%!   @() simbench('fault', 'usb3', 'FT_Create', 1, 3), 'usb3', ...
%!     'in use by another program', false, false, 0, 'FT_Create'
%!   @() simbench('fault', 'usb2', 'FT_Open', 1, 2), 'usb2', ...
%!     'or on Linux held by the ftdi_sio driver', false, false, 0, 'FT_Open'
%!   @() simbench('fault', 'usb3', 'FT_Create', 1, 4), 'usb3', ...
%!     'could not talk to the bridge', false, false, 0, 'FT_Create'
%!   % the list the open command reads again after its open (the third list fetch) comes back
%!   % empty-handed, or fails: the open command closes the bridge again itself
%!   @() simbench('fault', 'usb3', 'FT_GetDeviceInfoList', 3, 0), 'usb3', ...
%!     'could not be confirmed as the one listed there', false, false, 0, 'FT_GetDeviceInfoList'
%!   @() simbench('fault', 'usb2', 'FT_GetDeviceInfoList', 3, 4), 'usb2', ...
%!     'could not be confirmed as the one listed there', false, false, 0, 'FT_GetDeviceInfoList'
%!   @() simbench('fault', 'usb3', 'FT_GetDriverVersion', 1, 0), 'usb3', ...
%!     'The D3XX driver reported no version (0.0.0.0)', true, true, 12, 'FT_GetDriverVersion'
%!   @() simbench('fault', 'usb3', 'FT_ReadPipe', 1, 4, 'always'), 'usb3', ...
%!     '5 of 5 register-0 reads failed (stopped after 5 failures in a row): "CRC ERROR"', true, true, 5, 'FT_ReadPipe'
%!   @() simbench('tamper', 'usb3', 3, 'xor', 1, 1), 'usb3', ...
%!     '1 of 12 register-0 reads failed: "CRC ERROR"', true, true, 12, ''
%!   % three valid replies, then a device that never answers again
%!   @() simbench('reply', 4, [], 'always'), 'usb2', ...
%!     '5 of 8 register-0 reads failed (stopped after 5 failures in a row): no valid reply', true, true, 8, ''
%!   @() simbench('fault', 'usb3', 'FT_Close', 1, 4), 'usb3', ...
%!     'The bridge did not close (', true, false, 12, 'FT_Close'
%!   @() simbench('fault', 'usb2', 'FT_Close', 1, 4), 'usb2', ...
%!     'The bridge did not close (', true, false, 12, 'FT_Close'
%! };
%! for k = 1:rows(faults)
%!   [arm, family, problem, opened, closed, reads, fired] = faults{k, :};
%!   label = sprintf('row %d (%s)', k, problem);
%!   simbench('reset');
%!   arm();
%!   [report, text] = selftest('Reads', 12);
%!   assert(numel(report) == 2, label);
%!   failed = report(strcmp({report.Family}, family));
%!   other = report(! strcmp({report.Family}, family));
%!   assert(! failed.Passed, label);
%!   assert(other.Passed, label);
%!   assert(numel(failed.Problems) == 1, label);
%!   expect_text(failed.Problems{1}, problem);
%!   assert(isequal([failed.Opened, failed.Closed], [opened, closed]), label);
%!   assert(failed.Reads == reads, label);
%!   assert(register0_reads(family) >= reads, label);
%!   if ! isempty(fired)
%!     assert(simbench('fired', family, fired) >= 1, [label ': its fault did not fire']);
%!   end
%!   expect_text(text, 'FAILED');
%!   expect_text(text, problem);
%!   expect_text(text, 'ftbridge_selftest: 1 of 2 passed.');
%!   assert(isempty(written_registers('usb3')) && isempty(written_registers('usb2')), label);
%!   if closed || ! opened
%!     expect_nothing_left_open();
%!   end
%! end

## Faults the bridge brings itself: a USB 3 bridge at USB 2 speed is tested but named, and one
## that is open already is not touched at all (its handle belongs to someone else).
%!test
%! simbench('reset');
%! simbench('devices', 'usb3', struct('Flags', 2));
%! [report, text] = selftest('Family', 'usb3', 'Reads', 2);
%! assert([report.Passed, report.Opened, report.Closed], [false, true, true]);
%! expect_text(report.Problems{1}, 'runs at USB 2 speed (Flags 0x2): plug it into a USB 3 port');
%! expect_text(text, 'flags 0x2 (USB 2 speed)');
%! simbench('reset');
%! simbench('devices', 'usb3', struct('SerialNumber', {'OPEN1', 'FREE2'}, 'Open', {true, false}));
%! simbench('clear_transcript');
%! report = selftest('Family', 'usb3', 'Reads', 2);
%! assert({report.SerialNumber}, {'OPEN1', 'FREE2'});
%! assert([report.Passed], [false, true]);
%! assert(report(1).Opened, false);
%! expect_text(report(1).Problems{1}, 'The bridge is open already');
%! T = simbench('transcript', 'usb3');
%! assert(sum(strcmp({T.fn}, 'FT_Close')), 1);            % FREE2's own close only
%! assert(sum(strcmp({T.fn}, 'FT_Create')), 1);
%! assert(T(strcmp({T.fn}, 'FT_Create')).args(1), 1);     % FREE2, by its index

## A list command that cannot run (here a stand-in that fails as a plug-in whose driver DLL is
## missing does) gives one failed element for its family, with what to do.
%!test
%! simbench('reset');
%! folder = tempname();
%! mkdir(folder);
%! write_text_file(fullfile(folder, 'hiplist.m'), ...
%!   "function varargout = hiplist()\n  error('Invalid MEX-file ''hiplist.mexw64'': The specified module could not be found.');\nend\n");
%! addpath(folder);
%! unwind_protect
%!   [report, text] = selftest('Reads', 2);
%! unwind_protect_cleanup
%!   rmpath(folder);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(folder, 's');
%! end_unwind_protect
%! assert({report.Family}, {'usb2', 'usb3'});
%! assert([report.Passed], [false, true]);
%! assert(isnan(report(1).Index));
%! expect_text(report(1).Problems{1}, 'hiplist could not run: ');
%! expect_text(report(1).Problems{1}, 'module could not be found');
%! expect_text(report(1).Problems{1}, 'put the 64-bit FTD2XX.dll beside the plug-ins');
%! expect_text(report(1).Problems{1}, 'ftbridge_selftest(''Family'', ''usb3'')');
%! expect_text(text, 'USB 2: the driver could not be used');

## 'Transfer' says first that it writes, writes the four set-up registers once per bridge in the
## acquisitions' order and nothing else, and reports the rate against the bridge's ceiling.
%!test
%! simbench('reset');
%! simbench('set', 'fill_rate', Inf);
%! [report, text] = selftest('Transfer', [14426176, 500], 'Reads', 2);
%! assert([report.Passed], [true, true]);
%! expect_text(text, ['ftbridge_selftest: ''Transfer'' writes to the device: the set-up registers 617, 618, 619 ' ...
%!                    'and the start code to 616 of every bridge tested, for one acquisition of ' ...
%!                    '500 entries (set-up value 14426176).']);
%! assert(strfind(text, 'writes')(1) < strfind(text, 'USB 3 bridge SIM30001')(1));
%! for family = {'usb3', 'usb2'}
%!   assert(written_registers(family{1}), [617, 618, 619, 616]);
%! end
%! for r = report
%!   x = r.Transfer;
%!   assert([x.Setup, x.Count, x.Ok], [14426176, 500, true]);
%!   assert(x.Seconds > 0);
%!   assert(x.BytesPerSecond, 8 * 500 / x.Seconds, -1e-12);
%!   assert(x.FractionOfCeiling, x.BytesPerSecond / x.CeilingBytesPerSecond, -1e-12);
%! end
%! assert([report.Transfer](1).CeilingBytesPerSecond, 200e6);   % Type 600, at USB 3 speed
%! assert([report.Transfer](2).CeilingBytesPerSecond, 23040);   % 230,400 baud, 10 bits a byte
%! expect_text(text, '  acquisition     500 entries in ');
%! expect_text(text, '% of the bridge''s 200.0 MB/s');
%! expect_text(text, '% of the bridge''s 23.0 kB/s');

## A failed acquisition, and a count beyond the USB 2 bridge's limit (not sent at all), are the
## bridge's problems; the other bridge's acquisition is made.
%!test
%! simbench('reset');
%! simbench('set', 'fill_rate', Inf);
%! simbench('set', 'checksum_error', 1);
%! report = selftest('Transfer', [1, 8192], 'Reads', 2);
%! assert([report.Passed], [false, false]);
%! expect_text(report(1).Problems{1}, 'The acquisition of 8192 entries failed (');
%! expect_text(report(1).Problems{1}, 'FIFO CRC ERROR');
%! expect_text(report(2).Problems{1}, 'The acquisition of 8192 entries was not made: hipfifo takes at most 8191 entries.');
%! assert(written_registers('usb2'), []);
%! assert(written_registers('usb3'), [617, 618, 619, 616]);
%! expect_nothing_left_open();

## Options are checked before any driver call: each refused with ftbridge_selftest:badArgument.
%!test
%! bad = {
%!   {'Reads', 0}
%!   {'Reads', 1.5}
%!   {'Reads', [3 4]}
%!   {'Reads', 'ten'}
%!   {'Transfer', [1, 0]}
%!   {'Transfer', [1, 65536]}
%!   {'Transfer', [-1, 5]}
%!   {'Transfer', [2^32, 5]}
%!   {'Transfer', [1, 2, 3]}
%!   {'Transfer', [NaN, 5]}
%!   {'Serial', 5}
%!   {'Serial', ''}
%!   {'Serial', ['A', char(0)]}
%!   {'Family', 'usb4'}
%!   {'Bogus', 1}
%!   {'Serial'}
%!   {5, 5}
%! };
%! simbench('reset');
%! for k = 1:numel(bad)
%!   expect_error(@() ftbridge_selftest(bad{k}{:}), 'ftbridge_selftest:badArgument');
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));
