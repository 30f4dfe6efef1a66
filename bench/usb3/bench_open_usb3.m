function [h, hn] = bench_open_usb3()
  % The bench reset to zero latency (fill_rate Inf), and its bridge opened twice: through supopen
  % (handle h, the simulated bench) and through supopen_null (handle hn, the do-nothing driver).
  simbench('reset');
  simbench('set', 'fill_rate', Inf);
  ok = 0; h = 0; hn = 0;
  evalc('[ok, h, name] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  assert(ok == 1, 'supopen failed on the bench');
  evalc('[ok, hn, name] = supopen_null(''FTDI SuperSpeed-FIFO Bridge'');');
  assert(ok == 1, 'supopen failed on the do-nothing driver');
end
