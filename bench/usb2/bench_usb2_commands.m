function bench_usb2_commands()
  % Every hip* register and data command, timed in this one process against the simulated bench
  % with no transfer delay (fill_rate and byte_rate Inf) and against the do-nothing D2XX library
  % (<command>_null), each interleaved with its baselines after a warm-up: an empty plug-in call
  % (bench_empty) and a copy of the same output bytes into the same rows (bench_copy_rows).
  % Medians; see bench_print_row.
  simbench('reset');
  ok = 0; h = 0; hn = 0;
  evalc('[ok, h, name] = hipopen(''Single RS232-HS'', 0);');
  assert(ok == 1, 'hipopen failed on the bench');
  evalc('[ok, hn, name] = hipopen_null(''Single RS232-HS'', 0);');
  assert(ok == 1, 'hipopen failed on the do-nothing driver');
  simbench('set', 'fill_rate', Inf);
  simbench('set', 'byte_rate', Inf);

  printf('\nhip* commands: simulated bench (no transfer delay) and do-nothing driver, medians\n');
  printf('(register calls: cost as a multiple of an empty plug-in call; data: speed as a fraction of a copy into rows)\n\n');
  calls = {'[ok, v] = bench_empty(h, 5)', '[ok, v] = hipget(h, 5)', '[ok, v] = hipget_null(hn, 5)'};
  m = bench_interleaved(calls, 31, 500);
  bench_print_row('hipget', 0, m(1), 0, m(2), m(3));
  calls = {'ok = bench_empty(h, 5, 1)', 'ok = hipput(h, 5, 1)', 'ok = hipput_null(hn, 5, 1)'};
  m = bench_interleaved(calls, 31, 500);
  bench_print_row('hipput', 0, m(1), 0, m(2), m(3));
  printf('\n');

  for n = [1 512 4096 8191]
    words = uint16(mod(0:4 * n - 1, 65536));
    calls = {'[r1, r2, r3, r4] = bench_copy_rows(words)', '[ok, r1, r2, r3, r4] = hipfifo(h, 65539, n)', '[ok, r1, r2, r3, r4] = hipfifo_null(hn, 65539, n)'};
    m = bench_interleaved(calls, 15, 1);
    bench_print_row('hipfifo', n, 0, m(1), m(2), m(3));
  end
  printf('\n');
  printf('(hipblock: the count is samples of the window, one row)\n');
  for samples = [1 512 4096 65536]
    words = uint16(mod(0:samples - 1, 65536));
    calls = {'r1 = bench_copy_rows(words)', '[ok, s] = hipblock(h, 1, 0, samples - 1, 171)', '[ok, s] = hipblock_null(hn, 1, 0, samples - 1, 171)'};
    m = bench_interleaved(calls, 9, 1);
    bench_print_row('hipblock', samples, 0, m(1), m(2), m(3));
  end
  printf('\nhipfifo sleeps 1 ms before each queue poll, hipblock 2 ms around each of its lines: fixed\n');
  printf('waits that no copy has, with any driver.\n');
  evalc('hipshut(h); hipshut_null(hn);');
end
