function outputs = call_with_outputs(count, command, varargin)
  % Calls command (a function handle or name) with the inputs given, asking for exactly count
  % outputs (0 = a plain statement), and returns them in a cell, so a test can reach a command's
  % output-count checks.
  outputs = cell(1, count);
  if count == 0
    feval(command, varargin{:});
  else
    [outputs{:}] = feval(command, varargin{:});
  end
end
