function [n, calls] = usb2acq_calls(fname)
  % How many times the USB 2 driver call FNAME was made since the transcript was last cleared
  % (merged repeats counted one by one), and the transcript elements of those calls.
  T = simbench('transcript', 'usb2');
  if isempty(T)
    calls = struct('fn', {}, 'handle', {}, 'status', {}, 'args', {}, 'out', {}, 'in', {}, 'repeat', {});
    n = 0;
    return;
  end
  calls = T(strcmp({T.fn}, fname));
  n = sum([calls.repeat]);
end
