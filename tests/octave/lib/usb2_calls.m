function [names, calls] = usb2_calls(family)
  % The driver calls in FAMILY's transcript (default 'usb2'): their names as a cell row, with
  % merged repeats counted once, and the transcript itself.
  if nargin < 1
    family = 'usb2';
  end
  calls = simbench('transcript', family);
  names = {calls.fn};
end
