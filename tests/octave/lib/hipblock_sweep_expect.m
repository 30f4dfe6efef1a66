function [ok, may_leave_open] = hipblock_sweep_expect(fn, k, mode, status)
  % The outcome hipblock's fault sweep expects (test_fault_sweep_hipblock_slow.m).
  % Lines Y000 to Y002 go out twice: one of the first six refused once is covered by its twin,
  % but one reported as sent with nothing written (status 0) ends the request. A queue count
  % reported as 0 once only delays the drain or the wait.
  once = strcmp(mode, 'once');
  ok = once && ((strcmp(fn, 'FT_Write') && k <= 6 && status != 0) || (strcmp(fn, 'FT_GetQueueStatus') && status == 0));
  may_leave_open = false;
end
