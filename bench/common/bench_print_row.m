function bench_print_row(name, count, empty, copy, bench, null)
  % One line of a benchmark table: the command's median with the bench and with the do-nothing
  % driver, each as a multiple of an empty plug-in call (cost) and as a fraction of the copy of
  % the same output bytes (speed), with the goals beside them, and what the bench alone adds per
  % entry (count 0: a register call, no entries).
  goal = @(ok) ifelse_text(ok, 'met', 'MISSED');
  if count == 0
    printf('%-9s %9s | bench %8.2f us %6.2fx empty (goal <= 1.25x: %s) | do-nothing %8.2f us %6.2fx empty\n', ...
           name, '-', 1e6 * bench, bench / empty, goal(bench / empty <= 1.25), 1e6 * null, null / empty);
  else
    printf('%-9s %9d | copy %10.3f ms | bench %10.3f ms %6.3fx copy (goal >= 0.5: %s) | do-nothing %10.3f ms %6.3fx copy (goal >= 0.9: %s) | bench alone %8.2f ns/entry\n', ...
           name, count, 1e3 * copy, 1e3 * bench, copy / bench, goal(copy / bench >= 0.5), ...
           1e3 * null, copy / null, goal(copy / null >= 0.9), 1e9 * (bench - null) / count);
  end
end

function text = ifelse_text(condition, yes, no)
  if condition
    text = yes;
  else
    text = no;
  end
end
