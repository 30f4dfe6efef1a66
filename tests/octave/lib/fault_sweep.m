function cases = fault_sweep(family, command, failure_status)
  % Fails every driver call of one command's main path in turn and checks what the command makes
  % of it, in the manner of anomaly testing: the command is run once on a healthy bench to learn
  % its calls from the transcript; then, for each call name, each k = 1, 2, ... (until the armed
  % fault no longer fires), once and always, with failure_status and with status 0 (success
  % reported, nothing done), the command is run again with that fault armed. Each run must
  %   - return within four times command.bound seconds (no crash, no hang; the room is for a
  %     loaded machine, whose polls and retries stretch),
  %   - give ok as command.expect says (0 unless the documented continuation is ok 1),
  %   - give outputs of the documented size, and no data when ok is 0,
  %   - leave no device open on the bench that it did not hand back.
  % Returns the number of faulted runs.
  %
  % command fields:
  %   name     label in messages
  %   prepare  @() h: sets the bench up (and opens the handle the command takes, or returns 0)
  %   run      @(h) cell of the command's outputs, {ok, ...}
  %   sizes    cell of the sizes of outputs 2 to end
  %   bound    seconds the command takes at most on an idle machine
  %   expect   @(fn, k, mode, status) [ok, may_leave_open]: the outcome the command's
  %            documentation gives; may_leave_open excuses a device still open afterwards (a
  %            close that reported success without closing)
  %   opens    true for the open commands, whose outputs are {ok, handle, description}
  %   closer   @(h) ok of the family's close command
  %   reopen   @() {ok, h, text}: opens the family's device by description, console text kept
  h = command.prepare();
  simbench('clear_transcript');
  text = evalc('outputs = command.run(h);');
  assert(isequal(outputs{1}, 1), '%s: the main path itself fails:\n%s', command.name, text);
  T = simbench('transcript', family);
  names = unique({T.fn}, 'stable');
  release_test_handle(command, h, outputs);

  cases = 0;
  modes = {'once', 'always'};
  for n = 1:numel(names)
    fn = names{n};
    for m = 1:numel(modes)
      for status = [failure_status 0]
        for k = 1:60
          label = sprintf('%s: %s fault k=%d %s status %d', command.name, fn, k, modes{m}, status);
          h = command.prepare();
          simbench('clear_transcript');
          simbench('fault', family, fn, k, status, modes{m});
          tic;
          text = evalc('outputs = command.run(h);');
          elapsed = toc;
          fired = simbench('fired', family, fn);
          simbench('clear_faults');
          if fired == 0
            % Past the last call: the run was a healthy one.
            assert(isequal(outputs{1}, 1), '%s: no fault fired, yet ok is not 1:\n%s', label, text);
            release_test_handle(command, h, outputs);
            break;
          end
          cases = cases + 1;
          assert(k < 60, '%s: the fault still fires', label);
          % The bound catches a hang, not a slow host: the waits are counted in polls and
          % retries, which stretch on a loaded machine (two busy cores, a sanitizer build), so
          % the run may take four times the bound before it counts as one.
          assert(elapsed <= 4 * command.bound, ...
                 '%s: returned after %.1f s (bound %.1f s, %.1f s allowed)', label, elapsed, ...
                 command.bound, 4 * command.bound);
          [expected_ok, may_leave_open] = command.expect(fn, k, modes{m}, status);
          ok = outputs{1};
          assert(isequal(size(ok), [1 1]) && isequal(ok, expected_ok), ...
                 '%s: ok %s, expected %d; console:\n%s', label, mat2str(ok), expected_ok, text);
          check_outputs(command, outputs, label);
          release_test_handle(command, h, outputs);
          check_nothing_left_open(command, label, may_leave_open);
        end
      end
    end
  end
end

function check_outputs(command, outputs, label)
  if command.opens
    assert(isequal(size(outputs{2}), [1 1]), '%s: handle of size %s', label, mat2str(size(outputs{2})));
    assert(ischar(outputs{3}), '%s: description is no text', label);
    if outputs{1} == 0
      assert(outputs{2} == 0, '%s: ok 0 with handle %g', label, outputs{2});
      assert(strcmp(outputs{3}, '<none>'), '%s: ok 0 with description "%s"', label, outputs{3});
    else
      assert(outputs{2} != 0, '%s: ok 1 with handle 0', label);
    end
    return;
  end
  for i = 2:numel(outputs)
    assert(isequal(size(outputs{i}), command.sizes{i - 1}), '%s: output %d of size %s, expected %s', ...
           label, i, mat2str(size(outputs{i})), mat2str(command.sizes{i - 1}));
    if outputs{1} == 0
      assert(all(outputs{i}(:) == 0), '%s: ok 0, yet output %d holds data', label, i);
    end
  end
end

% Closes what the run leaves the test holding: a handle an open command handed back, or the
% handle the test opened for the command (unless the command was the close itself and it closed
% it). Each close must succeed: the handle was open.
function release_test_handle(command, h, outputs)
  if command.opens
    if outputs{1} == 1
      evalc('closed = command.closer(outputs{2});');
      assert(closed == 1, '%s: the handle it handed back could not be closed', command.name);
    end
  elseif h != 0
    evalc('closed = command.closer(h);');
  end
end

% An open that finds the device open closes it first and says "Device is open.": after a run
% nothing may be left open, except what the fault excuses.
function check_nothing_left_open(command, label, may_leave_open)
  reopened = command.reopen();
  assert(reopened{1} == 1, '%s: the device cannot be opened afterwards:\n%s', label, reopened{3});
  if !may_leave_open
    assert(isempty(strfind(reopened{3}, 'Device is open.')), '%s: a device was left open', label);
  end
  evalc('command.closer(reopened{2});');
end
