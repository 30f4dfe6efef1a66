function handle = usb2_open_bridge(varargin)
  % Opens a USB 2 bridge of the bench with hipopen, keeps its console text off the test output,
  % fails the test unless it opened, and clears the transcript so a test sees only the calls of
  % the commands it makes next. Arguments, in any order: a Description (default: the bench's
  % default bridge), and 'instant', which makes the device fill its FIFO and deliver its bytes
  % without delay (what the acquisition tests want).
  description = 'Single RS232-HS';
  instant = false;
  for k = 1:numel(varargin)
    if strcmp(varargin{k}, 'instant')
      instant = true;
    else
      description = varargin{k};
    end
  end
  ok = 0;
  handle = 0;
  text = evalc('[ok, handle, name] = hipopen(description, 0);');
  assert(isequal(ok, 1), 'hipopen(''%s'') did not open the bridge:\n%s', description, text);
  if instant
    simbench('set', 'fill_rate', Inf);
    simbench('set', 'byte_rate', Inf);
  end
  simbench('clear_transcript');
end
