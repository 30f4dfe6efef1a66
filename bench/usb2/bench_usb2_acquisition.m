function bench_usb2_acquisition(repetitions)
  % Times hipfifo and hipblock against the simulated bench with no transfer delay (byte_rate and
  % fill_rate Inf) and compares them with usb2acq_baseline, measured in the same run: a plain copy
  % of the same bytes into the same rows, and the sleep call the commands wait with. Each figure
  % is the median of REPETITIONS calls.
  %
  % The commands' sleeps are fixed and dominate: hipfifo sleeps 1 ms before its first queue poll,
  % hipblock 2 ms before the request and after each accepted line (14 ms) and 1 ms before its
  % first poll. They are reported apart from the per-byte cost, which is taken between the
  % smallest call (all the sleeps, almost no bytes) and the largest. The per-byte cost includes
  % the bench's own work (its receive queue and transcript), not only the command's.
  if nargin < 1
    repetitions = 40;
  end
  simbench('reset');
  evalc('[ok, h, description] = hipopen(''Single RS232-HS'', 0);');
  if ok != 1
    error('bench_usb2_acquisition:open', 'hipopen did not open the bench''s USB 2 bridge');
  end
  simbench('set', 'fill_rate', Inf);
  simbench('set', 'byte_rate', Inf);

  printf('USB 2 acquisition against a zero-latency bench, median of %d calls\n\n', repetitions);
  printf('%-9s %8s %9s %12s %12s %9s\n', 'command', 'count', 'bytes', 'command ms', 'copy ms', 'ratio');

  % hipfifo from 1 entry: a count of 0 sends no entries but sets the bench's device model
  % free-running until its FIFO is full, and the work of filling it would be timed as the
  % command's.
  fifoCounts = [1 1024 8191];
  fifo = zeros(size(fifoCounts));
  fifoCopy = zeros(size(fifoCounts));
  for i = 1:numel(fifoCounts)
    n = fifoCounts(i);
    bytes = uint8(randi([0 255], 1, 8 * n));
    fifo(i) = median_time(@() fifo_call(h, n), repetitions);
    fifoCopy(i) = median_time(@() copy_call(0, bytes), repetitions);
    row('hipfifo', n, 8 * n, fifo(i), fifoCopy(i));
  end

  % hipblock: the empty window has the line sleeps but no poll.
  blockCounts = [0 1 4096 65536];
  block = zeros(size(blockCounts));
  blockCopy = zeros(size(blockCounts));
  for i = 1:numel(blockCounts)
    n = blockCounts(i);
    bytes = uint8(randi([0 255], 1, 2 * n));
    block(i) = median_time(@() block_call(h, n, 1), repetitions);
    blockCopy(i) = median_time(@() copy_call(1, bytes), repetitions);
    row('hipblock', n, 2 * n, block(i), blockCopy(i));
  end

  % Every request line rejected: the sleeps after the six failed lines are skipped.
  simbench('fault', 'usb2', 'FT_Write', 1, 4, 'always');
  rejected = median_time(@() block_call(h, 256, 0), repetitions);
  simbench('clear_faults');

  sleep1 = median_time(@() usb2acq_baseline(2, 1), repetitions);
  sleep2 = median_time(@() usb2acq_baseline(2, 2), repetitions);

  printf('\nFixed waits (the sleep call measured alone: 1 ms takes %.3f ms, 2 ms take %.3f ms)\n', ...
         1e3 * sleep1, 1e3 * sleep2);
  printf('  hipfifo,  1 entry:                %8.3f ms = %6.3f ms poll sleep + %6.3f ms rest\n', ...
         1e3 * fifo(1), 1e3 * sleep1, 1e3 * (fifo(1) - sleep1));
  printf('  hipblock, empty window:           %8.3f ms = %6.3f ms line sleeps + %6.3f ms rest\n', ...
         1e3 * block(1), 7e3 * sleep2, 1e3 * (block(1) - 7 * sleep2));
  printf('  hipblock, 1 sample:               %8.3f ms = %6.3f ms sleeps + %6.3f ms rest\n', ...
         1e3 * block(2), 1e3 * (7 * sleep2 + sleep1), 1e3 * (block(2) - 7 * sleep2 - sleep1));
  printf('  hipblock, every line rejected:    %8.3f ms (one 2 ms sleep: the others are skipped)\n', ...
         1e3 * rejected);

  printf('\nPer-byte cost beyond the fixed waits\n');
  per_byte('hipfifo', fifo, fifoCopy, 8 * fifoCounts, 1);
  per_byte('hipblock', block, blockCopy, 2 * blockCounts, 2);

  % Part of that is the device model making up the waveform, which a real device does for free.
  model = median_time(@() fifo_pattern(fifoCounts(end)), repetitions);
  blockModel = median_time(@() simbench('block_pattern', 1, 0, blockCounts(end), 171), repetitions);
  printf('  of which the bench''s device model producing the same data alone: hipfifo %.3f ms, hipblock %.3f ms\n', ...
         1e3 * model, 1e3 * blockModel);

  evalc('hipshut(h);');
end

function row(name, count, bytes, command, copy)
  printf('%-9s %8d %9d %12.4f %12.4f %9.1f\n', name, count, bytes, 1e3 * command, 1e3 * copy, ...
         command / copy);
end

function per_byte(name, command, copy, bytes, smallest)
  added = bytes(end) - bytes(smallest);
  commandNs = 1e9 * (command(end) - command(smallest)) / added;
  copyNs = 1e9 * (copy(end) - copy(smallest)) / added;
  printf('  %-8s %9d bytes: command %7.2f ns/byte, copy %7.3f ns/byte, ratio %7.1f\n', ...
         name, bytes(end), commandNs, copyNs, commandNs / max(copyNs, eps));
end

function t = median_time(call, repetitions)
  times = zeros(1, repetitions);
  for r = 1:repetitions
    simbench('clear_transcript');
    started = tic;
    call();
    times(r) = toc(started);
  end
  t = median(times);
end

function fifo_call(h, n)
  [ok, r1, r2, r3, r4] = hipfifo(h, 65539, n);
  if ok != 1
    error('bench_usb2_acquisition:failed', 'hipfifo failed for %d entries', n);
  end
end

function block_call(h, n, expectedOk)
  % The empty window starts at 16, since positions below 0 are refused.
  first = 16 * (n == 0);
  [ok, s] = hipblock(h, 1, first, first + n - 1, 171);
  if ok != expectedOk
    error('bench_usb2_acquisition:failed', 'hipblock gave ok %d for %d samples', ok, n);
  end
end

function fifo_pattern(n)
  [w0, w1, w2, w3] = simbench('pattern', 65539, 0, n);
end

function copy_call(kind, bytes)
  if kind == 0
    [ok, r1, r2, r3, r4] = usb2acq_baseline(0, bytes);
  else
    [ok, s] = usb2acq_baseline(1, bytes);
  end
end
