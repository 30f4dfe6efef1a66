## The commands that work from the driver's device list without a menu or a prompt, for both
## families: suplist and hiplist (the list as a struct array), supopenindex and hipopenindex (the
## open at a list index), supholds and hipholds (whether a handle is still the driver's). Their
## argument counts and input reading are in test_command_arguments.m, their driver calls in
## test_call_sequences.m.

%!function [family, lister, opener, holder, closer] = family_case(k)
%!  cases = {
%!    'usb3', @suplist, @supopenindex, @supholds, @supshut
%!    'usb2', @hiplist, @hipopenindex, @hipholds, @hipshut
%!  };
%!  [family, lister, opener, holder, closer] = cases{k, :};
%!endfunction

%!function [text, outputs] = run_command(nout, command, varargin)
%!  % The command's console text and its outputs.
%!  outputs = {};
%!  text = evalc('outputs = call_with_outputs(nout, command, varargin{:});');
%!endfunction

%!function expect_empty_list(list, label)
%!  expect_equal(size(list), [1 0], label);
%!  expect_equal(fieldnames(list)', {'Index', 'Flags', 'Type', 'ID', 'LocId', 'SerialNumber', ...
%!                                   'Description', 'IsOpen'}, label);
%!endfunction

## The list as the driver has it: every record's fields in the driver's order, a full-length
## Description and serial number (no terminating zero in the record) read whole and no further,
## an open device flagged, a 0-based Index; nothing printed.
%!test
%! for k = 1:2
%!   [family, lister] = family_case(k);
%!   bytes = {32, 64}{k};
%!   long = char('a' + mod(0:bytes - 1, 26));
%!   layout = struct('Description', {'Lab board', 'Lab board', long}, ...
%!                   'SerialNumber', {'LAB-A', 'LAB-B', 'ABCDEFGHIJKLMNOP'}, ...
%!                   'Type', {9, 10, 4294967295}, 'ID', {1, 2, 4294967295}, 'LocId', {7, 8, 0}, ...
%!                   'Open', {false, true, false});
%!   simbench('reset');
%!   simbench('devices', family, layout);
%!   [text, outputs] = run_command(2, lister);
%!   expect_equal(text, '', family);
%!   expect_equal(outputs{1}, 1, family);
%!   list = outputs{2};
%!   expect_equal(size(list), [1 3], family);
%!   expect_equal([list.Index], [0 1 2], family);
%!   expect_equal({list.SerialNumber}, {layout.SerialNumber}, family);
%!   expect_equal({list.Description}, {layout.Description}, family);
%!   expect_equal([list.Type; list.ID; list.LocId], [layout.Type; layout.ID; layout.LocId], family);
%!   expect_equal([list.IsOpen], [false true false], family);
%!   expect_equal(class([list.IsOpen]), 'logical', family);
%!   speed = {4, 2}{k};
%!   expect_equal([list.Flags], [speed, speed + 1, speed], family);
%! end

## A record with no serial number and no Description: both are '' (0 x 0), as the help says.
%!test
%! for k = 1:2
%!   [family, lister] = family_case(k);
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', '', 'Description', ''));
%!   [~, outputs] = run_command(2, lister);
%!   expect_equal({size(outputs{2}.SerialNumber), size(outputs{2}.Description)}, {[0 0], [0 0]}, family);
%! end

## No bridge attached: ok 1 and a 1 x 0 list with the fields; a list the driver cannot build or
## fetch: ok 0, the same empty list and one line naming the call and its status.
%!test
%! for k = 1:2
%!   [family, lister] = family_case(k);
%!   name = func2str(lister);
%!   simbench('reset');
%!   simbench('devices', family, []);
%!   [text, outputs] = run_command(2, lister);
%!   expect_equal({text, outputs{1}}, {'', 1}, [family ' none attached']);
%!   expect_empty_list(outputs{2}, [family ' none attached']);
%!   failures = {
%!     'FT_CreateDeviceInfoList', 4, sprintf('%s: the driver''s device list could not be built (FT_CreateDeviceInfoList = 4).\n', name)
%!     'FT_GetDeviceInfoList',    2, sprintf('%s: the driver''s device list could not be fetched (FT_GetDeviceInfoList = 2).\n', name)
%!   };
%!   for f = 1:rows(failures)
%!     [fname, status, line] = failures{f, :};
%!     simbench('reset');
%!     simbench('fault', family, fname, 1, status);
%!     [text, outputs] = run_command(2, lister);
%!     expect_equal({text, outputs{1}}, {line, 0}, [family ' ' fname]);
%!     expect_empty_list(outputs{2}, [family ' ' fname]);
%!   end
%! end

## The open at an index opens exactly that record among identical boards, with the open
## command's lines, and closes first a device the list shows open; the USB 2 bridge is
## configured as hipopen configures it. An index with no record, and a list that cannot be read,
## open nothing.
%!test
%! for k = 1:2
%!   [family, lister, opener, holder, closer] = family_case(k);
%!   name = func2str(opener);
%!   simbench('reset');
%!   simbench('devices', family, struct('Description', {'Lab board', 'Lab board'}, ...
%!                                      'SerialNumber', {'LAB-A', 'LAB-B'}, 'Open', {false, true}));
%!   simbench('clear_transcript');
%!   [text, outputs] = run_command(3, opener, 1);
%!   expect_equal(outputs{1}, 1, name);
%!   expect_equal(outputs{3}, 'Lab board', name);
%!   T = simbench('transcript', family);
%!   opens = T(ismember({T.fn}, {'FT_Create', 'FT_Open'}));
%!   expect_equal([numel(opens), opens.args(1), opens.handle], [1, 1, outputs{2}], name);
%!   closes = T(strcmp({T.fn}, 'FT_Close'));
%!   expect_equal(numel(closes), 1, [name ': the open device is closed first']);
%!   assert(find(strcmp({T.fn}, 'FT_Close')) < find(ismember({T.fn}, {'FT_Create', 'FT_Open'})));
%!   assert(! isempty(strfind(text, "Device is open.\nClosing device...\nConnecting to device 2... \nConnected!\n")), text);
%!   if strcmp(family, 'usb2')
%!     bridge = simbench('bridge', 2);
%!     expect_equal([bridge.latency, bridge.baud, bridge.word_length], [2, 230400, 8], name);
%!   end
%!   [~, listed] = run_command(2, lister);
%!   expect_equal([listed{2}.IsOpen], [false true], name);
%!   evalc('closer(outputs{2});');
%!   refusals = {
%!     2,   sprintf('%s: no bridge at index 2; 2 attached.\n', name)
%!     2^40, sprintf('%s: no bridge at index 1099511627776; 2 attached.\n', name)
%!   };
%!   for r = 1:rows(refusals)
%!     simbench('clear_transcript');
%!     [text, outputs] = run_command(3, opener, refusals{r, 1});
%!     expect_equal({text, outputs{:}}, {refusals{r, 2}, 0, 0, '<none>'}, name);
%!     T = simbench('transcript', family);
%!     expect_equal({T.fn}, {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList'}, name);
%!   end
%!   simbench('fault', family, 'FT_CreateDeviceInfoList', 1, 4);
%!   [text, outputs] = run_command(3, opener, 0);
%!   expect_equal({text, outputs{:}}, {sprintf(['%s: the driver''s device list could not be ' ...
%!                 'built (FT_CreateDeviceInfoList = 4).\n'], name), 0, 0, '<none>'}, name);
%!   simbench('reset');
%!   simbench('devices', family, []);
%!   [text, outputs] = run_command(3, opener, 0);
%!   expect_equal({text, outputs{1}}, {sprintf('%s: no bridge at index 0; 0 attached.\n', name), 0}, name);
%! end

## A refused open prints the open command's failure lines and returns nothing.
%!test
%! for k = 1:2
%!   [family, lister, opener] = family_case(k);
%!   create = {'FT_Create', 'FT_Open'}{k};
%!   simbench('reset');
%!   simbench('fault', family, create, 1, 2);
%!   [text, outputs] = run_command(3, opener, 0);
%!   expect_equal(outputs, {0, 0, '<none>'}, family);
%!   assert(! isempty(strfind(text, 'Connection failed! ')), text);
%!   assert(isempty(bench_open_handles(family)), family);
%! end

## A handle is held while its bridge is open under it, and not once it was closed or the bridge
## opened again, nor for 0 or a number the driver never gave; the handle is compared whole
## (2^63 and above, as uint64 too) and never reaches the driver. A list that cannot be read
## gives ok 0, held false and its line.
%!test
%! for k = 1:2
%!   [family, lister, opener, holder, closer] = family_case(k);
%!   name = func2str(holder);
%!   simbench('reset');
%!   simbench('set', [family '_handle_base'], 2^63 + 4096);
%!   [~, opened] = run_command(3, opener, 0);
%!   h = opened{2};
%!   simbench('clear_transcript');
%!   cases = {
%!     h,              true
%!     uint64(h),      true
%!     uint64(h) + 1,  false
%!     uint64(h) - 4096, false
%!     0,              false
%!   };
%!   for c = 1:rows(cases)
%!     [text, outputs] = run_command(2, holder, cases{c, 1});
%!     expect_equal({text, outputs{:}}, {'', 1, cases{c, 2}}, sprintf('%s case %d', name, c));
%!   end
%!   T = simbench('transcript', family);
%!   expect_equal(unique({T.fn}), {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList'}, name);
%!   expect_equal(unique([T.handle]), 0, name);
%!   [~, again] = run_command(3, opener, 0);
%!   [~, outputs] = run_command(2, holder, h);
%!   expect_equal(outputs, {1, false}, [name ' after the bridge was opened again']);
%!   [~, outputs] = run_command(2, holder, again{2});
%!   expect_equal(outputs, {1, true}, [name ' the new handle']);
%!   evalc('closer(again{2});');
%!   [~, outputs] = run_command(2, holder, again{2});
%!   expect_equal(outputs, {1, false}, [name ' after the close']);
%!   simbench('fault', family, 'FT_GetDeviceInfoList', 1, 4);
%!   [text, outputs] = run_command(2, holder, again{2});
%!   expect_equal({text, outputs{:}}, {sprintf(['%s: the driver''s device list could not be ' ...
%!                 'fetched (FT_GetDeviceInfoList = 4).\n'], name), 0, false}, name);
%! end

%!function expect_refused(label, fn, id, text)
%!  try
%!    fn();
%!  catch err
%!    expect_equal(err.identifier, id, label);
%!    assert(! isempty(strfind(err.message, text)), '%s: %s', label, err.message);
%!    return;
%!  end
%!  error('%s: no error', label);
%!endfunction

## An index that is not a whole number from 0 could only select a board by rounding or by its
## first element (a str2double of bad text is NaN, which would be board 0): it is refused with
## the objects' identifier before the driver is asked anything, and the bridge already open on
## board 0 stays open. Whole numbers of any numeric class are taken.
%!test
%! for k = 1:2
%!   [family, lister, opener, holder, closer] = family_case(k);
%!   name = func2str(opener);
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', {'LAB-A', 'LAB-B'}));
%!   [~, held] = run_command(3, opener, 0);
%!   simbench('clear_transcript');
%!   bad = {NaN, -0.5, 0.5, 1.9, -1, Inf, -Inf, true, false, [1 0], [0; 1], sparse(1), ...
%!          sparse(0), int8(-1), str2double('one')};
%!   for b = 1:numel(bad)
%!     expect_refused(sprintf('%s case %d', name, b), @() call_with_outputs(3, opener, bad{b}), ...
%!                    'ftbridge:badArgument', 'the index must be a whole number from 0');
%!   end
%!   expect_equal(numel(simbench('transcript', family)), 0, name);
%!   [~, outputs] = run_command(2, holder, held{2});
%!   expect_equal(outputs, {1, true}, [name ': board 0 stays open']);
%!   for good = {uint8(1), int64(1), single(1), 1}
%!     [~, outputs] = run_command(3, opener, good{1});
%!     expect_equal(outputs{1}, 1, [name ' ' class(good{1})]);
%!   end
%!   evalc('closer(outputs{2});');
%! end

## With a serial number the open takes that board or none. The board at the index with another
## serial number is refused with a line naming both, and is not touched (not even closed when it
## is open); the right one is opened and its serial number is on the console. A board unplugged
## between the list read that chose the index and the open moves the next board to that index:
## the list read after the open shows the other serial number, and the bridge opened is closed
## again. A serial number that no record could hold is refused before the driver is asked.
%!test
%! for k = 1:2
%!   [family, lister, opener, holder, closer] = family_case(k);
%!   name = func2str(opener);
%!   create = {'FT_Create', 'FT_Open'}{k};
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', {'LAB-A', 'LAB-B', 'LAB-C'}, ...
%!                                      'Open', {false, true, false}));
%!   simbench('clear_transcript');
%!   [text, outputs] = run_command(3, opener, 1, 'LAB-C');
%!   line = sprintf('%s: the bridge at index 1 has serial number ''LAB-B'', not ''LAB-C''; nothing was opened.\n', name);
%!   expect_equal({text, outputs{:}}, {line, 0, 0, '<none>'}, name);
%!   T = simbench('transcript', family);
%!   expect_equal({T.fn}, {'FT_CreateDeviceInfoList', 'FT_GetDeviceInfoList'}, name);
%!   [text, outputs] = run_command(3, opener, 2, 'LAB-C');
%!   expect_equal(outputs{1}, 1, name);
%!   assert(! isempty(strfind(text, sprintf('\t Serial number = LAB-C\n'))), text);
%!   [~, held] = run_command(2, holder, outputs{2}, 'LAB-C');
%!   [~, other] = run_command(2, holder, outputs{2}, 'LAB-B');
%!   expect_equal({held{2}, other{2}}, {true, false}, [name ': the handle checked with its serial']);
%!   evalc('closer(outputs{2});');
%!   % The layout changes at the open: LAB-B is unplugged, LAB-C moves to index 1.
%!   simbench('reset');
%!   simbench('devices', family, struct('SerialNumber', {'LAB-A', 'LAB-B', 'LAB-C'}));
%!   simbench('unplug', family, 2, create, 1);
%!   simbench('clear_transcript');
%!   [text, outputs] = run_command(3, opener, 1, 'LAB-B');
%!   expect_equal(outputs, {0, 0, '<none>'}, [name ' unplugged']);
%!   line = sprintf('%s: the bridge opened has serial number ''LAB-C'', not ''LAB-B''; it is closed again.\n', name);
%!   assert(! isempty(strfind(text, line)), text);
%!   assert(isempty(strfind(text, 'Serial number = ')), text);
%!   assert(isempty(bench_open_handles(family)), [name ': the wrong board is left open']);
%!   simbench('reset');
%!   simbench('clear_transcript');
%!   bad = {5, {'A'}, ['AB'; 'CD'], ['A' char(0)], repmat('x', 1, 17)};
%!   for b = 1:numel(bad)
%!     expect_refused(sprintf('%s serial %d', name, b), @() call_with_outputs(3, opener, 0, bad{b}), ...
%!                    'ftbridge:badArgument', 'the serial number');
%!     expect_refused(sprintf('%s serial %d', func2str(holder), b), ...
%!                    @() call_with_outputs(2, holder, 1, bad{b}), 'ftbridge:badArgument', ...
%!                    'the serial number');
%!   end
%!   expect_equal(numel(simbench('transcript', family)), 0, name);
%!   [~, outputs] = run_command(3, opener, 0, repmat('S', 1, 0));
%!   expect_equal(outputs{1}, 0, [name ': an empty serial number is one no board here has']);
%! end
