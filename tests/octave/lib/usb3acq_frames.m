function words = usb3acq_frames(bytes)
  % Splits bytes written to the USB 3 bridge into 8-byte frames: one row per frame holding its four
  % little-endian words (command, address, data, check) as doubles.
  assert(mod(numel(bytes), 8) == 0, 'the bytes are not whole 8-byte frames');
  b = double(bytes(:)');
  words = reshape(b(1:2:end) + 256 * b(2:2:end), 4, [])';
end
