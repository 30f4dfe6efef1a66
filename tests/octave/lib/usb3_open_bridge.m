function handle = usb3_open_bridge(description)
  % Opens a USB 3 bridge of the bench with supopen (the default one unless a Description is
  % given), keeps its console text off the test output, fails the test unless it opened, and
  % clears the transcript so a test sees only the calls of the commands it makes next.
  if nargin < 1
    description = 'FTDI SuperSpeed-FIFO Bridge';
  end
  ok = 0;
  handle = 0;
  text = evalc('[ok, handle, name] = supopen(description);');
  assert(isequal(ok, 1), 'supopen(''%s'') did not open the bridge:\n%s', description, text);
  simbench('clear_transcript');
end
