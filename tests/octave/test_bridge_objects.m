## SupBridge and HipBridge on the bench: they open without a prompt, run the family's commands
## on their handle, turn ok 0 into errors that carry the console text, and close their bridge
## exactly once, whichever way the object goes (the bench's transcript shows the close).

%!function [family, make, description, other] = bridge_case(k)
%!  cases = {
%!    'usb3', @SupBridge, 'FTDI SuperSpeed-FIFO Bridge', 'Second USB 3'
%!    'usb2', @HipBridge, 'Single RS232-HS',             'Second USB 2'
%!  };
%!  [family, make, description, other] = cases{k, :};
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
%!   assert(isempty(strfind(path(), 'prompt_answer')));
%!   assert(! isappdata(0, 'ftbridge_device_number'));
%!   assert(exist('input'), 5);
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

## Failures are errors: a refused open, a command that gives ok 0 (its console text is in the
## message), a refused close, a constructor input that is neither text nor a number. Argument
## errors of the commands come through unchanged.
%!test
%! simbench('reset');
%! expect_error(@() SupBridge('no such bridge'), 'ftbridge:supopenFailed');
%! expect_error(@() SupBridge(2), 'ftbridge:supopenFailed');
%! expect_error(@() HipBridge('no such bridge'), 'ftbridge:hipopenFailed');
%! expect_error(@() HipBridge(2), 'ftbridge:hipopenFailed');
%! assert(isempty(strfind(path(), 'prompt_answer')));
%! assert(isempty(bench_open_handles('usb3')) && isempty(bench_open_handles('usb2')));
%! for bad = {0, -1, 1.5, [1 2], {1}, 1i}
%!   expect_error(@() SupBridge(bad{1}), 'ftbridge:badArgument');
%!   expect_error(@() HipBridge(bad{1}), 'ftbridge:badArgument');
%! end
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
