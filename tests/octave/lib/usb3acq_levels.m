function levels = usb3acq_levels(T)
  % The level words (answer word 0) the device gave to each status read, a read of register 0, in
  % the order of the transcript T.
  status_read = uint8([82 0 0 0 0 0 183 254]);
  levels = zeros(1, 0);
  for i = 1:numel(T) - 1
    if strcmp(T(i).fn, 'FT_WritePipe') && isequal(T(i).out, status_read) ...
       && strcmp(T(i + 1).fn, 'FT_ReadPipe') && numel(T(i + 1).in) >= 2
      levels(end + 1) = double(T(i + 1).in(1)) + 256 * double(T(i + 1).in(2));
    end
  end
end
