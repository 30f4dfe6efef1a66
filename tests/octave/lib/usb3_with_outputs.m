function outputs = usb3_with_outputs(count, command, varargin)
  % Calls command(varargin{:}) asking for exactly count outputs (0 = a plain statement) and
  % returns them in a cell, so a test can check a command's output-count rules.
  outputs = cell(1, count);
  if count == 0
    command(varargin{:});
  else
    [outputs{:}] = command(varargin{:});
  end
end
