% A USB 2 line that the driver takes only in part: FT_Write reports success but fewer bytes
% written than the line holds (what a real driver does when its write time-out runs out). The
% device then holds a broken line, so every command that writes lines must end with ok 0, say
% so, and send nothing after it: no set-up register armed with a value the device never got, no
% block request completed around a lost parameter, no read retried over a half-sent line.

%!test
%! cases = {
%!   % command, inputs, outputs, short FT_Write (k), the line cut short
%!   @hipput,   {5, 42},          1, 1, 'W005002A'
%!   @hipget,   {5},              2, 1, 'R0050123'
%!   @hipfifo,  {65539, 16},      5, 1, 'W2690003'   % the first set-up register
%!   @hipfifo,  {65539, 16},      5, 4, 'W268997D'   % the start code
%!   @hipblock, {1, 16, 31, 171}, 2, 1, 'Y0000001'   % the first of parameter 0's two lines
%!   @hipblock, {1, 16, 31, 171}, 2, 3, 'Y0010010'   % the first of the first position's two
%! };
%! % Every cut: none of the line (a write that reports success and moves nothing), and 1 to 8
%! % of its 9 bytes (the device gets a line without its carriage return, or part of it).
%! for c = 1:rows(cases)
%!   [command, inputs, nout, k, line] = cases{c, :};
%!   for taken = 0:8
%!     label = sprintf('%s, FT_Write %d takes %d bytes', func2str(command), k, taken);
%!     simbench('reset');
%!     h = usb2_open_bridge('instant');
%!     simbench('register', 'usb2', 1, 5, 7);
%!     simbench('clear_transcript');
%!     if taken == 0
%!       simbench('fault', 'usb2', 'FT_Write', k, 0);
%!     else
%!       simbench('tamper', 'usb2', k, 'short_write', taken);
%!     end
%!     outputs = {};
%!     text = evalc('outputs = call_with_outputs(nout, command, h, inputs{:});');
%!     if taken == 0
%!       expect_equal(simbench('fired', 'usb2', 'FT_Write'), 1, label);
%!     end
%!     expect_equal(outputs{1}, 0, label);
%!     for o = 2:nout
%!       assert(all(outputs{o}(:) == 0), '%s: output %d holds data', label, o);
%!     end
%!     expected_line = sprintf('   ---- FT_Write: only %d of 9 bytes of %s were written! ----\n', ...
%!                             taken, line);
%!     assert(!isempty(strfind(text, expected_line)), '%s: console:\n%s', label, text);
%!     names = usb2_calls();
%!     expect_equal(sum(strcmp(names, 'FT_Write')), k, label);
%!     % What reached the device ends inside the cut line: nothing went after it.
%!     wire = char(simbench('wire', 'usb2'));
%!     expect_equal(wire(end - taken + 1:end), line(1:taken), label);
%!     % Nothing was armed: the device sends nothing, and the register keeps its value.
%!     expect_equal(simbench('queued', 1), 0, label);
%!     expect_equal(simbench('register', 'usb2', 1, 5), 7, label);
%!     hipshut(h);
%!   end
%! end
