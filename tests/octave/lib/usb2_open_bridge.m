function h = usb2_open_bridge(description)
  % Opens a USB 2 bridge of the bench with hipopen (the default one unless a Description is
  % given), checks that it opened, and clears the transcript so a test sees only its own calls.
  if nargin < 1
    description = 'Single RS232-HS';
  end
  evalc('[ok, h, name] = hipopen(description, 0);');
  assert(ok == 1, 'hipopen did not open "%s"', description);
  simbench('clear_transcript');
end
