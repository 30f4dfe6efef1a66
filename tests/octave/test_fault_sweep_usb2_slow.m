% The fault sweep of the USB 2 commands but hipblock (test_fault_sweep_hipblock_slow.m), as in
% lib/fault_sweep.m: every driver call of each command's main path failed in turn, once and
% always, with status 4 and with status 0. The table says which faults leave the documented
% outcome ok 1; every other one must end in ok 0 with outputs of the documented size and no
% data, within the bound, with no device left open.

%!test
%! opener = @() usb2_reopen();
%! closer = @(h) hipshut(h);
%! fresh = @() sweep_bench('usb2', false);
%! held = @() sweep_bench('usb2', true);
%! left_open = @() sweep_bench('usb2', false, struct('Open', true));
%! % hipopen's configuration calls are printed but do not undo the open, nor does the version call
%! configuration = {'FT_GetDriverVersion', 'FT_SetLatencyTimer', 'FT_GetLatencyTimer', ...
%!                  'FT_ResetDevice', 'FT_SetBaudRate', 'FT_SetDataCharacteristics'};
%! commands = {
%!   % name, prepare, run, sizes, bound (s), expect, opens
%!   'hipopen', fresh, @(h) call_with_outputs(3, @hipopen, 'Single RS232-HS', 0), {}, 5, ...
%!     @(fn, k, mode, status) deal(any(strcmp(fn, configuration)), false), true
%!   % a device left open by an earlier session: closed first; a failed close leaves it so
%!   'hipopen of an open device', left_open, @(h) call_with_outputs(3, @hipopen, 'Single RS232-HS', 0), {}, 5, ...
%!     @(fn, k, mode, status) deal(any(strcmp(fn, configuration)), !any(strcmp(fn, configuration))), true
%!   % a close or a bit mode reported as done is all the command can go by
%!   'hipshut', held, @(h) call_with_outputs(1, @hipshut, h), {}, 2, ...
%!     @(fn, k, mode, status) deal(status == 0, false), false
%!   'hippins', held, @(h) call_with_outputs(1, @hippins, h, 255, 1), {}, 2, ...
%!     @(fn, k, mode, status) deal(status == 0, false), false
%!   % the register read retries: a single fault costs an attempt, a lasting one every attempt;
%!   % a read line reported as sent with nothing written ends the read
%!   'hipget', held, @(h) call_with_outputs(2, @hipget, h, 5), {[1 1]}, 60, ...
%!     @(fn, k, mode, status) deal(strcmp(mode, 'once') && !(strcmp(fn, 'FT_Write') && status == 0), false), false
%!   % the device does not answer writes, and a line reported as sent with nothing written is a
%!   % failed write: every fault of its one call fails it
%!   'hipput', held, @(h) call_with_outputs(1, @hipput, h, 5, 7), {}, 2, ...
%!     @(fn, k, mode, status) deal(false, false), false
%!   'hipfifo', held, @(h) call_with_outputs(5, @hipfifo, h, 65539, 8), {[1 8], [1 8], [1 8], [1 8]}, 5, ...
%!     @hipfifo_sweep_expect, false
%! };
%! total = 0;
%! for c = 1:rows(commands)
%!   command = struct('name', commands{c, 1}, 'prepare', commands{c, 2}, 'run', commands{c, 3}, ...
%!                    'bound', commands{c, 5}, 'expect', commands{c, 6}, 'opens', commands{c, 7}, ...
%!                    'closer', closer, 'reopen', opener);
%!   command.sizes = commands{c, 4};
%!   n = fault_sweep('usb2', command, 4);
%!   printf('%s: %d faulted runs\n', commands{c, 1}, n);
%!   total = total + n;
%! end
%! clear -global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
%! assert(total > 0);
