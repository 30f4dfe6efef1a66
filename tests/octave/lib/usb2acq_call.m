function usb2acq_call(nout, command, varargin)
  % Calls COMMAND (a function handle) with the inputs given and exactly NOUT outputs requested,
  % so a test can reach a plug-in's output-count check.
  outputs = cell(1, nout);
  if nout == 0
    command(varargin{:});
  else
    [outputs{:}] = command(varargin{:});
  end
end
