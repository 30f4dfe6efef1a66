function names = usb3_calls()
  % The names of the USB 3 driver calls since the last reset or clear, in order, one per call
  % (merged repeats expanded).
  T = simbench('transcript', 'usb3');
  names = {};
  for i = 1:numel(T)
    names(end + 1:end + T(i).repeat) = {T(i).fn};
  end
end
