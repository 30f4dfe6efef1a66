function h = usb2acq_open()
  % Opens the bench's USB 2 bridge with hipopen (its console text swallowed), makes the device
  % deliver its bulk bytes without delay and clears the transcript, so what a test then finds
  % there is only what the command under test did.
  evalc('[ok, h, description] = hipopen(''Single RS232-HS'', 0);');
  assert(ok == 1, 'hipopen did not open the bench''s USB 2 bridge');
  simbench('set', 'fill_rate', Inf);
  simbench('set', 'byte_rate', Inf);
  simbench('clear_transcript');
end
