function expect_equal(observed, expected, label)
  % assert(observed, expected) for one row of a table of cases, naming the row when it fails.
  % (assert's own third argument is a tolerance, not a message.)
  try
    assert(observed, expected);
  catch err
    error('expect_equal:mismatch', '%s: %s', label, err.message);
  end
end
