function summarize_rows(heading, rows, names)
% One line per acquired row: its length, range and mean.
  fprintf('%s\n', heading);
  for k = 1:numel(rows)
    row = rows{k};
    fprintf('  %-7s  %5d values  min %5d  max %5d  mean %8.1f\n', names{k}, numel(row), ...
            min(row), max(row), mean(row));
  end
end
