function expect_error(fn, identifier, message)
  % Calls fn (a function handle taking no arguments) and checks that it raises an error with this
  % identifier and, when given, this message. Octave puts "name: " before the message a plug-in
  % raises, so the message must match the end of the reported one exactly.
  try
    fn();
  catch err
    assert(err.identifier, identifier);
    if nargin > 2
      reported = err.message;
      ok = numel(reported) >= numel(message) && strcmp(reported(end - numel(message) + 1:end), message);
      assert(ok, 'expected message ending in "%s", got "%s"', message, reported);
    end
    return;
  end
  error('expect_error:noError', 'expected error %s, but the call returned', identifier);
end
