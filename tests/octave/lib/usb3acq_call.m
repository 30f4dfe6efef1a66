function out = usb3acq_call(command, nout, varargin)
  % Calls a command with exactly nout outputs (0 included), for the argument-count checks.
  out = cell(1, nout);
  if nout == 0
    feval(command, varargin{:});
  else
    [out{:}] = feval(command, varargin{:});
  end
end
