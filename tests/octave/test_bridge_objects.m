## SupBridge and HipBridge on the bench: they choose a bridge from the driver's list and open it
## by its index without a prompt, run the family's commands on their handle, turn ok 0 into
## errors that carry the console text, close their bridge exactly once, whichever way the object
## goes (the bench's transcript shows the close), and let go quietly of a handle that another
## open took.

%!function [family, make, description, opener, bytes] = bridge_case(k)
%!  % The family, its class, its bench's default Description, its open command, its
%!  % Description field's size.
%!  cases = {
%!    'usb3', @SupBridge, 'FTDI SuperSpeed-FIFO Bridge', 'supopen', 32
%!    'usb2', @HipBridge, 'Single RS232-HS',             'hipopen', 64
%!  };
%!  [family, make, description, opener, bytes] = cases{k, :};
%!endfunction

%!function lab_bench(family)
%!  % Two identical boards (one Description, two serial numbers) and a third of its own.
%!  simbench('reset');
%!  simbench('devices', family, struct('Description', {'Lab board', 'Lab board', 'Other board'}, ...
%!                                     'SerialNumber', {'LAB-A', 'LAB-B', 'OTH-1'}));
%!  simbench('clear_transcript');
%!endfunction

%!function opens = open_calls(family)
%!  T = simbench('transcript', family);
%!  opens = T(ismember({T.fn}, {'FT_Create', 'FT_Open'}));
%!endfunction

%!function owner = take_bridge(how, family, opener, description, serial)
%!  % Opens the family's first bridge again, by its open command, by the open by index or as
%!  % another object (returned, so that it keeps the bridge), keeping its lines off the output.
%!  owner = [];
%!  ok = 0;
%!  switch how
%!    case 'open command'
%!      if strcmp(family, 'usb3')
%!        evalc('[ok, h, d] = supopen(description);');
%!      else
%!        evalc('[ok, h, d] = hipopen(description, 0);');
%!      end
%!    case 'open by index'
%!      evalc(sprintf('[ok, h, d] = %sopenindex(0);', opener(1:3)));
%!    case 'object'
%!      owner = feval(class_of(family), 'Serial', serial);
%!      ok = owner.IsOpen;
%!  end
%!  assert(ok == 1, '%s: the bridge was not opened again', how);
%!endfunction

%!function name = class_of(family)
%!  name = 'HipBridge';
%!  if strcmp(family, 'usb3')
%!    name = 'SupBridge';
%!  end
%!endfunction

%!function err = caught(fn)
%!  err = [];
%!  try
%!    fn();
%!  catch err
%!  end
%!  assert(! isempty(err), 'no error was raised');
%!endfunction

%!function n = closes_of(family, handle)
%!  % Successful closes of this handle in the transcript.
%!  T = simbench('transcript', family);
%!  n = sum(strcmp({T.fn}, 'FT_Close') & [T.handle] == handle & [T.status] == 0);
%!endfunction

%!function handle = open_in_function(make, description, fail)
%!  b = make(description);
%!  handle = b.Handle;
%!  assignin('caller', 'opened_handle', handle);
%!  if fail
%!    error('test:inside', 'an error inside the function that holds the bridge');
%!  end
%!endfunction

## By Description and by menu number, with two bridges of the same Description: the number opens
## exactly that bridge (a Description opens the last match), and no prompt is left behind.
%!test
%! for k = 1:2
%!   [family, make, description] = bridge_case(k);
%!   simbench('reset');
%!   simbench('devices', family, struct('Description', {description, description}));
%!   simbench('clear_transcript');
%!   by_number = make(1);
%!   by_text = make(description);
%!   T = simbench('transcript', family);
%!   opens = T(ismember({T.fn}, {'FT_Create', 'FT_Open'}));
%!   expect_equal([opens.status], [0 0], family);
%!   expect_equal(opens(1).args(1), 0, [family ' number 1 opens list index 0']);
%!   expect_equal(opens(2).args(1), 1, [family ' the Description opens the last match']);
%!   expect_equal([by_number.IsOpen, by_text.IsOpen], [true true], family);
%!   expect_equal(by_text.Handle, opens(2).handle, family);
%!   expect_equal(by_text.Description, description, family);
%!   expect_equal(by_text.SerialNumber, ['SIM' family(end) '0002'], family);
%!   assert(isempty(strfind([by_number.Output by_text.Output], 'Please select')), family);
%!   clear by_number by_text
%! end

## The methods give what the plain commands give, and put the same exchanges on the wire.
%!test
%! simbench('reset');
%! simbench('set', 'fill_rate', Inf);
%! simbench('set', 'byte_rate', Inf);
%! b = SupBridge(1);
%! b.supput(5, 4660);
%! assert(b.supget(5), 4660);
%! [w0, w1, w2, w3] = b.supfifo(70000, 16);
%! [e0, e1, e2, e3] = simbench('pattern', 70000, 0, 16);
%! assert([w0; w1; w2; w3], [e0; e1; e2; e3]);
%! [w0, w1, w2, w3] = b.supflow(70000, 16);
%! assert([w0; w1; w2; w3], [e0; e1; e2; e3]);
%! assert(b.supblock(2, 0, 7, 31), simbench('block_pattern', 2, 0, 8, 31));
%! assert(simbench('register', 'usb3', 1, 5), 4660);
%! h = HipBridge(1);
%! h.hipput(5, 4661);
%! assert(h.hipget(5), 4661);
%! [w0, w1, w2, w3] = h.hipfifo(70000, 16);
%! assert([w0; w1; w2; w3], [e0; e1; e2; e3]);
%! assert(h.hipblock(2, 16, 23, 31), simbench('block_pattern', 2, 16, 8, 31));
%! h.hippins(255, 64);
%! assert(simbench('bridge', 1).bit_mode, 64);
%! assert(simbench('bridge', 1).bit_mask, 255);
%! assert(isempty(b.Output) || isempty(strfind(b.Output, 'ERROR')));

## Every way an object goes closes its bridge once: clear, close (twice), close then clear, the
## end of the function that holds it, and an error in that function.
%!test
%! ways = {'clear', 'close twice', 'close then clear', 'function returns', 'function fails'};
%! for k = 1:2
%!   [family, make, description] = bridge_case(k);
%!   for w = 1:numel(ways)
%!     simbench('reset');
%!     label = [family ' ' ways{w}];
%!     switch ways{w}
%!       case 'clear'
%!         b = make(description);
%!         handle = b.Handle;
%!         clear b
%!       case 'close twice'
%!         b = make(description);
%!         handle = b.Handle;
%!         b.close();
%!         expect_equal(b.IsOpen, false, label);
%!         expect_equal(b.Handle, 0, label);
%!         b.close();
%!         clear b
%!       case 'close then clear'
%!         b = make(description);
%!         handle = b.Handle;
%!         b.close();
%!         clear b
%!       case 'function returns'
%!         handle = open_in_function(make, description, false);
%!       case 'function fails'
%!         opened_handle = 0;
%!         try
%!           open_in_function(make, description, true);
%!           error('test:noError', 'the function did not fail');
%!         catch err
%!           expect_equal(err.identifier, 'test:inside', label);
%!         end
%!         handle = opened_handle;
%!     end
%!     assert(handle != 0, '%s: nothing was opened', label);
%!     expect_equal(closes_of(family, handle), 1, label);
%!     assert(isempty(bench_open_handles(family)), '%s: a bridge is left open', label);
%!   end
%! end

## A closed object refuses every method with ftbridge:closed, and sends nothing.
%!test
%! simbench('reset');
%! b = SupBridge(1);
%! h = HipBridge(1);
%! b.close();
%! h.close();
%! simbench('clear_transcript');
%! calls = {
%!   @() b.supget(0), @() b.supput(1, 2), @() b.supfifo(0, 4), @() b.supflow(0, 4), ...
%!   @() b.supblock(0, 0, 3, 0), ...
%!   @() h.hipget(0), @() h.hipput(1, 2), @() h.hipfifo(0, 4), @() h.hipblock(0, 0, 3, 0), ...
%!   @() h.hippins(0, 0)
%! };
%! for k = 1:numel(calls)
%!   expect_error(calls{k}, 'ftbridge:closed');
%! end
%! assert(isempty(simbench('transcript', 'usb3')));
%! assert(isempty(simbench('transcript', 'usb2')));

## The properties are read-only: an assignment is refused and changes nothing.
%!test
%! simbench('reset');
%! b = SupBridge(1);
%! handle = b.Handle;
%! for name = {'IsOpen', 'Handle', 'Description', 'Output'}
%!   try
%!     b.(name{1}) = 0;
%!     error('test:noError', 'b.%s = 0 was accepted', name{1});
%!   catch err
%!     assert(! strcmp(err.identifier, 'test:noError'), err.message);
%!   end
%! end
%! expect_equal([b.IsOpen, b.Handle], [true, handle], 'after the refused assignments');
%! clear b
%! expect_equal(closes_of('usb3', handle), 1, 'the bridge closes as usual');

## Failures are errors: a command that gives ok 0 (its console text is in the message), a refused
## close. Argument errors of the commands come through unchanged.
%!test
%! simbench('reset');
%! b = SupBridge(1);
%! simbench('fault', 'usb3', 'FT_ReadPipe', 1, 4);
%! try
%!   b.supget(0);
%!   error('test:noError', 'supget did not fail');
%! catch err
%!   assert(err.identifier, 'ftbridge:supgetFailed');
%!   assert(! isempty(strfind(err.message, 'Transfer ERROR in supget during ReadUSB!')));
%! end
%! expect_error(@() b.supfifo(0, 70000), 'ftbridge:supfifoFailed');
%! expect_error(@() b.supget('a'), 'supget:notNumeric');
%! assert(b.IsOpen);
%! h = HipBridge(1);
%! simbench('fault', 'usb2', 'FT_Write', 1, 4, 'always');
%! expect_error(@() h.hipput(1, 2), 'ftbridge:hipputFailed');
%! simbench('clear_faults');
%! simbench('fault', 'usb2', 'FT_Close', 1, 4);
%! handle = h.Handle;
%! try
%!   h.close();
%!   error('test:noError', 'close did not fail');
%! catch err
%!   assert(err.identifier, 'ftbridge:hipshutFailed');
%!   assert(! isempty(strfind(err.message, 'Close failed!')));
%! end
%! assert(! h.IsOpen);
%! simbench('clear_transcript');
%! clear h
%! assert(isempty(simbench('transcript', 'usb2')));

## Every way to choose, on a bench of two identical boards and a third: the serial number and the
## index name exactly one bridge, a Description only when it is unique, the short forms keep
## their meaning (the last match, the menu number). What matches nothing lists what is attached;
## a Description two boards share is refused with both serial numbers. Nothing is opened then.
%!test
%! cases = {
%!   {'Serial', 'LAB-B'},          1, ''
%!   {'serial', 'LAB-A'},          0, ''
%!   {'SERIAL', 'OTH-1'},          2, ''
%!   {'Description', 'Other board'}, 2, ''
%!   {'Index', 1},                 1, ''
%!   {'index', uint8(2)},          2, ''
%!   {'Lab board'},                1, ''
%!   {2},                          1, ''
%!   {'Description', 'Lab board'}, [], 'ftbridge:ambiguousBridge'
%!   {'Serial', 'LAB-C'},          [], 'ftbridge:noSuchBridge'
%!   {'Serial', 'lab-a'},          [], 'ftbridge:noSuchBridge'
%!   {'Description', 'Lab'},       [], 'ftbridge:noSuchBridge'
%!   {'Description', 'lab board'}, [], 'ftbridge:noSuchBridge'
%!   {'Other'},                    [], 'ftbridge:noSuchBridge'
%!   {'Index', 3},                 [], 'ftbridge:noSuchBridge'
%!   {4},                          [], 'ftbridge:noSuchBridge'
%! };
%! serials = {'LAB-A', 'LAB-B', 'OTH-1'};
%! descriptions = {'Lab board', 'Lab board', 'Other board'};
%! for k = 1:2
%!   [family, make] = bridge_case(k);
%!   for c = 1:rows(cases)
%!     [args, index, id] = cases{c, :};
%!     label = sprintf('%s %s', family, disp(args));
%!     lab_bench(family);
%!     if isempty(id)
%!       b = make(args{:});
%!       opens = open_calls(family);
%!       expect_equal(numel(opens), 1, label);
%!       expect_equal(opens.args(1), index, label);
%!       expect_equal({b.SerialNumber, b.Description, b.Handle}, ...
%!                    {serials{index + 1}, descriptions{index + 1}, opens.handle}, label);
%!       assert(isempty(strfind(b.Output, 'Please select')), label);
%!       clear b
%!     else
%!       err = caught(@() make(args{:}));
%!       expect_equal(err.identifier, id, label);
%!       shown = serials;
%!       if strcmp(id, 'ftbridge:ambiguousBridge')
%!         shown = serials(1:2);
%!       end
%!       for s = shown
%!         assert(! isempty(strfind(err.message, s{1})), '%s: %s is not named', label, s{1});
%!       end
%!       expect_equal(isempty(strfind(err.message, 'OTH-1')), numel(shown) == 2, label);
%!       expect_equal(numel(open_calls(family)), 0, label);
%!     end
%!   end
%! end

## With no bridge attached every form ends in ftbridge:noSuchBridge saying so, at once.
%!test
%! for k = 1:2
%!   [family, make, description] = bridge_case(k);
%!   simbench('reset');
%!   simbench('devices', family, []);
%!   for args = {{description}, {1}, {'Serial', 'SIM30001'}, {'Description', description}, {'Index', 0}}
%!     err = caught(@() make(args{1}{:}));
%!     expect_equal(err.identifier, 'ftbridge:noSuchBridge', family);
%!     assert(! isempty(strfind(err.message, 'Attached: none.')), err.message);
%!   end
%!   expect_equal(numel(open_calls(family)), 0, family);
%! end

## A list the driver cannot give, and an open it refuses, are errors that carry the command's
## lines; nothing is left open.
%!test
%! for k = 1:2
%!   [family, make, description, opener] = bridge_case(k);
%!   lister = [opener(1:3) 'list'];
%!   failures = {
%!     'FT_CreateDeviceInfoList', ['ftbridge:' lister 'Failed'], 'could not be built (FT_CreateDeviceInfoList = 4)'
%!     'FT_GetDeviceInfoList',    ['ftbridge:' lister 'Failed'], 'could not be fetched (FT_GetDeviceInfoList = 4)'
%!     'FT_Create',               ['ftbridge:' opener 'Failed'], 'Connection failed!'
%!   };
%!   if strcmp(family, 'usb2')
%!     failures{3, 1} = 'FT_Open';
%!   end
%!   for f = 1:rows(failures)
%!     [fname, id, line] = failures{f, :};
%!     simbench('reset');
%!     simbench('fault', family, fname, 1, 4);
%!     err = caught(@() make('Serial', ['SIM' family(end) '0001']));
%!     expect_equal(err.identifier, id, [family ' ' fname]);
%!     assert(! isempty(strfind(err.message, line)), '%s %s: %s', family, fname, err.message);
%!     assert(isempty(bench_open_handles(family)), '%s %s: a bridge is open', family, fname);
%!   end
%! end

## Inputs that choose nothing are refused with ftbridge:badArgument before the driver is asked
## anything; a serial number of the field's full 16 characters is taken.
%!test
%! for k = 1:2
%!   [family, make, description, opener, bytes] = bridge_case(k);
%!   bad = {
%!     {}, {0}, {-1}, {1.5}, {[1 2]}, {{1}}, {1i}, {NaN}, {''}, {['ab' char(0) 'c']}, ...
%!     {'Serial'}, {'Serial', ''}, {'Serial', ['A' char(0)]}, {'Serial', repmat('x', 1, 17)}, ...
%!     {'Serial', 5}, {'Serial', {'A'}}, {'Description', ''}, ...
%!     {'Description', repmat('x', 1, bytes + 1)}, {'Index', -1}, {'Index', 0.5}, ...
%!     {'Index', NaN}, {'Index', Inf}, {'Index', '1'}, {'Index', [0 1]}, {'Index', 1i}, ...
%!     {'Index', []}, {'Colour', 'red'}, {5, 1}, {'Serial', 'A', 'B'}
%!   };
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', 'ABCDEFGHIJKLMNOP'));
%!   simbench('clear_transcript');
%!   for c = 1:numel(bad)
%!     err = caught(@() make(bad{c}{:}));
%!     expect_equal(err.identifier, 'ftbridge:badArgument', sprintf('%s case %d', family, c));
%!   end
%!   % The field holds bytes: a Description beyond ASCII counts its UTF-8 bytes, and the
%!   % message gives both counts.
%!   accented = repmat(char([195 169]), 1, bytes / 2 + 1);
%!   err = caught(@() make('Description', accented));
%!   expect_equal(err.identifier, 'ftbridge:badArgument', family);
%!   assert(! isempty(strfind(err.message, sprintf('holds at most %d bytes', bytes))), err.message);
%!   assert(! isempty(strfind(err.message, sprintf('has %d (%d characters)', bytes + 2, bytes / 2 + 1))), err.message);
%!   assert(isempty(simbench('transcript', family)), family);
%!   b = make('Serial', 'ABCDEFGHIJKLMNOP');
%!   expect_equal(b.SerialNumber, 'ABCDEFGHIJKLMNOP', family);
%!   clear b
%! end

## A method given too few or too many inputs is refused with ftbridge:badArgument, sends nothing
## and leaves the bridge open.
%!test
%! simbench('reset');
%! b = SupBridge('Index', 0);
%! h = HipBridge('Index', 0);
%! simbench('clear_transcript');
%! calls = {
%!   @() b.supget(), @() b.supget(1, 2), @() b.supput(1), @() b.supfifo(0), ...
%!   @() b.supflow(0, 1, 2), @() b.supblock(0, 0, 3), @() b.close(1), @() b.supshut(1), ...
%!   @() h.hipget(), @() h.hipput(1, 2, 3), @() h.hipfifo(0), @() h.hipblock(1), ...
%!   @() h.hippins(1), @() h.close(1), @() h.hipshut(1)
%! };
%! for k = 1:numel(calls)
%!   err = caught(calls{k});
%!   expect_equal(err.identifier, 'ftbridge:badArgument', func2str(calls{k}));
%!   % the message names the method as called
%!   method = regexp(func2str(calls{k}), '\.(\w+) *\(', 'tokens', 'once'){1};
%!   assert(! isempty(strfind(err.message, ['.' method ' takes'])), err.message);
%! end
%! assert(isempty(simbench('transcript', 'usb3')) && isempty(simbench('transcript', 'usb2')));
%! assert(b.IsOpen && h.IsOpen);

## A bridge opened again elsewhere (by its family's open command, by the open by index, by
## another object) takes the object's handle: the next method fails and leaves the object closed,
## close() then raises nothing, twice, and never hands the stale handle to the driver; the new
## owner's bridge stays open. A close before any failed call is as quiet.
%!test
%! for k = 1:2
%!   [family, make, description, opener] = bridge_case(k);
%!   serial = ['SIM' family(end) '0001'];
%!   prefix = opener(1:3);
%!   for taker_kind = {'open command', 'open by index', 'object'}
%!     for first = {'method', 'close'}
%!       label = sprintf('%s, %s, %s first', family, taker_kind{1}, first{1});
%!       simbench('reset');
%!       b = make('Serial', serial);
%!       stale = b.Handle;
%!       taker = take_bridge(taker_kind{1}, family, opener, description, serial);
%!       simbench('clear_transcript');
%!       if strcmp(first{1}, 'method')
%!         err = caught(@() b.([prefix 'get'])(0));
%!         expect_equal(err.identifier, ['ftbridge:' prefix 'getFailed'], label);
%!         % on a line of its own, whatever the command's last line ended with
%!         assert(! isempty(strfind(err.message, "\nThe driver no longer holds")), label);
%!         expect_equal([b.IsOpen, b.Handle], [false, 0], label);
%!         expect_error(@() b.([prefix 'get'])(0), 'ftbridge:closed');
%!         simbench('clear_transcript');
%!       end
%!       b.close();
%!       b.close();
%!       clear b
%!       T = simbench('transcript', family);
%!       expect_equal(any(strcmp({T.fn}, 'FT_Close')), false, label);
%!       expect_equal(any([T.handle] == stale), false, label);
%!       listed = {};
%!       evalc(sprintf('[listed{1:2}] = %slist();', prefix));
%!       expect_equal(listed{2}(1).IsOpen, true, [label ': the new owner''s bridge']);
%!       clear taker
%!     end
%!   end
%! end

## A failed call whose handle the driver still holds leaves the object open, also when the
## driver's list cannot be read to tell; the object then closes its bridge as usual.
%!test
%! for k = 1:2
%!   [family, make, description, opener] = bridge_case(k);
%!   prefix = opener(1:3);
%!   simbench('reset');
%!   b = make('Index', 0);
%!   handle = b.Handle;
%!   for list_fails = [false true]
%!     simbench('fault', family, {'FT_ReadPipe', 'FT_Write'}{k}, 1, 4, 'always');
%!     if list_fails
%!       simbench('fault', family, 'FT_CreateDeviceInfoList', 1, 4);
%!     end
%!     err = caught(@() b.([prefix 'put'])(1, 2));
%!     expect_equal(err.identifier, ['ftbridge:' prefix 'putFailed'], family);
%!     expect_equal([b.IsOpen, b.Handle], [true, handle], family);
%!     simbench('clear_faults');
%!   end
%!   clear b
%!   expect_equal(closes_of(family, handle), 1, family);
%! end

## SupBridge's streams: record blocks until the count with a progress line at most once a second
## and leaves the file and its side file complete; the background form reads to memory; close()
## and clear stop a running stream before the bridge is closed; a stream that ends by a failure
## raises after the file has what arrived.
%!test
%! simbench('reset');
%! simbench('set', 'fill_rate', 4e5);
%! b = SupBridge(1);
%! file = [tempname() '.u16'];
%! text = evalc('s = b.record(70000, 1e6, file);');
%! assert({s.ended, s.entries, b.StreamId}, {'count', 1e6, 0});
%! progress = regexp(text, '\.u16: \d+ entries, [0-9.]+ MB/s, \d+ s, 0 lost', 'match');
%! assert(numel(progress) >= 1 && numel(progress) <= 3, text);
%! [w0, ~, ~, w3, info] = supload(file);
%! [p0, ~, ~, p3] = simbench('pattern', 70000, 0, 1e6);
%! assert(double([w0; w3]), [p0; p3]);
%! assert({info.ended, info.entries}, {'count', 1e6});
%! delete(file); delete([file '.json']);
%!
%! b.startStream(70000, Inf, '');
%! expect_error(@() b.startStream(70000, Inf, ''), 'ftbridge:streamRunning');
%! pause(0.5);  % more than one read of 131,072 entries
%! [w0, w1, w2, w3] = b.readStream(1000);
%! [p0, p1, p2, p3] = simbench('pattern', 70000, 0, numel(w0));
%! assert(numel(w0) > 0 && isequal(double([w0; w1; w2; w3]), [p0; p1; p2; p3]));
%! id = b.StreamId;
%! handle = b.Handle;
%! b.close();
%! s = supstream('status', id);
%! assert({s.running, s.ended, b.StreamId, b.IsOpen}, {false, 'stopped', 0, false});
%! assert(closes_of('usb3', handle), 1);
%! expect_error(@() b.readStream(1), 'ftbridge:closed');
%!
%! b = SupBridge(1);
%! b.startStream(70000, Inf, '');
%! id = b.StreamId;
%! clear b
%! s = supstream('status', id);
%! assert({s.running, s.ended}, {false, 'stopped'});
%!
%! b = SupBridge(1);
%! expect_error(@() b.stopStream(), 'ftbridge:noStream');
%! expect_error(@() b.startStream(70000, 0, ''), 'ftbridge:supstreamFailed');
%! simbench('set', 'short_block', 8 * 1000);
%! file = [tempname() '.u16'];
%! expect_error(@() b.record(70000, 1e6, file), 'ftbridge:streamFailed', ...
%!              '   ---- supstream: the stream ended after 130072 entries! ----');
%! assert(b.StreamId, 0);
%! [w0, ~, ~, ~, info] = supload(file);
%! assert({numel(w0), info.entries, info.ended}, {130072, 130072, 'short'});
%! delete(file); delete([file '.json']);
%!
%! % A new object on the bridge another one streams on says that its open ends that stream; an
%! % object on a bridge with no stream, or whose stream was stopped, says nothing.
%! simbench('set', 'short_block', 0);
%! b.startStream(70000, Inf, '');
%! id = b.StreamId;
%! lastwarn('');
%! c = SupBridge(1);
%! [message, warned] = lastwarn();
%! expect_equal(warned, 'ftbridge:streamEnded', message);
%! assert(! isempty(strfind(message, sprintf('(id %d)', id))), message);
%! clear b c
%! lastwarn('');
%! b = SupBridge(1);
%! b.startStream(70000, Inf, '');
%! b.stopStream();
%! c = SupBridge(1);
%! [~, warned] = lastwarn();
%! expect_equal(warned, '', 'after the stream was stopped');
%! clear b c

## The object opens the board it chose or none. A board unplugged between the object's list read
## and its open moves the next one to the chosen index: the open command, given the serial number,
## finds another one there and closes what it opened, and the object raises the open's error
## naming the serial number. A driver that gives a closed handle's value to another board does not
## make that board the object's: the object checks its serial number too, and its close leaves the
## other board alone. Boards that share a serial number are told apart by their index.
%!test
%! for k = 1:2
%!   [family, make, description, opener] = bridge_case(k);
%!   prefix = opener(1:3);
%!   create = {'FT_Create', 'FT_Open'}{k};
%!   lab_bench(family);
%!   simbench('unplug', family, 2, create, 1);
%!   err = caught(@() make('Serial', 'LAB-B'));
%!   expect_equal(err.identifier, ['ftbridge:' opener 'Failed'], family);
%!   assert(! isempty(strfind(err.message, 'serial number ''OTH-1'', not ''LAB-B''')), err.message);
%!   assert(isempty(bench_open_handles(family)), [family ': the wrong board is left open']);
%!
%!   lab_bench(family);
%!   b = make('Serial', 'LAB-A');
%!   reused = b.Handle;
%!   evalc(sprintf('%sshut(reused);', prefix));
%!   simbench('set', 'reuse_handles', 1);
%!   opened = {};
%!   evalc(sprintf('[opened{1:3}] = %sopenindex(1, ''LAB-B'');', prefix));
%!   expect_equal([opened{1}, opened{2}], [1, reused], [family ': the handle value is given again']);
%!   simbench('clear_transcript');
%!   clear b
%!   expect_equal(closes_of(family, reused), 0, [family ': the other board was closed']);
%!   listed = {};
%!   evalc(sprintf('[listed{1:2}] = %slist();', prefix));
%!   expect_equal([listed{2}.IsOpen], [false true false], family);
%!   evalc(sprintf('%sshut(reused);', prefix));
%!
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', {'TWIN', 'TWIN'}));
%!   err = caught(@() make('Serial', 'TWIN'));
%!   expect_equal(err.identifier, 'ftbridge:ambiguousBridge', family);
%!   assert(! isempty(strfind(err.message, sprintf('%s(''Index'', ...)', class_of(family)))), err.message);
%!   b = make('Index', 1);
%!   expect_equal(b.SerialNumber, 'TWIN', family);
%!   clear b
%! end

## After `clear functions` Octave 7 refuses an existing object's protected methods, close among
## their callers; clearing the object still closes its bridge (with the plain commands), for
## both families. Run in a fresh octave-cli, so that this session's functions stay loaded.
%!test
%! octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%! code = sprintf(['addpath(''%s''); simbench(''reset''); b = SupBridge(1); h = HipBridge(1); ' ...
%!                 'clear functions; try, b.supget(0); disp(''METHOD-WORKS''); catch, end; ' ...
%!                 'clear b h; [~, l3] = suplist(); [~, l2] = hiplist(); ' ...
%!                 'printf(''OPEN=%%d %%d\\n'', l3.IsOpen, l2.IsOpen);'], fileparts(which('SupBridge')));
%! [status, out] = system(sprintf('''%s'' --norc --no-history --no-window-system --eval "%s"', ...
%!                                octave, code));
%! assert(status, 0, out);
%! assert(! isempty(strfind(out, 'OPEN=0 0')), out);
