function out = usb2_call_with_outputs(count, name, varargin)
  % Calls the command NAME with the given inputs and COUNT outputs, so an argument check on the
  % number of outputs can be reached through expect_error.
  out = cell(1, count);
  [out{:}] = feval(name, varargin{:});
end
