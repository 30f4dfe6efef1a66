function [ok, may_leave_open] = hipfifo_sweep_expect(fn, k, mode, status)
  % The outcome hipfifo's fault sweep expects (test_fault_sweep_usb2_slow.m).
  % Queue counts 1 and 2 empty the receive queue, 3 on are the wait's polls: a count reported as
  % 0 once only hides bytes for a moment. A set-up line reported as sent with nothing written is
  % a failed write, like a refused one: nothing after it is sent.
  once_zero = strcmp(mode, 'once') && status == 0;
  ok = once_zero && strcmp(fn, 'FT_GetQueueStatus');
  may_leave_open = false;
end
