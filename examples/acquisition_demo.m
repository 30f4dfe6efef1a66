% Demo acquisition: both bridge families, end to end, in MATLAB or Octave.
%
% Opens the USB 3 bridge, writes and reads back a register, arms a FIFO acquisition, fetches a
% sample window with one block request, then does the same on the USB 2 bridge. Prints a short
% summary and saves a plot of the captured channels of each family as a PNG file in the folder
% given by the variable demo_output_folder (default: the current folder). Its helpers are in
% private/, beside it.
%
% With the simulated bench (the simbench plug-in on the path) the demo first sets the bench up;
% without it, it talks to the bridges that are attached. Run it from the repository with
% tools/demo.sh, or by hand with the plug-ins' folder and this folder on the path.
% Set demo_use_bench = false first to leave the simulated bench as it is (a replay of a recorded
% session, see doc/recording.md) instead of setting it up.

if ~exist('demo_use_bench', 'var')
  demo_use_bench = true;
end
if ~exist('demo_output_folder', 'var')
  demo_output_folder = pwd;
end
if ~exist(demo_output_folder, 'dir')
  mkdir(demo_output_folder);
end

simulated = exist('simbench', 'file') == 3;
if simulated && demo_use_bench
  simbench('reset');
  % A device that fills its FIFO over time, as a real acquisition would.
  simbench('set', 'fill_rate', 2e5);
end
if simulated
  bridgeKind = 'simulated';
else
  bridgeKind = 'attached';
end

% The set-up value chooses the waveforms the simulated device acquires (see sim/device_model.h):
% a period of 272 entries, amplitude 16384, a little noise. The block parameters choose a sine
% trace of period 160 samples, amplitude 16384, with noise.
setupValue = 14426176;
blockParameter0 = 64;
blockParameter3 = 16399;
entryCount = 2048;
channelNames = {'word 0', 'word 1', 'word 2', 'word 3'};

%% USB 3 bridge
fprintf('\n==== USB 3 bridge ====\n');
[ok, handle, description] = supopen('FTDI SuperSpeed-FIFO Bridge');
check_ok(ok, 'supopen');
fprintf('opened "%s" as handle 0x%s\n', description, dec2hex(handle));

ok = supput(handle, 1, 4660);
check_ok(ok, 'supput');
[ok, value] = supget(handle, 1);
check_ok(ok && value == 4660, 'register read-back');
fprintf('register 1: wrote 4660, read back %d\n', value);

[ok, w0, w1, w2, w3] = supfifo(handle, setupValue, entryCount);
check_ok(ok, 'supfifo');
[ok, samples] = supblock(handle, blockParameter0, 0, 2047, blockParameter3);
check_ok(ok, 'supblock');
summarize_rows(sprintf('supfifo: %d entries, set-up value %d', entryCount, setupValue), ...
               {w0, w1, w2, w3}, channelNames);
fprintf('supblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
save_acquisition_plot(fullfile(demo_output_folder, 'usb3_acquisition.png'), ...
                      sprintf('USB 3 bridge (%s)', bridgeKind), ...
                      {w0, w1, w2, w3}, channelNames, samples);
check_ok(supshut(handle), 'supshut');

%% USB 2 bridge
fprintf('\n==== USB 2 bridge ====\n');
[ok, handle, description] = hipopen('Single RS232-HS', 0);
check_ok(ok, 'hipopen');
fprintf('opened "%s" as handle 0x%s\n', description, dec2hex(handle));
% Leave UART mode for the bridge's fast FIFO mode before moving bulk data.
check_ok(hippins(handle, 255, 64), 'hippins');

ok = hipput(handle, 1, 4660);
check_ok(ok, 'hipput');
[ok, value] = hipget(handle, 1);
check_ok(ok && value == 4660, 'register read-back');
fprintf('register 1: wrote 4660, read back %d\n', value);

[ok, w0, w1, w2, w3] = hipfifo(handle, setupValue, entryCount);
check_ok(ok, 'hipfifo');
[ok, samples] = hipblock(handle, blockParameter0, 0, 2047, blockParameter3);
check_ok(ok, 'hipblock');
summarize_rows(sprintf('hipfifo: %d entries, set-up value %d', entryCount, setupValue), ...
               {w0, w1, w2, w3}, channelNames);
fprintf('hipblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
save_acquisition_plot(fullfile(demo_output_folder, 'usb2_acquisition.png'), ...
                      sprintf('USB 2 bridge (%s)', bridgeKind), ...
                      {w0, w1, w2, w3}, channelNames, samples);
check_ok(hipshut(handle), 'hipshut');
fprintf('\ndemo finished\n');
