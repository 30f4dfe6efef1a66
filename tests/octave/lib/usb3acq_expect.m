function usb3acq_expect(observed, expected, label)
  % assert(observed, expected) for one row of a table of cases, naming the row when it fails.
  try
    assert(observed, expected);
  catch err
    error('usb3acq:mismatch', '%s: %s', label, err.message);
  end
end
