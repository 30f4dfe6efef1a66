function bytes = usb2acq_lines(varargin)
  % The bytes of the 8-character command lines given, each followed by a carriage return, as the
  % bench's wire record shows them.
  bytes = uint8(sprintf('%s\r', varargin{:}));
end
