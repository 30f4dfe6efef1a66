% What all commands share at their boundary, one table per property run over every command
% meant to behave alike: the argument counts (the input count first, whatever the outputs; the
% output count only when the input count is right), each input's own reading (empty, complex,
% text or other non-numeric values; the open commands' text input), handles of 2^63 and above
% (and the other numeric classes and fractions) reaching the driver whole, and the entry counts
% the acquisitions refuse before anything is sent. Behaviour of one command alone stays in its
% own test file.

%!shared commands, handle_calls
%! % command, its inputs' names ('' for the open commands' text input), its output rule and
%! % count ('exact': exactly n outputs; 'at most one'), and the messages of its count checks.
%! commands = {
%!   @supopen,  {''},                                                 'exact', 3, 'One input argument required.',    'Three output arguments required.'
%!   @supshut,  {'handle'},                                           'at most one', 1, 'One input arguments required.',   'Too many output arguments.'
%!   @supget,   {'handle', 'address'},                                'exact', 2, '2 input arguments required.',     '2 output arguments required.'
%!   @supput,   {'handle', 'address', 'data'},                        'at most one', 1, '3 input arguments required.',     'Too many output arguments.'
%!   @supfifo,  {'handle', 'setup', 'count'},                         'exact', 5, '3 input arguments required.',     '5 output arguments required.'
%!   @supflow,  {'handle', 'setup', 'count'},                         'exact', 5, '3 input arguments required.',     '5 output arguments required.'
%!   @supblock, {'handle', 'parameter 0', 'first', 'last', 'parameter 3'}, 'exact', 2, '5 input arguments required.', '2 output arguments required.'
%!   @hipopen,  {'', 'ask'},                                          'exact', 3, 'Two input arguments required.',   'Three output arguments required.'
%!   @hipshut,  {'handle'},                                           'at most one', 1, 'One input arguments required.',   'Too many output arguments.'
%!   @hippins,  {'handle', 'mask', 'mode'},                           'at most one', 1, 'Three input arguments required.', 'Too many output arguments.'
%!   @hipget,   {'handle', 'address'},                                'exact', 2, '2 input arguments required.',     '2 output arguments required.'
%!   @hipput,   {'handle', 'address', 'data'},                        'at most one', 1, '3 input arguments required.',     'Too many output arguments.'
%!   @hipfifo,  {'handle', 'setup', 'count'},                         'exact', 5, '3 input arguments required.',     '5 output arguments required.'
%!   @hipblock, {'handle', 'parameter 0', 'first', 'last', 'parameter 3'}, 'exact', 2, '5 input arguments required.', '2 output arguments required.'
%!   @suplist,  {},                                                   'exact', 2, 'No input arguments allowed.',     '2 output arguments required.'
%!   @supopenindex, {'index'},                                        'exact', 3, 'One or two input arguments required.',    'Three output arguments required.'
%!   @supholds, {'handle'},                                           'exact', 2, 'One or two input arguments required.',    '2 output arguments required.'
%!   @hiplist,  {},                                                   'exact', 2, 'No input arguments allowed.',     '2 output arguments required.'
%!   @hipopenindex, {'index'},                                        'exact', 3, 'One or two input arguments required.',    'Three output arguments required.'
%!   @hipholds, {'handle'},                                           'exact', 2, 'One or two input arguments required.',    '2 output arguments required.'
%! };
%! % The commands that take a handle back: a call that succeeds on the bench (the inputs after
%! % the handle) and how many outputs it asks for.
%! handle_calls = {
%!   @supshut,  {},               0
%!   @supget,   {5},              2
%!   @supput,   {5, 42},          1
%!   @supfifo,  {5, 4},           5
%!   @supflow,  {5, 4},           5
%!   @supblock, {0, 0, 7, 0},     2
%!   @hipshut,  {},               0
%!   @hippins,  {255, 1},         1
%!   @hipget,   {5},              2
%!   @hipput,   {5, 42},          1
%!   @hipfifo,  {5, 4},           5
%!   @hipblock, {1, 0, 7, 0},     2
%!   @supholds, {},               2
%!   @hipholds, {},               2
%! };

%!test
%! % The tables cover every command of commands.tsv, and every command that takes a handle back
%! % has its call on the bench, so a command added to the table cannot skip these checks.
%! % supstream takes a verb before its inputs: test_supstream.m checks its counts, its inputs
%! % and its handle.
%! named = cellfun(@func2str, commands(:, 1)', 'UniformOutput', false);
%! expect_equal(sort(named), sort(setdiff({command_table().name}, {'supstream'})), ...
%!              'commands with a row');
%! takes_handle = cellfun(@(names) ! isempty(names) && strcmp(names{1}, 'handle'), commands(:, 2)');
%! expect_equal(sort(cellfun(@func2str, handle_calls(:, 1)', 'UniformOutput', false)), ...
%!              sort(named(takes_handle)), 'commands with a handle call');

%!function extra = optional_inputs(command)
%!  % The inputs a command takes after its required ones (the serial number of the open by
%!  % index and of the handle checks: test_list_commands.m checks their reading).
%!  extra = {};
%!  if any(strcmp(func2str(command), {'supopenindex', 'hipopenindex', 'supholds', 'hipholds'}))
%!    extra = {'SIM00001'};
%!  end
%!endfunction

%!function args = valid_inputs(names)
%!  % Inputs of the right kinds: text where the command takes text, small numbers elsewhere.
%!  args = num2cell(1:numel(names));
%!  args(strcmp(names, '')) = {'x'};
%!endfunction

%!function family = family_of(command)
%!  family = 'usb2';
%!  if strncmp(func2str(command), 'sup', 3)
%!    family = 'usb3';
%!  end
%!endfunction

%!function expect_labelled_error(label, varargin)
%!  try
%!    expect_error(varargin{:});
%!  catch err
%!    error('%s: %s', label, err.message);
%!  end
%!endfunction

%!test
%! % Input counts around the right one (one fewer, one more, none), with the right and with a
%! % wrong number of outputs; then the right inputs with each wrong output count of the rule.
%! simbench('reset');
%! inputs = 'MATLAB:yprime:invalidNumInputs';
%! for k = 1:rows(commands)
%!   [command, names, rule, nout, inputText, outputText] = commands{k, :};
%!   name = func2str(command);
%!   args = valid_inputs(names);
%!   if strcmp(rule, 'exact')
%!     outputs = 'MATLAB:yprime:invalidNumOutputs';
%!     if nout == 3
%!       outputs = 'MATLAB:yprime:maxlhs';  % the open commands
%!     end
%!     wrong = unique([0, nout - 1, nout + 1, 2]);
%!     wrong(wrong == nout) = [];
%!   else
%!     outputs = 'MATLAB:yprime:maxlhs';
%!     wrong = 2;
%!   end
%!   extra = optional_inputs(command);
%!   cases = {
%!     nout,     [args, extra, {6}],     inputs, inputText
%!     nout,     [args, extra, {6, 7}],  inputs, inputText
%!   };
%!   if ! isempty(args)
%!     cases(end + 1:end + 3, :) = {
%!       nout,     args(1:end - 1), inputs, inputText
%!       nout,     {},              inputs, inputText
%!       wrong(end), args(1:end - 1), inputs, inputText
%!     };
%!   else
%!     cases(end + 1, :) = {wrong(end), {6}, inputs, inputText};
%!   end
%!   for w = wrong
%!     cases(end + 1, :) = {w, args, outputs, outputText};
%!   end
%!   for c = 1:rows(cases)
%!     label = sprintf('%s with %d inputs, %d outputs', name, numel(cases{c, 2}), cases{c, 1});
%!     expect_labelled_error(label, @() call_with_outputs(cases{c, 1}, command, cases{c, 2}{:}), ...
%!                           cases{c, 3}, cases{c, 4});
%!   end
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));

%!test
%! % Every input is read through its checked reader: an empty, a complex and a non-numeric value
%! % in each numeric position is named in a host error of its own; the open commands' text input
%! % is refused unless it is one row of characters without a zero character.
%! simbench('reset');
%! numeric_problems = {
%!   [],          'emptyInput',   'has no elements'
%!   zeros(0, 3), 'emptyInput',   'has no elements'
%!   2 + 3i,      'complexInput', 'must be real'
%!   'x',         'notNumeric',   'must be numeric'
%!   {4},         'notNumeric',   'must be numeric'
%!   struct(),    'notNumeric',   'must be numeric'
%! };
%! text_problems = {
%!   5,           'MATLAB:revord:inputNotString', 'Input must be a string.'
%!   {'a'},       'MATLAB:revord:inputNotString', 'Input must be a string.'
%!   '',          'MATLAB:revord:inputNotVector', 'Input must be a row vector.'
%!   ['ab'; 'cd'], 'MATLAB:revord:inputNotVector', 'Input must be a row vector.'
%!   % a zero character: cut there, each text is the Description of one family's bridge
%!   ['FTDI SuperSpeed-FIFO Bridge' char(0)], 'MATLAB:revord:conversionFailed', 'Could not convert input to string.'
%!   ['Single RS232-HS' char(0) 'x'], 'MATLAB:revord:conversionFailed', 'Could not convert input to string.'
%! };
%! for k = 1:rows(commands)
%!   [command, names, rule, nout] = commands{k, 1:4};
%!   name = func2str(command);
%!   for position = 1:numel(names)
%!     if isempty(names{position})
%!       problems = text_problems;
%!     else
%!       problems = numeric_problems;
%!       problems(:, 2) = cellfun(@(id) [name ':' id], problems(:, 2), 'UniformOutput', false);
%!       problems(:, 3) = cellfun(@(text) sprintf('Input ''%s'' %s.', names{position}, text), ...
%!                                problems(:, 3), 'UniformOutput', false);
%!     end
%!     for p = 1:rows(problems)
%!       args = valid_inputs(names);
%!       args{position} = problems{p, 1};
%!       label = sprintf('%s, input %d', name, position);
%!       expect_labelled_error(label, @() call_with_outputs(nout, command, args{:}), ...
%!                             problems{p, 2}, problems{p, 3});
%!     end
%!   end
%!   % The inputs are read in order: with every numeric input wrong, the first is named.
%!   numeric = find(! strcmp(names, ''));
%!   if numel(numeric) > 1
%!     args = valid_inputs(names);
%!     args(numeric) = {'x'};
%!     expect_labelled_error([name ', every numeric input text'], ...
%!                           @() call_with_outputs(nout, command, args{:}), [name ':notNumeric'], ...
%!                           sprintf('Input ''%s'' must be numeric.', names{numeric(1)}));
%!   end
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));

%!test
%! % The open commands hand back handles of 2^63 and above exactly, and every command that takes
%! % a handle passes it to the driver whole, whatever numeric class carries it; a fraction is
%! % truncated. The handle checks, which never pass the handle on, find it whole among the
%! % driver's list. Each row: the bench's first handle, and the value the command is given.
%! forms = {
%!   2^63,          @(h) h
%!   2^63 + 2^62,   @(h) h
%!   2^63 + 4096,   @(h) uint64(h)
%!   4096,          @(h) h + 0.75
%!   4096,          @(h) single(h)
%!   4096,          @(h) int32(h)
%! };
%! for k = 1:rows(handle_calls)
%!   [command, rest, nout] = handle_calls{k, :};
%!   name = func2str(command);
%!   family = family_of(command);
%!   for f = 1:rows(forms)
%!     [base, form] = forms{f, :};
%!     simbench('reset');
%!     simbench('set', [family '_handle_base'], base);
%!     if strcmp(family, 'usb3')
%!       h = usb3_open_bridge();
%!       simbench('set', 'fill_rate', Inf);
%!     else
%!       h = usb2_open_bridge('instant');
%!     end
%!     label = sprintf('%s with handle form %d', name, f);
%!     expect_equal(h, base, label);
%!     outputs = {};
%!     evalc('outputs = call_with_outputs(max(nout, 1), command, form(h), rest{:});');
%!     expect_equal(outputs{1}, 1, label);
%!     T = simbench('transcript', family);
%!     expect_equal(isempty(T), false, label);
%!     if any(strcmp(name, {'supholds', 'hipholds'}))
%!       expect_equal(outputs{2}, true, label);
%!     else
%!       expect_equal(unique([T.handle]), base, label);
%!     end
%!   end
%! end

%!test
%! % Entry counts an acquisition cannot serve (negative, beyond what its level word, its one
%! % transfer or its receive buffer holds, or beyond 32 bits, which would otherwise wrap into a
%! % small count) are refused before anything is allocated or sent: ok 0, four empty rows and one
%! % line naming the count. The last count each serves is in its own tests.
%! hip = @(n) sprintf(['\t hipfifo: a count of %s entries is refused; 0 to 8191 fit the ' ...
%!                     'receive buffer. Nothing was sent.\n'], n);
%! cases = {
%!   @supfifo, 65536,      "   ---- supfifo: 65536 entries requested, the FIFO level reports at most 65535! ----\n"
%!   @supfifo, 4294967301, "   ---- supfifo: 4294967301 entries requested, the FIFO level reports at most 65535! ----\n"
%!   @supfifo, -1,         "   ---- supfifo: the entry count -1 is negative! ----\n"
%!   @supflow, 536870912,  "   ---- supflow: 536870912 entries requested, one transfer carries at most 536870911! ----\n"
%!   @supflow, 4294967296, "   ---- supflow: 4294967296 entries requested, one transfer carries at most 536870911! ----\n"
%!   @supflow, -1,         "   ---- supflow: the entry count -1 is negative! ----\n"
%!   @hipfifo, 8192,       hip('8192')
%!   @hipfifo, 1e6,        hip('1000000')
%!   @hipfifo, 2^32 + 5,   hip('4294967301')
%!   @hipfifo, Inf,        hip('9223372036854775807')
%!   @hipfifo, -1,         hip('-1')
%! };
%! for c = 1:rows(cases)
%!   [command, count, line] = cases{c, :};
%!   family = family_of(command);
%!   simbench('reset');
%!   if strcmp(family, 'usb3')
%!     h = usb3_open_bridge();
%!   else
%!     h = usb2_open_bridge('instant');
%!   end
%!   outputs = {};
%!   text = evalc('outputs = call_with_outputs(5, command, h, 65539, count);');
%!   label = sprintf('%s(h, 65539, %.17g)', func2str(command), count);
%!   expect_equal(text, line, label);
%!   expect_equal(outputs, {0, zeros(1, 0), zeros(1, 0), zeros(1, 0), zeros(1, 0)}, label);
%!   expect_equal(numel(simbench('transcript', family)), 0, label);
%! end
