function check_ok(ok, what)
% Stops the demo with the command's name when it reported ok = 0 (its reason is on the console).
  if ~ok
    error('demo:failed', '%s failed (ok = 0); see the console lines above', what);
  end
end
