function bench_usb3_commands()
  % Every sup* register and data command, timed in this one process against the simulated bench
  % at zero latency (fill_rate Inf) and against the do-nothing D3XX library (<command>_null), each
  % interleaved with its baselines after a warm-up: an empty plug-in call (bench_empty) and a copy
  % of the same output bytes into the same rows (bench_copy_rows). Medians; see bench_print_row.
  [h, hn] = bench_open_usb3();
  ok = 0;
  setup = 3932160;

  printf('\nsup* commands: simulated bench (fill_rate Inf) and do-nothing driver, medians\n');
  printf('(register calls: cost as a multiple of an empty plug-in call; data: speed as a fraction of a copy into rows)\n\n');
  calls = {'[ok, v] = bench_empty(h, 7)', '[ok, v] = supget(h, 7)', '[ok, v] = supget_null(hn, 7)'};
  m = bench_interleaved(calls, 31, 500);
  bench_print_row('supget', 0, m(1), 0, m(2), m(3));
  calls = {'ok = bench_empty(h, 7, 1)', 'ok = supput(h, 7, 1)', 'ok = supput_null(hn, 7, 1)'};
  m = bench_interleaved(calls, 31, 500);
  bench_print_row('supput', 0, m(1), 0, m(2), m(3));
  printf('\n');

  zeroed = zeros(0, 4);
  counts = [1 512 4096 65535 1e6 1e7];
  for n = counts
    words = uint16(mod(0:4 * n - 1, 65536));
    reps = max(5, min(31, round(3e7 / (8 * n))));
    calls = {'[r1, r2, r3, r4] = bench_copy_rows(words)', '[ok, w0, w1, w2, w3] = supflow(h, setup, n)', '[ok, w0, w1, w2, w3] = supflow_null(hn, setup, n)', '[ok, w0, w1, w2, w3] = supflow_zeroed_null(hn, setup, n)'};
    m = bench_interleaved(calls, reps, 1);
    bench_print_row('supflow', n, 0, m(1), m(2), m(3));
    zeroed(end + 1, :) = [n, m(1), m(3), m(4)];
  end
  % The rows created uninitialised against zero-filled, both on the do-nothing driver; and against
  % the copy, which builds four zero-filled rows of doubles.
  printf('\nsupflow, do-nothing driver: rows created uninitialised against zero-filled (as before), same run\n');
  for k = 1:rows(zeroed)
    r = zeroed(k, :);
    line = sprintf('supflow   %9d | zero-filled %10.3f ms | uninitialised %10.3f ms | speed-up %6.3fx | against four zero rows %6.3fx', ...
                   r(1), 1e3 * r(4), 1e3 * r(3), r(4) / r(3), r(2) / r(3));
    if r(1) == 1e6
      line = [line, sprintf(' (goal >= 1.25x: %s)', ifelse_goal(r(2) / r(3) >= 1.25))];
    end
    printf('%s\n', line);
  end
  printf('\n');
  for n = [1 512]
    words = uint16(mod(0:4 * n - 1, 65536));
    calls = {'[r1, r2, r3, r4] = bench_copy_rows(words)', '[ok, w0, w1, w2, w3] = supfifo(h, setup, n)', '[ok, w0, w1, w2, w3] = supfifo_null(hn, setup, n)'};
    m = bench_interleaved(calls, 15, 1);
    bench_print_row('supfifo', n, 0, m(1), m(2), m(3));
  end
  printf('\n');
  printf('(supblock: the count is samples of the window, one row)\n');
  for samples = [4 512 4096 65536]
    words = uint16(mod(0:samples - 1, 65536));
    calls = {'r1 = bench_copy_rows(words)', '[ok, s] = supblock(h, 1, 0, samples - 1, 171)', '[ok, s] = supblock_null(hn, 1, 0, samples - 1, 171)'};
    m = bench_interleaved(calls, 15, 1);
    bench_print_row('supblock', samples, 0, m(1), m(2), m(3));
  end
  printf('\nsupfifo and supblock carry fixed settling reads (3 ms each) that no copy has.\n');
  evalc('supshut(h); supshut_null(hn);');
end

function text = ifelse_goal(met)
  if met
    text = 'met';
  else
    text = 'MISSED';
  end
end
