function bytes = usb3_words(words)
  % The bytes of 16-bit words as they cross the USB 3 pipes: little-endian, word 0 first.
  words = uint16(mod(double(words), 65536));
  bytes = reshape([bitand(words, 255); bitshift(words, -8)], 1, []);
  bytes = uint8(bytes);
end
