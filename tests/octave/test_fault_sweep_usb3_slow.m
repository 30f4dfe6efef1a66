% The fault sweep of the USB 3 commands (see lib/fault_sweep.m): every driver call of each
% command's main path failed in turn, once and always, with status 4 and with status 0. The table
% below says, per command, which faults leave the documented outcome ok 1; every other fault must
% end in ok 0 with outputs of the documented size and no data, within the command's bound, with
% no device left open.

%!test
%! opener = @() usb3_reopen();
%! closer = @(h) supshut(h);
%! never = @(fn, k, mode, status) deal(0, false);
%! fresh = @() sweep_bench('usb3', false);
%! held = @() sweep_bench('usb3', true);
%! left_open = @() sweep_bench('usb3', false, struct('Open', true));
%! commands = {
%!   % name, prepare, run, sizes, bound (s), expect, opens
%!   'supopen', fresh, @(h) call_with_outputs(3, @supopen, 'FTDI SuperSpeed-FIFO Bridge'), {}, 5, ...
%!     @(fn, k, mode, status) deal(strcmp(fn, 'FT_GetDriverVersion'), false), true
%!   % a device left open by an earlier session: closed first; a failed close leaves it so
%!   'supopen of an open device', left_open, @(h) call_with_outputs(3, @supopen, 'FTDI SuperSpeed-FIFO Bridge'), {}, 5, ...
%!     @(fn, k, mode, status) deal(strcmp(fn, 'FT_GetDriverVersion'), !strcmp(fn, 'FT_GetDriverVersion')), true
%!   % a close reported as done is all the command can go by
%!   'supshut', held, @(h) call_with_outputs(1, @supshut, h), {}, 2, ...
%!     @(fn, k, mode, status) deal(status == 0, false), false
%!   'supget', held, @(h) call_with_outputs(2, @supget, h, 1), {[1 1]}, 2, never, false
%!   'supput', held, @(h) call_with_outputs(1, @supput, h, 1, 4660), {}, 2, never, false
%!   'supfifo', held, @(h) call_with_outputs(5, @supfifo, h, 70000, 8), {[1 8], [1 8], [1 8], [1 8]}, 10, never, false
%!   % the release of the overlapped record is not examined
%!   'supflow', held, @(h) call_with_outputs(5, @supflow, h, 70000, 8), {[1 8], [1 8], [1 8], [1 8]}, 15, ...
%!     @(fn, k, mode, status) deal(strcmp(fn, 'FT_ReleaseOverlapped'), false), false
%!   'supblock', held, @(h) call_with_outputs(2, @supblock, h, 1, 100, 131, 2), {[1 32]}, 10, never, false
%! };
%! total = 0;
%! for c = 1:rows(commands)
%!   command = struct('name', commands{c, 1}, 'prepare', commands{c, 2}, 'run', commands{c, 3}, ...
%!                    'bound', commands{c, 5}, 'expect', commands{c, 6}, 'opens', commands{c, 7}, ...
%!                    'closer', closer, 'reopen', opener);
%!   command.sizes = commands{c, 4};
%!   n = fault_sweep('usb3', command, 4);
%!   printf('%s: %d faulted runs\n', commands{c, 1}, n);
%!   total = total + n;
%! end
%! clear -global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
%! assert(total > 0);
