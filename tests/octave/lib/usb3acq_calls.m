function [n, calls] = usb3acq_calls(T, fn)
  % How many calls of the driver function fn the transcript T holds (merged repeats counted), and
  % those elements of T.
  calls = T(strcmp({T.fn}, fn));
  n = sum([calls.repeat]);
end
