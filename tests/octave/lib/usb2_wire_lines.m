function lines = usb2_wire_lines()
  % The bytes written to the USB 2 device since the transcript was last cleared, cut into
  % 9-byte lines: a cell row of char rows, carriage return included.
  wire = simbench('wire', 'usb2');
  assert(mod(numel(wire), 9) == 0, 'the wire holds %d bytes, not whole lines', numel(wire));
  lines = arrayfun(@(k) char(wire(9 * k - 8:9 * k)), 1:numel(wire) / 9, 'UniformOutput', false);
end
