function result = acquisition_demo(varargin)
%ACQUISITION_DEMO  Demo acquisition on both bridge families, end to end, in MATLAB or Octave.
%   acquisition_demo()
%   acquisition_demo('OutputFolder', folder, 'UseBench', false)
%   acquisition_demo('RealDevice', true)
%   result = acquisition_demo(...)
%
%   Opens the USB 3 bridge, writes and reads back a register, arms a FIFO acquisition, fetches a
%   sample window with one block request, then does the same on the USB 2 bridge. Prints a short
%   summary and saves a plot of the captured channels of each family as a PNG file in the output
%   folder. Its helpers are in private/, beside it.
%
%   It runs on the simulated bench (the simbench plug-in on the path), which it sets up first.
%   Without the bench it would write to the device behind a real bridge (register 1, the
%   acquisition's set-up registers and start code, the bridge's bit mode), so then it only says
%   what it would write and stops, unless 'RealDevice' is true. To check real bridges without
%   writing anything, run ftbridge_selftest.
%
%   Options
%     'OutputFolder'  where the plots go (default: the current folder; made if missing)
%     'UseBench'      false leaves the simulated bench as it is (a replay of a recorded session,
%                     see doc/recording.md) instead of setting it up (default true)
%     'RealDevice'    true: without the bench, run on the bridges attached, writing to their
%                     devices (default false)
%
%   Output (optional): a struct with Ran (false when it only said what it would write) and, per
%   family, usb3 and usb2: Description, Value (register 1 read back), Entries ({w0, w1, w2, w3})
%   and Samples.
%
%   Run it from the repository with tools/demo.sh, or by hand with the plug-ins' folder and this
%   folder on the path.

  options = struct('OutputFolder', pwd, 'UseBench', true, 'RealDevice', false);
  for k = 1:2:numel(varargin)
    name = varargin{k};
    if ~ischar(name) || k == numel(varargin) || ~any(strcmpi(name, fieldnames(options)))
      error('demo:badArgument', ['acquisition_demo takes the options ''OutputFolder'', ' ...
                                 '''UseBench'' and ''RealDevice'', each with a value.']);
    end
    names = fieldnames(options);
    options.(names{strcmpi(name, names)}) = varargin{k + 1};
  end

  % The set-up value chooses the waveforms the simulated device acquires (see sim/device_model.h):
  % a period of 272 entries, amplitude 16384, a little noise. The block parameters choose a sine
  % trace of period 160 samples, amplitude 16384, with noise.
  plan = struct('Setup', 14426176, 'Entries', 2048, 'Register', 1, 'Data', 4660, ...
                'Block', [64, 0, 2047, 16399], 'BitMode', [255, 64]);
  result = struct('Ran', false, 'usb3', [], 'usb2', []);

  simulated = exist('simbench', 'file') == 3;
  if ~simulated && ~isequal(options.RealDevice, true)
    describe_writes(plan);
    return;
  end
  if simulated && options.UseBench
    simbench('reset');
    % A device that fills its FIFO over time, as a real acquisition would.
    simbench('set', 'fill_rate', 2e5);
  end
  bridgeKind = 'attached';
  if simulated
    bridgeKind = 'simulated';
  end
  if ~exist(options.OutputFolder, 'dir')
    mkdir(options.OutputFolder);
  end
  channelNames = {'word 0', 'word 1', 'word 2', 'word 3'};
  p = plan.Block;

  %% USB 3 bridge
  fprintf('\n==== USB 3 bridge ====\n');
  [ok, handle, description] = supopen('FTDI SuperSpeed-FIFO Bridge');
  check_ok(ok, 'supopen');
  fprintf('opened "%s" as handle 0x%s\n', description, dec2hex(handle));

  ok = supput(handle, plan.Register, plan.Data);
  check_ok(ok, 'supput');
  [ok, value] = supget(handle, plan.Register);
  check_ok(ok && value == plan.Data, 'register read-back');
  fprintf('register %d: wrote %d, read back %d\n', plan.Register, plan.Data, value);

  [ok, w0, w1, w2, w3] = supfifo(handle, plan.Setup, plan.Entries);
  check_ok(ok, 'supfifo');
  [ok, samples] = supblock(handle, p(1), p(2), p(3), p(4));
  check_ok(ok, 'supblock');
  summarize_rows(sprintf('supfifo: %d entries, set-up value %d', plan.Entries, plan.Setup), ...
                 {w0, w1, w2, w3}, channelNames);
  fprintf('supblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
  save_acquisition_plot(fullfile(options.OutputFolder, 'usb3_acquisition.png'), ...
                        sprintf('USB 3 bridge (%s)', bridgeKind), ...
                        {w0, w1, w2, w3}, channelNames, samples);
  check_ok(supshut(handle), 'supshut');
  result.usb3 = struct('Description', description, 'Value', value, ...
                       'Entries', {{w0, w1, w2, w3}}, 'Samples', samples);

  %% USB 2 bridge
  fprintf('\n==== USB 2 bridge ====\n');
  [ok, handle, description] = hipopen('Single RS232-HS', 0);
  check_ok(ok, 'hipopen');
  fprintf('opened "%s" as handle 0x%s\n', description, dec2hex(handle));
  % Leave UART mode for the bridge's fast FIFO mode before moving bulk data.
  check_ok(hippins(handle, plan.BitMode(1), plan.BitMode(2)), 'hippins');

  ok = hipput(handle, plan.Register, plan.Data);
  check_ok(ok, 'hipput');
  [ok, value] = hipget(handle, plan.Register);
  check_ok(ok && value == plan.Data, 'register read-back');
  fprintf('register %d: wrote %d, read back %d\n', plan.Register, plan.Data, value);

  [ok, w0, w1, w2, w3] = hipfifo(handle, plan.Setup, plan.Entries);
  check_ok(ok, 'hipfifo');
  [ok, samples] = hipblock(handle, p(1), p(2), p(3), p(4));
  check_ok(ok, 'hipblock');
  summarize_rows(sprintf('hipfifo: %d entries, set-up value %d', plan.Entries, plan.Setup), ...
                 {w0, w1, w2, w3}, channelNames);
  fprintf('hipblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
  save_acquisition_plot(fullfile(options.OutputFolder, 'usb2_acquisition.png'), ...
                        sprintf('USB 2 bridge (%s)', bridgeKind), ...
                        {w0, w1, w2, w3}, channelNames, samples);
  check_ok(hipshut(handle), 'hipshut');
  result.usb2 = struct('Description', description, 'Value', value, ...
                       'Entries', {{w0, w1, w2, w3}}, 'Samples', samples);
  result.Ran = true;
  fprintf('\ndemo finished\n');
  if nargout == 0
    clear result
  end
end

% What the demo would send to real bridges, without sending anything.
function describe_writes(plan)
  low = bitand(plan.Setup, 65535);
  high = bitshift(plan.Setup, -16);
  setup = sprintf(['the set-up registers 617 = %d, 618 = %d, 619 = %d and the start code ' ...
                   '616 = 39293'], low, high, plan.Entries);
  block = sprintf('a block request (parameter 0 = %d, samples %d to %d, parameter 3 = %d)', plan.Block);
  fprintf(['acquisition_demo: the simulated bench is not here (no simbench on the path), so the ' ...
           'demo would run on the bridges attached and WRITE to their devices:\n']);
  fprintf('  USB 3 bridge "FTDI SuperSpeed-FIFO Bridge" (supopen; a menu when none has that Description):\n');
  fprintf('    register %d = %d, read back\n', plan.Register, plan.Data);
  fprintf('    %s, then %d FIFO entries read (supfifo)\n', setup, plan.Entries);
  fprintf('    %s (supblock)\n', block);
  fprintf('  USB 2 bridge "Single RS232-HS" (hipopen; nothing opened when none has that Description):\n');
  fprintf('    the bridge''s bit mode: mask %d, mode %d (its fast FIFO mode; hippins)\n', plan.BitMode);
  fprintf('    register %d = %d, read back\n', plan.Register, plan.Data);
  fprintf('    %s, then %d FIFO entries read (hipfifo)\n', setup, plan.Entries);
  fprintf('    %s (hipblock)\n', block);
  fprintf(['Nothing was sent. To run it on these bridges: acquisition_demo(''RealDevice'', true). ' ...
           'To check them without writing: ftbridge_selftest\n']);
end
