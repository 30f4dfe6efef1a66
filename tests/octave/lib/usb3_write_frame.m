function bytes = usb3_write_frame(address, data)
  % The register write request as sent on the wire, its check word in the closed form
  % rotl16(address XOR 0xFF51) XOR data.
  check = bitxor(address, hex2dec('FF51'));
  check = bitxor(mod(check * 2, 65536) + floor(check / 32768), data);
  bytes = usb3_words([87, address, data, check]);
end
