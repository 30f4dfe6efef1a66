function save_acquisition_plot(file, heading, rows, names, samples)
% The four FIFO rows and the block window, one panel each, saved as a PNG without showing a
% window. Octave draws headless through gnuplot (cairo for the PNG); MATLAB draws an invisible
% figure itself.
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isOctave
    warning('off', 'Octave:gnuplot-graphics');
    % The PNG comes from gnuplot's cairo terminal; Ghostscript, which print misses, is not used.
    warning('off', 'print:nogs');
    graphics_toolkit('gnuplot');
    device = '-dpngcairo';
  else
    device = '-dpng';
  end
  figureHandle = figure('Visible', 'off', 'Position', [0 0 900 900]);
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
  print(figureHandle, file, device, '-r100');
  close(figureHandle);
  fprintf('  plot saved to %s\n', file);
end
