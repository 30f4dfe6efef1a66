function h = usb3acq_open()
  % Opens the bench's USB 3 bridge with supopen (its console text kept out of the test's way) and
  % clears the transcript, so that a test sees only the exchanges of the command it calls.
  ok = 0;
  h = 0;
  text = evalc('[ok, h, description] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  assert(ok == 1, 'supopen failed:\n%s', text);
  simbench('clear_transcript');
end
