% The argument checks that the five acquisition commands share, one table run over every command:
% the input count first (whatever the outputs), the output count only when the input count is
% right, then each input's own reading (empty, complex, not numeric), all before anything reaches
% either bridge.

%!shared commands
%! % command, inputs, outputs, its input names, the messages of its count checks
%! commands = {
%!   @supfifo,  3, 5, {'handle', 'setup', 'count'}, '3 input arguments required.', '5 output arguments required.'
%!   @supflow,  3, 5, {'handle', 'setup', 'count'}, '3 input arguments required.', '5 output arguments required.'
%!   @hipfifo,  3, 5, {'handle', 'setup', 'count'}, '3 input arguments required.', '5 output arguments required.'
%!   @supblock, 5, 2, {'handle', 'parameter 0', 'first', 'last', 'parameter 3'}, '5 input arguments required.', '2 output arguments required.'
%!   @hipblock, 5, 2, {'handle', 'parameter 0', 'first', 'last', 'parameter 3'}, '5 input arguments required.', '2 output arguments required.'
%! };

%!test
%! % Counts around the right ones: one input fewer or more, none at all, with the right and a
%! % wrong number of outputs; then the right inputs with no output, one fewer, one more (and two,
%! % for the four-row commands).
%! simbench('reset');
%! inputs = 'MATLAB:yprime:invalidNumInputs';
%! outputs = 'MATLAB:yprime:invalidNumOutputs';
%! for k = 1:rows(commands)
%!   [command, nin, nout] = commands{k, 1:3};
%!   name = func2str(command);
%!   args = num2cell(1:nin);
%!   cases = {
%!     nout,     args(1:end - 1),    inputs,  commands{k, 5}
%!     nout,     [args, {6}],        inputs,  commands{k, 5}
%!     nout,     {},                 inputs,  commands{k, 5}
%!     nout - 1, args(1:end - 1),    inputs,  commands{k, 5}
%!     0,        args,               outputs, commands{k, 6}
%!     nout - 1, args,               outputs, commands{k, 6}
%!     nout + 1, args,               outputs, commands{k, 6}
%!   };
%!   if nout == 5
%!     % the row and the block commands' two outputs
%!     cases(end + 1, :) = {2, args, outputs, commands{k, 6}};
%!   end
%!   for c = 1:rows(cases)
%!     label = sprintf('%s with %d inputs, %d outputs', name, numel(cases{c, 2}), cases{c, 1});
%!     try
%!       expect_error(@() call_with_outputs(cases{c, 1}, command, cases{c, 2}{:}), cases{c, 3}, cases{c, 4});
%!     catch err
%!       error('%s: %s', label, err.message);
%!     end
%!   end
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));

%!test
%! % Every input is read through the checked reader: an empty, a complex and a non-numeric value
%! % in each position is named in a host error of its own.
%! simbench('reset');
%! problems = {
%!   [],      'emptyInput',   'has no elements'
%!   2 + 3i,  'complexInput', 'must be real'
%!   'x',     'notNumeric',   'must be numeric'
%!   {4},     'notNumeric',   'must be numeric'
%! };
%! for k = 1:rows(commands)
%!   [command, nin, nout, names] = commands{k, 1:4};
%!   name = func2str(command);
%!   for position = 1:nin
%!     for p = 1:rows(problems)
%!       args = num2cell(1:nin);
%!       args{position} = problems{p, 1};
%!       expect_error(@() call_with_outputs(nout, command, args{:}), [name ':' problems{p, 2}], ...
%!                    sprintf('Input ''%s'' %s.', names{position}, problems{p, 3}));
%!     end
%!   end
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));
