function report = ftbridge_selftest(varargin)
%FTBRIDGE_SELFTEST  Check the driver, every attached bridge and its device, read-only.
%   report = ftbridge_selftest()
%   report = ftbridge_selftest('Serial', serialNumber)
%   report = ftbridge_selftest(..., 'Transfer', [setup count])
%   report = ftbridge_selftest(..., 'Reads', n, 'Family', family)
%
%   For every attached bridge of both families (USB 3 through the D3XX driver, USB 2 through
%   the D2XX driver) it reads the driver's list record, opens the bridge by its serial number,
%   notes the driver version, reads the device's status register (register 0) n times and
%   times each read, and closes the bridge again. Over USB 3 each read answer must pass its
%   check word, and carries the FIFO level and FIFO checksum words as well; over USB 2 each
%   reply must be four hexadecimal digits. A readable report is printed on the console; the
%   returned struct array holds the same, for scripts and for sending with a problem report.
%
%   Nothing is written to the device unless 'Transfer' asks for an acquisition: without it the
%   self-test only lists, opens, reads register 0 and closes. A bridge that is open already (in
%   this session, or by another program) is not touched: it is reported, so that no handle in
%   use is closed under its owner.
%
%   Options (names are not case-sensitive)
%     'Serial', s         only the bridge with this serial number (exact text), of either family
%     'Transfer', [setup count]
%                         one acquisition on each bridge tested, with this set-up value
%                         (0 to 4294967295) and entry count (1 to 65535 over USB 3, 1 to 8191
%                         over USB 2; at the 230,400 baud hipopenindex sets, about 1,400
%                         entries arrive within hipfifo's wait): this writes the set-up
%                         registers 617, 618, 619 and the start code to 616 (the console says so
%                         first); the report gives the rate against the bridge's ceiling
%     'Reads', n          register-0 reads per bridge, 1 to 100000 (default 100)
%     'Family', f         'usb3', 'usb2' or 'both' (default): a family whose driver is not
%                         installed can be left out
%
%   Output: a struct array, one element per bridge tested (0x0 when no bridge is attached),
%   with the fields
%     Family          'usb3' or 'usb2'
%     SerialNumber, Description, Index   from the driver's list ('' and NaN for a family whose
%                     list could not be read at all: one element then stands for the family)
%     ListRecord      the list record as SUPLIST or HIPLIST gives it
%     DriverVersion   as the driver reports it on the open, for example '1.3.0.4'; '' if unknown
%     Opened, Closed  logical: the open by serial number and the close succeeded
%     Reads           register-0 reads made; ValidReads: those that came back valid
%     StatusWord      the value of register 0 (last valid read; NaN if none)
%     LevelWord, ChecksumWord   USB 3: the FIFO level and FIFO checksum words of that read
%                     (NaN over USB 2, which has none)
%     RoundTripMs     [min median max] of the reads' round-trip times in milliseconds
%     Transfer        [] unless asked; else a struct: Setup, Count, Ok, Seconds,
%                     BytesPerSecond, CeilingBytesPerSecond, FractionOfCeiling
%     Passed          logical: no problem was found
%     Problems        cell row of texts, each saying what went wrong and what to do
%     Console         what the commands printed on the console during the test
%
%   Errors
%     ftbridge_selftest:badArgument   an unknown option, or a value outside its range
%
%   Example
%     report = ftbridge_selftest();
%     assert(all([report.Passed]), 'see the problems above');
%     report = ftbridge_selftest('Serial', 'SIM30001', 'Transfer', [14426176 4096]);
%
%   See also SUPLIST, HIPLIST, SUPOPENINDEX, HIPOPENINDEX, SUPGET, HIPGET.

  options = read_options(varargin);
  families = family_table();
  families = families(ismember({families.Family}, options.Families));
  report = empty_report();

  listed = cell(1, numel(families));
  for f = 1:numel(families)
    [listed{f}, failure] = read_list(families(f));
    if ~isempty(failure)
      report(end + 1) = failure; %#ok<AGROW>
    end
  end
  candidates = {};
  for f = 1:numel(families)
    for k = 1:numel(listed{f})
      candidates(end + 1, :) = {families(f), listed{f}(k)}; %#ok<AGROW>
    end
  end
  if ~isempty(options.Serial)
    serials = {};
    if ~isempty(candidates)
      serials = cellfun(@(record) record.SerialNumber, candidates(:, 2)', 'UniformOutput', false);
    end
    chosen = strcmp(serials, options.Serial);
    if ~any(chosen)
      fprintf('ftbridge_selftest: no bridge with serial number "%s"; attached: %s.\n', ...
              options.Serial, attached_text(serials));
      report = print_report(report, options);
      return;
    end
    candidates = candidates(chosen, :);
  end
  if isempty(candidates) && isempty(report)
    fprintf(['ftbridge_selftest: no bridge attached (the %s %s none). Check the ' ...
             'cable and the power, that the system sees the bridge (Device Manager on Windows, ' ...
             'lsusb on Linux) and the guide''s hardware troubleshooting.\n'], ...
            strjoin({families.Driver}, ' and '), yes_no(numel(families) > 1, 'drivers list', 'driver lists'));
    report = empty_report();
    return;
  end
  if ~isempty(options.Transfer)
    fprintf(['ftbridge_selftest: ''Transfer'' writes to the device: the set-up registers 617, ' ...
             '618, 619 and the start code to 616 of every bridge tested, for one acquisition of ' ...
             '%d entries (set-up value %d).\n'], options.Transfer(2), options.Transfer(1));
  end
  for c = 1:size(candidates, 1)
    report(end + 1) = test_bridge(candidates{c, 1}, candidates{c, 2}, options); %#ok<AGROW>
  end
  report = print_report(report, options);
end

% What differs between the families: the commands, the driver and the bridge's limits.
function families = family_table()
  families = struct( ...
    'Family',   {'usb3', 'usb2'}, ...
    'Name',     {'USB 3', 'USB 2'}, ...
    'Driver',   {'D3XX', 'D2XX'}, ...
    'Library',  {'FTD3XX.dll', 'FTD2XX.dll'}, ...
    'List',     {@suplist, @hiplist}, ...
    'OpenIndex', {@supopenindex, @hipopenindex}, ...
    'Shut',     {@supshut, @hipshut}, ...
    'Fifo',     {@supfifo, @hipfifo}, ...
    'MaxCount', {65535, 8191});
end

function options = read_options(args)
  options = struct('Serial', '', 'Transfer', [], 'Reads', 100, 'Families', {{'usb3', 'usb2'}});
  if mod(numel(args), 2) ~= 0
    bad_argument('options come in pairs: a name and its value.');
  end
  for k = 1:2:numel(args)
    name = args{k};
    value = args{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1
      bad_argument('an option''s name must be text (''Serial'', ''Transfer'', ''Reads'' or ''Family'').');
    end
    switch lower(name)
      case 'serial'
        if ~ischar(value) || size(value, 1) ~= 1 || isempty(value) || any(value == 0)
          bad_argument('''Serial'' takes the serial number as one row of text.');
        end
        options.Serial = value;
      case 'transfer'
        if ~whole_numbers(value, 2) || value(1) > 4294967295 || value(2) < 1 || value(2) > 65535
          bad_argument(['''Transfer'' takes [setup count]: a set-up value of 0 to 4294967295 ' ...
                        'and an entry count of 1 to 65535 (8191 over USB 2).']);
        end
        options.Transfer = double(value(:)');
      case 'reads'
        if ~whole_numbers(value, 1) || value < 1 || value > 100000
          bad_argument('''Reads'' takes a whole number of reads from 1 to 100000.');
        end
        options.Reads = double(value);
      case 'family'
        choices = struct('usb3', {{'usb3'}}, 'usb2', {{'usb2'}}, 'both', {{'usb3', 'usb2'}});
        if ~ischar(value) || ~isfield(choices, lower(value))
          bad_argument('''Family'' takes ''usb3'', ''usb2'' or ''both''.');
        end
        options.Families = choices.(lower(value));
      otherwise
        bad_argument(sprintf('unknown option ''%s'' (''Serial'', ''Transfer'', ''Reads'', ''Family'').', name));
    end
  end
end

function yes = whole_numbers(value, count)
  yes = isnumeric(value) && isreal(value) && ~issparse(value) && numel(value) == count && ...
        all(isfinite(double(value(:)))) && all(double(value(:)) >= 0) && ...
        all(double(value(:)) == fix(double(value(:))));
end

function bad_argument(text)
  error('ftbridge_selftest:badArgument', 'ftbridge_selftest: %s', text);
end

function report = empty_report()
  report = repmat(new_result(family_table(), struct()), 0, 0);
end

function result = new_result(family, record)
  result = struct('Family', family(1).Family, 'SerialNumber', '', 'Description', '', ...
                  'Index', NaN, 'ListRecord', record, 'DriverVersion', '', ...
                  'Opened', false, 'Closed', false, 'Reads', 0, 'ValidReads', 0, ...
                  'StatusWord', NaN, 'LevelWord', NaN, 'ChecksumWord', NaN, ...
                  'RoundTripMs', [NaN NaN NaN], 'Transfer', [], 'Passed', false, ...
                  'Problems', {{}}, 'Console', '');
  if isfield(record, 'SerialNumber')
    result.SerialNumber = record.SerialNumber;
    result.Description = record.Description;
    result.Index = record.Index;
  end
end

% The family's device list. A list that cannot be read, or a list command that cannot run (its
% plug-in or the driver library it needs is missing), gives one failed element for the family.
function [records, failure] = read_list(family)
  records = [];
  failure = [];
  listCommand = family.List;
  ok = 0;
  list = [];
  try
    console = evalc('[ok, list] = listCommand();');
  catch err
    failure = new_result(family, struct());
    failure.Problems = {sprintf(['%s could not run: %s. "module could not be found": %s (or ' ...
      'the C++ runtime it needs) is not where Windows looks: install FTDI''s %s driver, or put ' ...
      'the 64-bit %s beside the plug-ins. "procedure could not be found": the %s found is ' ...
      'another or an older one than the plug-ins need: remove other copies from the PATH and ' ...
      'the toolbox folder, then install FTDI''s current one. Undefined function: addpath the ' ...
      'toolbox folder. See the user guide, Windows troubleshooting. If you have no %s bridge, ' ...
      'run ftbridge_selftest(''Family'', ''%s'').'], func2str(listCommand), err.message, ...
      family.Library, family.Driver, family.Library, family.Library, family.Name, ...
      other_family(family.Family))};
    return;
  end
  if ~isequal(ok, 1)
    failure = new_result(family, struct());
    failure.Console = console;
    failure.Problems = {sprintf(['The %s driver''s device list could not be read (%s). ' ...
      'Unplug and replug the bridges; if it stays so, reinstall FTDI''s %s driver.'], ...
      family.Driver, one_line(console), family.Driver)};
    return;
  end
  records = list;
end

function name = other_family(family)
  name = 'usb3';
  if strcmp(family, 'usb3')
    name = 'usb2';
  end
end

function text = attached_text(serials)
  if isempty(serials)
    text = 'none';
  else
    text = strjoin(cellfun(@(s) ['"' s '"'], serials, 'UniformOutput', false), ', ');
  end
end

% One bridge from open to close. Each step runs only when the one before it succeeded; the close
% runs whenever the open did.
function result = test_bridge(family, record, options)
  result = new_result(family, record);
  result.Problems = record_problems(family, record);
  if record.IsOpen
    result.Problems{end + 1} = sprintf(['The bridge is open already (by an object or a handle ' ...
      'in this session, or by another program), so it was not tested: the open would close ' ...
      'that handle. Close it (%s, or clear the object), or quit the other program, and run ' ...
      'the self-test again.'], func2str(family.Shut));
    result.Passed = false;
    return;
  end
  [result.Opened, handle, console, problem] = open_listed(family, record);
  result.Console = console;
  result.DriverVersion = driver_version(console);
  if ~isempty(problem)
    result.Problems{end + 1} = problem;
  end
  if result.Opened
    if all(sscanf(strrep(result.DriverVersion, '.', ' '), '%x') == 0)
      result.Problems{end + 1} = sprintf(['The %s driver reported no version (%s) for the ' ...
        'opened bridge: the driver may be damaged or a stand-in; reinstall FTDI''s %s driver.'], ...
        family.Driver, version_or_unknown(result.DriverVersion), family.Driver);
    end
    if isempty(problem)
      result = read_register0(family, handle, result, options.Reads);
      if ~isempty(options.Transfer)
        result = run_transfer(family, handle, record, result, options.Transfer);
      end
    end
    result = close_bridge(family, handle, result);
  end
  result.Passed = isempty(result.Problems);
end

function problems = record_problems(family, record)
  problems = {};
  % Flags: 4 = the bridge runs at USB 3 speed, 2 = at USB 2 speed.
  if strcmp(family.Family, 'usb3') && bitand(record.Flags, 4) == 0 && bitand(record.Flags, 2) ~= 0
    problems{end + 1} = sprintf(['The USB 3 bridge runs at USB 2 speed (Flags 0x%X): plug it ' ...
      'into a USB 3 port (blue, or marked SS) on the computer itself, with a USB 3 cable of at ' ...
      'most 2 m and no USB 2 hub between.'], record.Flags);
  end
end

% Opens the listed bridge by its index and serial number: the open command opens that board or
% none (a board at the index with another serial number is left alone; one that the list, read
% again after the open, does not show with that serial number is closed again).
function [opened, handle, console, problem] = open_listed(family, record)
  openIndex = family.OpenIndex;
  index = record.Index;
  serial = record.SerialNumber;
  ok = 0;
  handle = 0;
  name = '';
  problem = '';
  console = evalc('[ok, handle, name] = openIndex(index, serial);');
  opened = isequal(ok, 1);
  if opened
    return;
  end
  if ~isempty(strfind(console, 'nothing was opened')) || ~isempty(strfind(console, 'closed again'))
    problem = sprintf(['The bridge at index %d could not be confirmed as the one listed there ' ...
      '(serial number "%s"), so it was not kept open: bridges were plugged in or out during ' ...
      'the test, or the %s driver''s device list could not be read again. Run the self-test ' ...
      'again.'], index, serial, family.Driver);
  else
    problem = open_problem(family, console);
  end
end

function problem = open_problem(family, console)
  status = regexp(console, 'FT_(?:Create|Open) = (\d+)', 'tokens', 'once');
  hint = 'Unplug and replug the bridge, and check the guide''s hardware troubleshooting.';
  if strcmp(family.Family, 'usb2')
    % The USB 2 open prints no status: the usual causes, in the order they are met.
    hint = ['It may be in use by another program, or on Linux held by the ftdi_sio driver or ' ...
            'not permitted (guide: hardware troubleshooting): close that program, replug the ' ...
            'bridge and run the self-test again.'];
  end
  if ~isempty(status)
    switch str2double(status{1})
      case 2
        hint = 'The bridge was not found any more: it was unplugged, or it lost power. Replug it.';
      case 3
        hint = ['The bridge is in use by another program (or, for a USB 2 bridge on Linux, ' ...
                'held by the ftdi_sio driver, or without permission): close that program, see ' ...
                'the guide''s hardware troubleshooting, and run the self-test again.'];
      case 4
        hint = 'The driver could not talk to the bridge: check the cable and the port, then replug it.';
    end
  end
  problem = sprintf('The %s bridge could not be opened (%s). %s', family.Name, ...
                    one_line(console), hint);
end

function text = one_line(console)
  lines = strtrim(strsplit(strtrim(console), sprintf('\n')));
  text = regexprep(strjoin(lines(~cellfun(@isempty, lines)), ' / '), '\.$', '');
end

function version = driver_version(console)
  token = regexp(console, 'Driver version = ([0-9A-Fa-f.]+)', 'tokens', 'once');
  version = '';
  if ~isempty(token)
    version = token{1};
  end
end

function text = version_or_unknown(version)
  text = version;
  if isempty(text)
    text = 'none printed';
  end
end

% The run of register-0 reads, timed one by one; the commands' lines are kept for the report.
% It stops early after failures in a row, so a dead link costs seconds, not minutes.
function result = read_register0(family, handle, result, reads)
  run = [];
  console = evalc('run = timed_reads(family.Family, handle, reads);');
  result.Console = [result.Console, console];
  result.Reads = numel(run.ok);
  result.ValidReads = sum(run.ok);
  valid = find(run.ok, 1, 'last');
  if ~isempty(valid)
    result.StatusWord = run.value(valid);
    result.LevelWord = run.level(valid);
    result.ChecksumWord = run.checksum(valid);
  end
  result.RoundTripMs = 1000 * [min(run.seconds), median(run.seconds), max(run.seconds)];
  if result.ValidReads < result.Reads
    if strcmp(family.Family, 'usb3')
      cause = ['"CRC ERROR" lines: the device answered with a wrong check word (its firmware, ' ...
               'or a disturbed link); "Transfer ERROR" lines: the link itself failed: use ' ...
               'another USB 3 port and cable (guide: USB 3 ports and cables)'];
    else
      cause = ['no valid reply came: check that the device is powered and its firmware ' ...
               'answers read lines, and the guide''s latency timer and hardware troubleshooting'];
    end
    stopped = '';
    if result.Reads < reads
      stopped = sprintf(' (stopped after %d failures in a row)', kFailuresInARow());
    end
    result.Problems{end + 1} = sprintf('%d of %d register-0 reads failed%s: %s.', ...
      result.Reads - result.ValidReads, result.Reads, stopped, cause);
  end
end

function n = kFailuresInARow()
  n = 5;
end

function run = timed_reads(family, handle, reads)
  run = struct('ok', false(1, 0), 'value', [], 'level', [], 'checksum', [], 'seconds', []);
  failures = 0;
  for k = 1:reads
    level = NaN;
    checksum = NaN;
    started = tic;
    if strcmp(family, 'usb3')
      [ok, value, level, checksum] = supget(handle, 0);
    else
      [ok, value] = hipget(handle, 0);
    end
    run.seconds(end + 1) = toc(started);
    run.ok(end + 1) = isequal(ok, 1);
    run.value(end + 1) = value;
    run.level(end + 1) = level;
    run.checksum(end + 1) = checksum;
    failures = (failures + 1) * ~run.ok(end);
    if failures >= kFailuresInARow()
      break;
    end
  end
end

% One acquisition, timed; its rate against what the bridge can carry at best.
function result = run_transfer(family, handle, record, result, transfer)
  fifo = family.Fifo;
  setup = transfer(1);
  count = transfer(2);
  ceiling = ceiling_bytes_per_second(family, record);
  result.Transfer = struct('Setup', setup, 'Count', count, 'Ok', false, 'Seconds', NaN, ...
                           'BytesPerSecond', NaN, 'CeilingBytesPerSecond', ceiling, ...
                           'FractionOfCeiling', NaN);
  if count > family.MaxCount
    result.Problems{end + 1} = sprintf(['The acquisition of %d entries was not made: %s takes ' ...
      'at most %d entries.'], count, func2str(fifo), family.MaxCount);
    return;
  end
  ok = 0;
  seconds = NaN;
  console = evalc('[ok, seconds] = timed_fifo(fifo, handle, setup, count);');
  result.Console = [result.Console, console];
  result.Transfer.Ok = isequal(ok, 1);
  if ~result.Transfer.Ok
    result.Problems{end + 1} = sprintf(['The acquisition of %d entries failed (%s). %s'], ...
      count, one_line(console), transfer_hint(family));
    return;
  end
  result.Transfer.Seconds = seconds;
  result.Transfer.BytesPerSecond = 8 * count / seconds;
  result.Transfer.FractionOfCeiling = result.Transfer.BytesPerSecond / ceiling;
end

function [ok, seconds] = timed_fifo(fifo, handle, setup, count)
  started = tic;
  [ok, w0, w1, w2, w3] = fifo(handle, setup, count); %#ok<ASGLU>
  seconds = toc(started);
end

function hint = transfer_hint(family)
  if strcmp(family.Family, 'usb3')
    hint = ['"FIFO CRC ERROR": entries were lost or corrupted on the way: another port and ' ...
            'cable; a level that never comes: the device did not acquire (its set-up value).'];
  else
    hint = ['At the 230,400 baud the open sets, about 1,400 entries arrive within hipfifo''s ' ...
            'wait: try a smaller count; no entries at all: the device did not acquire.'];
  end
end

% The best a bridge carries: USB 3, by the chip (Type 601: FT601, 32-bit FIFO at 100 MHz; 600:
% FT600, 16-bit) and the link speed the list shows (at USB 2 speed about 40 MB/s); USB 2, the
% UART rate of the 230,400 baud the open sets (10 bits a byte).
function ceiling = ceiling_bytes_per_second(family, record)
  if strcmp(family.Family, 'usb2')
    ceiling = 230400 / 10;
    return;
  end
  ceiling = 400e6;
  if record.Type == 600
    ceiling = 200e6;
  end
  if bitand(record.Flags, 4) == 0
    ceiling = min(ceiling, 40e6);
  end
end

function result = close_bridge(family, handle, result)
  shut = family.Shut;
  ok = 0;
  console = evalc('ok = shut(handle);');
  result.Console = [result.Console, console];
  result.Closed = isequal(ok, 1);
  if ~result.Closed
    result.Problems{end + 1} = sprintf(['The bridge did not close (%s): unplug and replug it ' ...
      'before the next session.'], one_line(console));
  end
end

function report = print_report(report, options)
  for k = 1:numel(report)
    print_result(report(k), options);
  end
  if ~isempty(report)
    fprintf('\nftbridge_selftest: %d of %d passed.\n', sum([report.Passed]), numel(report));
  end
end

function print_result(r, options)
  names = struct('usb3', 'USB 3', 'usb2', 'USB 2');
  if isnan(r.Index)
    fprintf('\n%s: the driver could not be used\n', names.(r.Family));
  else
    fprintf('\n%s bridge %s, "%s"\n', names.(r.Family), r.SerialNumber, r.Description);
    fprintf('  list record     index %d, flags 0x%X%s, type %d, ID 0x%08X, location 0x%X\n', ...
            r.Index, r.ListRecord.Flags, speed_text(r.ListRecord.Flags), r.ListRecord.Type, ...
            r.ListRecord.ID, r.ListRecord.LocId);
    fprintf('  driver version  %s\n', version_or_unknown(r.DriverVersion));
    fprintf('  open by serial  %s\n', yes_no(r.Opened, 'opened', 'not opened'));
    if r.Reads > 0
      words = sprintf('status word 0x%04X', r.StatusWord);
      if strcmp(r.Family, 'usb3') && ~isnan(r.LevelWord)
        words = sprintf('%s, FIFO level %d, FIFO checksum 0x%04X', words, r.LevelWord, r.ChecksumWord);
      end
      fprintf('  register 0      %d of %d reads valid; %s\n', r.ValidReads, r.Reads, words);
      fprintf('  round trip      min %.3f ms, median %.3f ms, max %.3f ms\n', r.RoundTripMs);
    end
    if ~isempty(r.Transfer) && r.Transfer.Ok
      fprintf('  acquisition     %d entries in %.3f s: %s, %.1f%% of the bridge''s %s\n', ...
              r.Transfer.Count, r.Transfer.Seconds, rate_text(r.Transfer.BytesPerSecond), ...
              100 * r.Transfer.FractionOfCeiling, rate_text(r.Transfer.CeilingBytesPerSecond));
    elseif ~isempty(options.Transfer) && r.Opened
      fprintf('  acquisition     failed\n');
    end
    if r.Opened
      fprintf('  close           %s\n', yes_no(r.Closed, 'closed', 'failed'));
    end
  end
  fprintf('  %s\n', yes_no(r.Passed, 'PASSED', 'FAILED'));
  for p = 1:numel(r.Problems)
    fprintf('  - %s\n', r.Problems{p});
  end
end

function text = speed_text(flags)
  text = '';
  if bitand(flags, 4)
    text = ' (USB 3 speed)';
  elseif bitand(flags, 2)
    text = ' (USB 2 speed)';
  end
end

function text = yes_no(flag, yes, no)
  text = no;
  if flag
    text = yes;
  end
end

function text = rate_text(bytesPerSecond)
  if bytesPerSecond >= 1e6
    text = sprintf('%.1f MB/s', bytesPerSecond / 1e6);
  else
    text = sprintf('%.1f kB/s', bytesPerSecond / 1e3);
  end
end
