function bytes = usb3_read_frame(address)
  % The register read request for address as sent on the wire, with its check word written in the
  % closed form rotl16(address XOR 0xFF5B) rather than the step-by-step chain the link uses.
  check = bitxor(address, hex2dec('FF5B'));
  check = mod(check * 2, 65536) + floor(check / 32768);
  bytes = usb3_words([82, address, 0, check]);
end
