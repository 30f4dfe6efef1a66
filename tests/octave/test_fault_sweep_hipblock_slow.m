% The fault sweep of hipblock (lib/fault_sweep.m), apart from the other USB 2 commands because a
% fault that hides the window costs the full wait of 10,000 polls of 1 ms each.

%!test
%! command = struct('name', 'hipblock', 'prepare', @() sweep_bench('usb2', true), ...
%!                  'run', @(h) call_with_outputs(2, @hipblock, h, 1, 16, 47, 171), ...
%!                  'bound', 15, 'expect', @hipblock_sweep_expect, 'opens', false, ...
%!                  'closer', @(h) hipshut(h), 'reopen', @() usb2_reopen());
%! command.sizes = {[1 32]};
%! n = fault_sweep('usb2', command, 4);
%! printf('hipblock: %d faulted runs\n', n);
%! clear -global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
%! assert(n > 0);
