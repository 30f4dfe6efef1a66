function [n, calls] = driver_calls(source, fname)
  % How many calls of the driver function fname a transcript holds (merged repeats counted one by
  % one), and those elements of it. source is a family ('usb3', 'usb2'), whose transcript since
  % the last reset or clear is taken, or a transcript already read.
  if ischar(source)
    T = simbench('transcript', source);
  else
    T = source;
  end
  if isempty(T)
    calls = struct('fn', {}, 'handle', {}, 'status', {}, 'args', {}, 'out', {}, 'in', {}, 'repeat', {});
    n = 0;
    return;
  end
  calls = T(strcmp({T.fn}, fname));
  n = sum([calls.repeat]);
end
