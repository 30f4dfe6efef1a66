function h = sweep_bench(family, open_handle, varargin)
  % The bench a fault sweep runs each case on: reset, acquisitions that fill and arrive at once,
  % short driver time-outs (so that a read whose answer a fault swallowed ends quickly), prompts
  % answered 0. varargin: devices layout for the family (a struct), applied after the reset.
  % Opens the family's bridge when open_handle is true and returns its handle, else 0.
  simbench('reset');
  if !isempty(varargin)
    simbench('devices', family, varargin{1});
  end
  simbench('set', 'fill_rate', Inf);
  simbench('set', 'pipe_timeout_ms', 20);
  simbench('set', 'read_timeout_ms', 20);
  usb3_use_scripted_input();
  script_answers(0, 0, 0);
  h = 0;
  if open_handle
    if strcmp(family, 'usb3')
      h = usb3_open_bridge();
    else
      h = usb2_open_bridge('instant');
    end
  end
end
