function bench_usb3_stream(folder)
  % supstream against the simulated bench, in this one process: streams to a file in FOLDER and
  % to memory while this script drains the ring, each interleaved with its baseline after a
  % warm-up, as ratios:
  %   at fill_rate 5e7 entries/s (the bridge's 400 MB/s), 6.25e7 entries (5e8 bytes) a run:
  %     entries received / entries asked (goal 1.0), rate / fill_rate (goal >= 0.99),
  %     CPU seconds per GB (the whole process: the simulated device's copies included),
  %     resident memory above idle (goal <= 64 MB), for two counts to show it does not grow;
  %   at fill_rate Inf (as fast as the bench makes entries): the stream's write throughput (from
  %     the start to the stop that has closed the file) / a plain sequential write of the same
  %     bytes to the same folder, by Octave's fwrite and by dd (goal >= 0.9).
  % Medians of the runs.
  if nargin < 1
    folder = tempdir;
  end
  simbench('reset');
  ok = 0; h = 0;
  evalc('[ok, h, name] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  assert(ok == 1, 'supopen failed on the bench');
  setup = 3932160;
  reps = 3;
  printf('\nsupstream on the simulated bench, %d runs each after a warm-up, medians; files in %s\n', ...
         reps, folder);

  % To a file at the bridge's rate, two counts.
  simbench('set', 'fill_rate', 5e7);
  simbench('set', 'pipe_timeout_ms', 1000);
  for count = [1.25e7, 6.25e7]
    results = zeros(reps, 4);
    for r = 0:reps
      [received, rate, cpu, rss] = stream_to_file(h, setup, count, folder);
      if r > 0
        results(r, :) = [received / count, rate / 5e7, cpu / (8 * count / 1e9), rss / 1e6];
      end
    end
    m = median(results, 1);
    printf(['file,   fill_rate 5e7, %5.3g entries (%4.0f MB): received/asked %.4f (goal 1.0), ' ...
            'rate/fill_rate %.4f (goal >= 0.99), CPU %.3f s/GB, RSS above idle %.1f MB (goal <= 64)\n'], ...
           count, 8 * count / 1e6, m);
  end

  % To memory at the bridge's rate while this script drains the ring.
  for seconds = [0.25, 1.25]
    results = zeros(reps, 5);
    for r = 0:reps
      [received, made, rate, cpu, rss, lost] = stream_to_memory(h, setup, seconds);
      if r > 0
        results(r, :) = [received / made, rate / 5e7, cpu / (8 * made / 1e9), rss / 1e6, lost];
      end
    end
    m = median(results, 1);
    printf(['memory, fill_rate 5e7, %4.2f s drained: received/arrived %.4f (goal 1.0), ' ...
            'rate/fill_rate %.4f (goal >= 0.99), CPU %.3f s/GB, RSS above idle %.1f MB (goal <= 64), lost %d\n'], ...
           seconds, m);
  end

  % Write throughput against a plain sequential write of the same bytes, interleaved.
  simbench('set', 'fill_rate', Inf);
  count = 6.25e7;
  chunk = uint16(mod(0:4 * 131072 * 4 - 1, 65536));   % 4 MiB
  times = zeros(reps, 3);
  for r = 0:reps
    plain = plain_write(folder, chunk, 8 * count);
    dd = dd_write(folder, 8 * count);
    [received, ~, ~, ~, wall] = stream_to_file(h, setup, count, folder);
    assert(received == count, 'the stream at fill_rate Inf lost entries');
    if r > 0
      times(r, :) = [plain, dd, wall];
    end
  end
  m = median(times, 1);
  printf(['file,   fill_rate Inf, %5.3g entries: stream %.0f MB/s; plain sequential write of the same bytes ' ...
          'in 4 MiB pieces: Octave fwrite %.0f MB/s (ratio %.3f), dd %.0f MB/s (ratio %.3f) (goal >= 0.9)\n'], ...
         count, 8 * count / m(3) / 1e6, 8 * count / m(1) / 1e6, m(1) / m(3), 8 * count / m(2) / 1e6, ...
         m(2) / m(3));
  evalc('supshut(h);');
end

function [received, rate, cpu, rss, wall] = stream_to_file(h, setup, count, folder)
  % wall: from the start to the return of the stop, which has closed the file.
  file = [tempname(folder) '.u16'];
  idle = resident_bytes();
  cpu0 = cputime();
  wall = tic;
  [ok, id] = supstream('start', h, setup, count, file);
  assert(ok == 1, 'supstream did not start');
  peak = idle;
  s = supstream('status', id);
  while s.running
    pause(0.02);
    peak = max(peak, resident_bytes());
    s = supstream('status', id);
  end
  s = supstream('stop', id);
  wall = toc(wall);
  cpu = cputime() - cpu0;
  received = s.entries;
  rate = s.rate;
  rss = peak - idle;
  delete(file);
  delete([file '.json']);
end

function [received, made, rate, cpu, rss, lost] = stream_to_memory(h, setup, seconds)
  idle = resident_bytes();
  cpu0 = cputime();
  [ok, id] = supstream('start', h, setup, Inf, '');
  assert(ok == 1, 'supstream did not start');
  peak = idle;
  received = 0;
  started = tic;
  while toc(started) < seconds
    [ok, w0, w1, w2, w3] = supstream('read', id, 1e6);
    received = received + numel(w0);
    peak = max(peak, resident_bytes());
    if isempty(w0)
      pause(0.002);
    end
  end
  s = supstream('stop', id);
  [ok, w0, w1, w2, w3] = supstream('read', id, Inf);   % what was still in the ring
  received = received + numel(w0);
  cpu = cputime() - cpu0;
  made = s.entries;
  rate = s.rate;
  lost = s.lost;
  rss = peak - idle;
end

function seconds = plain_write(folder, chunk, bytes)
  file = [tempname(folder) '.u16'];
  started = tic;
  fid = fopen(file, 'w');
  for k = 1:ceil(bytes / (2 * numel(chunk)))
    fwrite(fid, chunk, 'uint16');
  end
  fclose(fid);
  seconds = toc(started);
  delete(file);
end

function seconds = dd_write(folder, bytes)
  % The system's own plain write (its start, a few ms, included).
  file = [tempname(folder) '.u16'];
  started = tic;
  [status, out] = system(sprintf('dd if=/dev/zero of=''%s'' bs=4194304 count=%d 2>&1', file, ...
                                 ceil(bytes / 4194304)));
  seconds = toc(started);
  assert(status == 0, out);
  delete(file);
end

function bytes = resident_bytes()
  text = fileread('/proc/self/status');
  kb = sscanf(regexp(text, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1}, '%d');
  bytes = kb * 1024;
end
