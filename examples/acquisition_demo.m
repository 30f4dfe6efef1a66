% Demo acquisition against the simulated bench: both bridge families, end to end.
%
% Opens the simulated USB 3 bridge, writes and reads back a register, arms a FIFO acquisition,
% fetches a sample window with one block request, then does the same on the USB 2 bridge. Prints
% a short summary and saves a plot of the captured channels of each family as a PNG file in the
% folder given by the variable demo_output_folder (default: the current folder).
%
% Run from the repository with tools/demo.sh, or by hand in Octave with build/mex on the path.

if ~exist('demo_output_folder', 'var')
  demo_output_folder = pwd;
end
if ~exist(demo_output_folder, 'dir')
  mkdir(demo_output_folder);
end

simbench('reset');
% A device that fills its FIFO over time, as a real acquisition would.
simbench('set', 'fill_rate', 2e5);

% The set-up value chooses the waveforms the simulated device acquires (see sim/device_model.h):
% a period of 272 entries, amplitude 16384, a little noise. The block parameters choose a sine
% trace of period 160 samples, amplitude 16384, with noise.
setupValue = 14426176;
blockParameter0 = 64;
blockParameter3 = 16399;
entryCount = 2048;
channelNames = {'word 0', 'word 1', 'word 2', 'word 3'};

function check(ok, what)
  if ~ok
    error('demo:failed', '%s failed (ok = 0); see the console lines above', what);
  end
end

function summarize(title, rows, names)
  printf('%s\n', title);
  for k = 1:numel(rows)
    row = rows{k};
    printf('  %-7s  %5d values  min %5d  max %5d  mean %8.1f\n', names{k}, numel(row), ...
           min(row), max(row), mean(row));
  end
end

function save_plot(file, heading, rows, names, samples)
  % Headless: gnuplot draws into a PNG without a display.
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  figureHandle = figure('visible', 'off', 'position', [0 0 900 900]);
  panels = numel(rows) + 1;
  for k = 1:numel(rows)
    subplot(panels, 1, k);
    plot(0:numel(rows{k}) - 1, rows{k});
    xlim([0 numel(rows{k}) - 1]);
    ylabel(names{k});
    if k == 1
      title(heading);
    end
  end
  subplot(panels, 1, panels);
  plot(0:numel(samples) - 1, samples, 'r');
  xlim([0 numel(samples) - 1]);
  ylabel('block window');
  xlabel('entry / sample index');
  print(figureHandle, file, '-dpngcairo', '-r100');
  close(figureHandle);
  printf('  plot saved to %s\n', file);
end

%% USB 3 bridge
printf('\n==== USB 3 bridge ====\n');
[ok, handle, description] = supopen('FTDI SuperSpeed-FIFO Bridge');
check(ok, 'supopen');
printf('opened "%s" as handle 0x%s\n', description, dec2hex(uint64(handle)));

ok = supput(handle, 1, 4660);
check(ok, 'supput');
[ok, value] = supget(handle, 1);
check(ok && value == 4660, 'register read-back');
printf('register 1: wrote 4660, read back %d\n', value);

[ok, w0, w1, w2, w3] = supfifo(handle, setupValue, entryCount);
check(ok, 'supfifo');
[ok, samples] = supblock(handle, blockParameter0, 0, 2047, blockParameter3);
check(ok, 'supblock');
summarize(sprintf('supfifo: %d entries, set-up value %d', entryCount, setupValue), ...
          {w0, w1, w2, w3}, channelNames);
printf('supblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
save_plot(fullfile(demo_output_folder, 'usb3_acquisition.png'), 'USB 3 bridge (simulated)', ...
          {w0, w1, w2, w3}, channelNames, samples);
check(supshut(handle), 'supshut');

%% USB 2 bridge
printf('\n==== USB 2 bridge ====\n');
[ok, handle, description] = hipopen('Single RS232-HS', 0);
check(ok, 'hipopen');
printf('opened "%s" as handle 0x%s\n', description, dec2hex(uint64(handle)));
% Leave UART mode for the bridge's fast FIFO mode before moving bulk data.
check(hippins(handle, 255, 64), 'hippins');

ok = hipput(handle, 1, 4660);
check(ok, 'hipput');
[ok, value] = hipget(handle, 1);
check(ok && value == 4660, 'register read-back');
printf('register 1: wrote 4660, read back %d\n', value);

[ok, w0, w1, w2, w3] = hipfifo(handle, setupValue, entryCount);
check(ok, 'hipfifo');
[ok, samples] = hipblock(handle, blockParameter0, 0, 2047, blockParameter3);
check(ok, 'hipblock');
summarize(sprintf('hipfifo: %d entries, set-up value %d', entryCount, setupValue), ...
          {w0, w1, w2, w3}, channelNames);
printf('hipblock: %d samples, min %d, max %d\n', numel(samples), min(samples), max(samples));
save_plot(fullfile(demo_output_folder, 'usb2_acquisition.png'), 'USB 2 bridge (simulated)', ...
          {w0, w1, w2, w3}, channelNames, samples);
check(hipshut(handle), 'hipshut');
printf('\ndemo finished\n');
