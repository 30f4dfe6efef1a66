function bench_usb3_acquisition()
  % Times supfifo and supflow for large counts against the simulated bench at zero latency
  % (fill_rate Inf) and prints each as a ratio to a plain copy of the same bytes into four rows
  % (usb3acq_copy_baseline), measured in the same run. Every figure is the median of repeated
  % calls. supfifo always makes at least one status read with its 3 ms settling wait, so the
  % fixed cost of a one-entry call is shown on its own, and the last columns compare what each
  % further byte costs (the one-entry time taken off both sides). Against the bench, most of
  % that per-byte time is the simulated device synthesising its waveforms, not the plug-ins.
  simbench('reset');
  ok = 0;
  h = 0;
  text = evalc('[ok, h, description] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  if ok != 1
    error('bench_usb3:open', 'supopen failed:\n%s', text);
  end
  simbench('set', 'fill_rate', Inf);
  setup = 3932160;
  counts = [1 512 4096 65535];
  reps = 21;

  copy = zeros(size(counts));
  fifo = zeros(size(counts));
  flow = zeros(size(counts));
  for i = 1:numel(counts)
    n = counts(i);
    copy(i) = median_time(@() baseline(n), reps);
    fifo(i) = median_time(@() acquire('supfifo', h, setup, n), reps);
    flow(i) = median_time(@() acquire('supflow', h, setup, n), reps);
  end
  evalc('supshut(h)');

  printf('\nsupfifo and supflow against a plain copy of the same bytes (median of %d calls, fill_rate Inf)\n', reps);
  printf('fixed cost of a one-entry call: copy %.3f ms, supfifo %.3f ms, supflow %.3f ms\n\n', ...
         1e3 * copy(1), 1e3 * fifo(1), 1e3 * flow(1));
  printf('%8s %9s %10s %12s %8s %12s %8s %14s %14s\n', 'entries', 'bytes', 'copy ms', ...
         'supfifo ms', 'ratio', 'supflow ms', 'ratio', 'fifo/copy +B', 'flow/copy +B');
  for i = 1:numel(counts)
    extra_copy = copy(i) - copy(1);
    printf('%8d %9d %10.3f %12.3f %8.1f %12.3f %8.1f', counts(i), 8 * counts(i), 1e3 * copy(i), ...
           1e3 * fifo(i), fifo(i) / copy(i), 1e3 * flow(i), flow(i) / copy(i));
    if i > 1 && extra_copy > 0
      printf(' %14.1f %14.1f\n', (fifo(i) - fifo(1)) / extra_copy, (flow(i) - flow(1)) / extra_copy);
    else
      printf(' %14s %14s\n', '-', '-');
    end
  end
end

function baseline(n)
  [w0, w1, w2, w3] = usb3acq_copy_baseline(n);
end

function acquire(command, h, setup, n)
  [ok, w0, w1, w2, w3] = feval(command, h, setup, n);
  if ok != 1
    error('bench_usb3:failed', '%s failed for %d entries', command, n);
  end
end

function t = median_time(fn, reps)
  times = zeros(1, reps);
  for r = 1:reps
    simbench('clear_transcript');
    started = tic;
    fn();
    times(r) = toc(started);
  end
  t = median(times);
end
