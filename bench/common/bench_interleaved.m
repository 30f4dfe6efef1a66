function medians = bench_interleaved(statements, repetitions, batch)
  % Median time of one run of each statement in STATEMENTS (a cell of text, run in the caller's
  % workspace), measured interleaved: every repetition times each statement once, as a loop of
  % BATCH runs, so all of them see the same process and allocator state. The loop is written out
  % once per repetition, so a run costs the statement alone, not a function-handle call. A
  % statement that sets ok must leave it 1. Two repetitions are run first and dropped (the
  % warm-up).
  times = zeros(numel(statements), repetitions);
  for r = -1:repetitions
    for c = 1:numel(statements)
      loop = sprintf('bench_started__ = tic; for bench_k__ = 1:%d, %s; end; bench_time__ = toc(bench_started__);', ...
                     batch, statements{c});
      evalin('caller', loop);
      % A timing of a failing call would mean nothing.
      if ~isempty(strfind(statements{c}, '[ok')) || strncmp(statements{c}, 'ok', 2)
        if evalin('caller', 'ok') != 1
          error('bench:failed', 'the call failed: %s', statements{c});
        end
      end
      if r > 0
        times(c, r) = evalin('caller', 'bench_time__') / batch;
      end
    end
  end
  medians = median(times, 2)';
end
