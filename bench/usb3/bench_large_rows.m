function bench_large_rows(label)
  % supflow of 1e6 and 1e7 entries (rows of 8 and 80 MB each) on the simulated bench and on the
  % do-nothing driver,
  % with the copy into four zero-filled rows as the baseline, interleaved after a warm-up; medians
  % of 7. Run once per allocator setting (bench_large_rows target), so LABEL names the setting the
  % process was started with: glibc reads GLIBC_TUNABLES only at start-up.
  [h, hn] = bench_open_usb3();
  ok = 0;
  setup = 3932160;
  for n = [1e6 1e7]
    words = uint16(mod(0:4 * n - 1, 65536));
    calls = {'[r1, r2, r3, r4] = bench_copy_rows(words)', '[ok, w0, w1, w2, w3] = supflow(h, setup, n)', '[ok, w0, w1, w2, w3] = supflow_null(hn, setup, n)'};
    m = bench_interleaved(calls, 7, 1);
    printf('%-26s supflow %8d: bench %8.1f ms | do-nothing %8.1f ms | copy into four zero rows %8.1f ms\n', ...
           label, n, 1e3 * m(2), 1e3 * m(3), 1e3 * m(1));
  end
  evalc('supshut(h); supshut_null(hn);');
end
