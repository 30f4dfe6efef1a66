function handle = usb3_open(description)
  % Opens the USB 3 bridge with this Description (default: the bench's default bridge) through
  % supopen, keeps its console text off the test output, and fails the test unless it opened.
  if nargin < 1
    description = 'FTDI SuperSpeed-FIFO Bridge';
  end
  ok = 0;
  handle = 0;
  evalc('[ok, handle, name] = supopen(description);');
  assert(isequal(ok, 1), 'supopen(''%s'') did not open the bridge', description);
end
