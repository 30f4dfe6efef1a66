function usb3_expect(observed, expected, label)
  % assert(observed, expected) for one row of a case table, naming the row when it fails.
  if ischar(observed) && ischar(expected)
    same = strcmp(observed, expected);
  else
    same = isequal(observed, expected);
  end
  if ! same
    error('usb3_expect:mismatch', '%s: observed %s, expected %s', label, ...
          disp(observed)(1:end - 1), disp(expected)(1:end - 1));
  end
end
