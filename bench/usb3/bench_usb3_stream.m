function bench_usb3_stream(folder)
  % supstream against the simulated bench, in this one process, the device sending the position
  % pattern (set-up bit 31), so that every entry kept is checked against its stream position:
  %   1. at fill_rate 5e7 entries/s (the bridge's 400 MB/s), to a file for two counts and to
  %      memory drained every 0.1 s for two durations: entries kept / entries asked or arrived,
  %      rate / fill_rate, CPU seconds per GB of the whole process and of the product alone (the
  %      stream's own threads, and for memory the host thread inside 'read', without what the
  %      simulated device spends inside their driver calls, which the bench counts itself),
  %      resident memory above idle, entries lost or wrong;
  %   2. at fill_rate Inf, the stream's write throughput (from 'start' to the 'stop' that closed
  %      the file) against a plain sequential write of the same bytes by Octave's fwrite and by
  %      dd, the three in a rotated order, the page cache flushed before each (as root, which
  %      every file stream gets);
  %   3. the highest rate at which a memory stream drained every 0.1 s and a file stream stay
  %      lossless, idle and with a busy loop on every core: one stream per run whose fill_rate
  %      steps up while it runs, as a multiple of the bridge's 400 MB/s (aim: 2).
  % Each measurement is run once as a warm-up and then three times (medians). Every figure
  % beyond its goal is flagged "<< beyond goal" and listed again at the end.
  if nargin < 1
    folder = tempdir;
  end
  simbench('reset');
  ok = 0; h = 0;
  evalc('[ok, h, name] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  assert(ok == 1, 'supopen failed on the bench');
  setup = 2^31;   % the position pattern
  reps = 3;
  flagged = {};
  printf('\nsupstream on the simulated bench (%d cores), %d runs each after a warm-up, medians; files in %s\n', ...
         nproc(), reps, folder);
  simbench('set', 'pipe_timeout_ms', 1000);

  % 1. At the bridge's rate.
  simbench('set', 'fill_rate', 5e7);
  for count = [1.25e7, 6.25e7]
    results = zeros(reps, 7);
    for r = 0:reps
      run = stream_to_file(h, setup, count, folder, []);
      if r > 0
        results(r, :) = [run.entries / count, run.rate / 5e7, run.cpu.process / run.gb, ...
                         run.cpu.product / run.gb, run.cpu.device / run.gb, run.rss / 1e6, run.wrong];
      end
    end
    m = median(results, 1);
    label = sprintf('file,   fill_rate 5e7, %5.3g entries (%4.0f MB)', count, 8 * count / 1e6);
    [text, flagged] = figures(label, m, {
      'kept/asked %.4f', 'goal 1', @(v) v == 1
      'rate/fill_rate %.4f', 'goal >= 0.99', @(v) v >= 0.99
      'CPU s/GB: process %.3f', '', []
      'product %.3f', 'goal <= 0.1', @(v) v <= 0.1
      'simulated device %.3f', '', []
      'RSS above idle %.1f MB', 'goal <= 64', @(v) v <= 64
      'data checks failed %d', 'goal 0', @(v) v == 0}, flagged);
    printf('%s\n', text);
  end
  for seconds = [0.25, 1.25]
    results = zeros(reps, 8);
    for r = 0:reps
      run = stream_to_memory(h, setup, seconds, 0, []);
      if r > 0
        results(r, :) = [run.kept / run.entries, run.rate / 5e7, run.cpu.process / run.gb, ...
                         run.cpu.product / run.gb, run.cpu.device / run.gb, run.rss / 1e6, ...
                         run.lost, run.wrong];
      end
    end
    m = median(results, 1);
    label = sprintf('memory, fill_rate 5e7, %4.2f s drained every 0.1 s', seconds);
    [text, flagged] = figures(label, m, {
      'kept/arrived %.4f', 'goal 1', @(v) v == 1
      'rate/fill_rate %.4f', 'goal >= 0.99', @(v) v >= 0.99
      'CPU s/GB: process %.3f', '', []
      'product %.3f', 'goal <= 0.1', @(v) v <= 0.1
      'simulated device %.3f', '', []
      'RSS above idle (the ring and the rows read included) %.1f MB', '', []
      'lost %d', 'goal 0', @(v) v == 0
      'blocks off their stream positions %d', 'goal 0', @(v) v == 0}, flagged);
    printf('%s\n', text);
  end

  % 2. Write throughput at fill_rate Inf against plain writes, in a rotated order.
  [flushed, how] = flush_page_cache();
  printf('write throughput at fill_rate Inf: %s\n', how);
  simbench('set', 'fill_rate', Inf);
  count = 6.25e7;
  chunk = uint16(mod(0:4 * 131072 * 4 - 1, 65536));   % 4 MiB
  times = zeros(reps, 3);
  for r = 0:reps
    for subject = circshift(1:3, [0, r])
      switch subject
        case 1
          flush_page_cache();
          t = plain_write(folder, chunk, 8 * count);
        case 2
          flush_page_cache();
          t = dd_write(folder, 8 * count);
        case 3
          run = stream_to_file(h, setup, count, folder, []);   % flushes the cache itself
          assert(run.entries == count && run.wrong == 0, 'the stream at fill_rate Inf lost entries');
          t = run.wall;
      end
      if r > 0
        times(r, subject) = t;
      end
    end
  end
  m = median(times, 1);
  label = sprintf(['file,   fill_rate Inf, %5.3g entries: stream %.0f MB/s; the same bytes in 4 MiB ' ...
                   'pieces by Octave fwrite %.0f MB/s, dd %.0f MB/s (order rotated, page cache %s)'], ...
                  count, 8 * count / m(3) / 1e6, 8 * count / m(1) / 1e6, 8 * count / m(2) / 1e6, ...
                  ifelse_text(flushed, 'flushed', 'not flushed'));
  [text, flagged] = figures(label, [m(1) / m(3), m(2) / m(3)], {
    'stream/fwrite %.3f', 'goal >= 0.9', @(v) v >= 0.9
    'stream/dd %.3f', 'goal >= 0.9', @(v) v >= 0.9}, flagged);
  printf('%s\n', text);

  % 3. The highest lossless rate, idle and with every core busy.
  steps = 5e7 * [1 1.5 2 2.5 3 4 5 6 8];
  printf(['highest lossless rate: one stream a run, fill_rate stepping up every %.1f s through ' ...
          '%s x 400 MB/s; a memory stream (ring of 50e6 entries) drained every 0.1 s\n'], ...
         kStepSeconds, mat2str(steps / 5e7));
  busy = [];
  unwind_protect
    for condition = {'idle', 'busy'}
      if strcmp(condition{1}, 'busy')
        busy = start_busy_loops(nproc());
      end
      for mode = {'memory', 'file'}
        highest = zeros(1, reps);
        ends = cell(1, reps);
        for r = 0:reps
          if strcmp(mode{1}, 'memory')
            run = stream_to_memory(h, setup, kStepSeconds * numel(steps), 50e6, steps);
          else
            run = stream_to_file(h, setup, Inf, folder, steps);
          end
          if r > 0
            highest(r) = run.highest / 5e7;
            ends{r} = run.why;
          end
        end
        label = sprintf('%-6s %-4s: runs %s (what ended them: %s)', mode{1}, condition{1}, ...
                        mat2str(highest, 3), strjoin(ends, ', '));
        [text, flagged] = figures(label, median(highest), {
          'highest lossless rate / 400 MB/s %.2f', 'aim >= 2', @(v) v >= 2}, flagged);
        printf('%s\n', text);
      end
    end
  unwind_protect_cleanup
    stop_busy_loops(busy);
    simbench('set', 'fill_rate', 5e7);
  end_unwind_protect

  evalc('supshut(h);');
  if isempty(flagged)
    printf('every figure within its goal\n');
  else
    printf('%d figure(s) beyond their goals:\n', numel(flagged));
    printf('  %s\n', flagged{:});
  end
end

function s = kStepSeconds()
  % How long the ramps hold each rate.
  s = 1;
end

function [text, flagged] = figures(label, values, spec, flagged)
  % One line: the label, then each value with its format and goal (spec: one row per value),
  % flagged when beyond it.
  parts = {};
  for k = 1:size(spec, 1)
    part = sprintf(spec{k, 1}, values(k));
    if ! isempty(spec{k, 2})
      part = sprintf('%s (%s)', part, spec{k, 2});
      if ! spec{k, 3}(values(k))
        part = [part ' << beyond goal'];
        flagged{end + 1} = sprintf('%s: %s', label, part);
      end
    end
    parts{end + 1} = part;
  end
  text = sprintf('%s: %s', label, strjoin(parts, ', '));
end

function t = ifelse_text(condition, yes, no)
  if condition
    t = yes;
  else
    t = no;
  end
end

function run = stream_to_file(h, setup, count, folder, steps)
  % One stream to a new file. With steps (entries/s), the fill rate steps up through them while
  % the stream runs (ramp_advance), and run.highest is the last step the stream outlived
  % (run.why: what ended it, 'none' when it outlived them all); with [], the rate stays as it is
  % and the stream runs to its count. wall: from the start to the return of the stop, which has
  % closed the file.
  file = [tempname(folder) '.u16'];
  % Each file stream starts with nothing of an earlier run's left to write back (as root).
  flush_page_cache();
  idle = resident_bytes();
  ramp = ramp_start(steps);
  mark = cpu_mark();
  wall = tic;
  [ok, id] = supstream('start', h, setup, count, file);
  assert(ok == 1, 'supstream did not start');
  peak = idle;
  s = supstream('status', id);
  while s.running && ! ramp.done
    pause(0.02);
    peak = max(peak, resident_bytes());
    s = supstream('status', id);
    ramp = ramp_advance(ramp, s.running);
  end
  run.highest = ramp.highest;
  run.why = ifelse_text(s.running, 'none', s.ended);
  s = supstream('stop', id);
  run.wall = toc(wall);
  run.cpu = cpu_since(mark);
  run.entries = s.entries;
  run.rate = s.rate;
  run.gb = 8 * s.entries / 1e9;
  run.rss = peak - idle;
  run.wrong = file_wrong(file, s.entries);
  delete(file);
  delete([file '.json']);
end

function ramp = ramp_start(steps)
  % The rate steps of a run (none: [], and the run is never done by them), the first one set.
  ramp = struct('steps', steps, 'step', 1, 'since', tic, 'highest', 0, 'done', false);
  if ! isempty(steps)
    simbench('set', 'fill_rate', steps(1));
  end
end

function ramp = ramp_advance(ramp, lossless)
  % Once a step has lasted kStepSeconds it counts if the stream is still lossless, and the next
  % step begins; the ramp is done when the stream failed or the last step counted.
  if isempty(ramp.steps) || ramp.done || toc(ramp.since) < kStepSeconds()
    return;
  end
  if ! lossless
    ramp.done = true;
    return;
  end
  ramp.highest = ramp.steps(ramp.step);
  if ramp.step == numel(ramp.steps)
    ramp.done = true;
    return;
  end
  ramp.step = ramp.step + 1;
  simbench('set', 'fill_rate', ramp.steps(ramp.step));
  ramp.since = tic;
end

function wrong = file_wrong(file, entries)
  % Entries of the file not at their stream position: its size against the count, the last
  % entry, and 64 blocks of 65,536 entries spread over it, checked in full.
  info = dir(file);
  wrong = abs(info.bytes / 8 - entries);
  if entries == 0
    return;
  end
  fid = fopen(file, 'r');
  block = 65536;
  starts = unique(round(linspace(0, max(entries - block, 0), 64)));
  for first = [starts, entries - 1]
    n = min(block, entries - first);
    fseek(fid, 8 * first, 'bof');
    w = fread(fid, [4, n], 'uint16=>uint16');
    if columns(w) != n || ! isempty(check_stream_positions(first, w(1, :), w(2, :), w(3, :), w(4, :)))
      wrong = wrong + 1;
    end
  end
  fclose(fid);
end

function run = stream_to_memory(h, setup, seconds, ringEntries, steps)
  % One stream to memory for SECONDS, drained every 0.1 s with 'read' of everything there; each
  % block is checked against the stream positions it should hold. With steps, as for a file.
  idle = resident_bytes();
  ramp = ramp_start(steps);
  mark = cpu_mark();
  if ringEntries > 0
    [ok, id] = supstream('start', h, setup, Inf, '', ringEntries);
  else
    [ok, id] = supstream('start', h, setup, Inf, '');
  end
  assert(ok == 1, 'supstream did not start');
  peak = idle;
  run.kept = 0;
  run.wrong = 0;
  readSeconds = 0;
  started = tic;
  next = 0.1;
  while toc(started) < seconds && ! ramp.done
    pause(max(next - toc(started), 0));
    next = next + 0.1;
    before = thread_seconds();
    [ok, w0, w1, w2, w3] = supstream('read', id, Inf);
    readSeconds = readSeconds + thread_seconds() - before;
    [run.kept, run.wrong] = check_block(run.kept, run.wrong, w0, w1, w2, w3);
    peak = max(peak, resident_bytes());
    clear w0 w1 w2 w3;
    s = supstream('status', id);
    ramp = ramp_advance(ramp, s.running && s.lost == 0 && run.wrong == 0);
  end
  run.highest = ramp.highest;
  s = supstream('status', id);
  run.why = 'none';
  if ! s.running
    run.why = s.ended;
  elseif s.lost > 0
    run.why = 'lost';
  elseif run.wrong > 0
    run.why = 'gap';
  end
  s = supstream('stop', id);
  before = thread_seconds();
  [ok, w0, w1, w2, w3] = supstream('read', id, Inf);   % what was still in the ring
  readSeconds = readSeconds + thread_seconds() - before;
  [run.kept, run.wrong] = check_block(run.kept, run.wrong, w0, w1, w2, w3);
  run.cpu = cpu_since(mark);
  run.cpu.product = run.cpu.product + readSeconds;
  run.entries = s.entries;
  run.rate = s.rate;
  run.lost = s.lost;
  run.gb = 8 * s.entries / 1e9;
  run.rss = peak - idle;
end

function [kept, wrong] = check_block(kept, wrong, w0, w1, w2, w3)
  % A block that follows on from the KEPT entries before it: in full up to 2^20 entries, else its
  % first and last entries and every 4,096th (a loss or a repeat anywhere moves the last one).
  n = numel(w0);
  if n == 0
    return;
  end
  if n <= 2^20
    at = 1:n;
  else
    at = unique([1:4096:n, n]);
  end
  held = double(w0(at)) + 65536 * double(w1(at)) + 4294967296 * double(w2(at));
  bad = held != kept + at - 1;
  if n <= 2^20 && ! any(bad)
    bad = ! isempty(check_stream_positions(kept, w0, w1, w2, w3));
  end
  wrong = wrong + any(bad);
  kept = kept + n;
end

function m = cpu_mark()
  m.process = cputime();
  [m.tids, m.ns] = task_nanoseconds();
  m.device = simbench('sent', 1).cpu_seconds;
end

function c = cpu_since(m0)
  % The process's CPU time since the mark; the stream's own threads' (every thread's time but
  % that of the threads alive at both marks: the stream's threads start after the first and may
  % have ended by the second); the simulated device's (spent inside their driver calls); and
  % the product's, the threads' less the device's.
  m1 = cpu_mark();
  [~, i0, i1] = intersect(m0.tids, m1.tids);
  c.process = m1.process - m0.process;
  c.device = m1.device - m0.device;
  c.threads = c.process - sum(m1.ns(i1) - m0.ns(i0)) / 1e9;
  c.product = c.threads - c.device;
end

function [tids, ns] = task_nanoseconds()
  % Every thread of this process and the CPU time it has run, in ns (/proc/self/task/*/schedstat).
  tasks = dir('/proc/self/task');
  tasks = tasks(! ismember({tasks.name}, {'.', '..'}));
  tids = zeros(1, numel(tasks));
  ns = zeros(1, numel(tasks));
  for k = 1:numel(tasks)
    tids(k) = str2double(tasks(k).name);
    fid = fopen(['/proc/self/task/' tasks(k).name '/schedstat'], 'r');
    if fid >= 0
      ns(k) = fscanf(fid, '%f', 1);
      fclose(fid);
    end
  end
end

function s = thread_seconds()
  % The CPU time of the calling (host) thread.
  fid = fopen('/proc/thread-self/schedstat', 'r');
  s = fscanf(fid, '%f', 1) / 1e9;
  fclose(fid);
end

function [flushed, how] = flush_page_cache()
  % Writes back and drops the page cache, which needs root; says what it did.
  flushed = false;
  how = 'page cache not flushed (dropping it needs root)';
  [~, uid] = system('id -u');
  if str2double(uid) == 0
    [status, out] = system('sync && echo 3 > /proc/sys/vm/drop_caches 2>&1');
    flushed = status == 0;
    if flushed
      how = 'page cache written back and dropped before each run (as root)';
    else
      how = ['page cache not flushed: ' strtrim(out)];
    end
  end
end

function pids = start_busy_loops(n)
  % One busy shell loop per core, each started in the background; their process ids.
  pids = zeros(1, n);
  for k = 1:n
    [~, out] = system('sh -c ''while :; do :; done'' > /dev/null 2>&1 & echo $!');
    pids(k) = str2double(out);
  end
end

function stop_busy_loops(pids)
  for pid = pids
    system(sprintf('kill %d', pid));
  end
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
