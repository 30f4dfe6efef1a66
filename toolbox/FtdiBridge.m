classdef FtdiBridge < handle
  %FTDIBRIDGE  What SupBridge and HipBridge share: an open bridge's handle, closed once.
  %   Not used on its own. Holds the handle a family's open command returned, runs the family's
  %   commands on it with their console text captured, turns ok 0 into an error that carries
  %   that text, and closes the handle once: on close() or when the object is deleted (clear,
  %   the end of the function that holds it, an error that unwinds that function).
  %
  %   See also SUPBRIDGE, HIPBRIDGE.

  properties (SetAccess = protected)
    Handle = 0;
    Description = '';
    Output = '';
  end

  % Read-only like the others: without SetAccess, Octave would accept an assignment and ignore it.
  properties (Dependent, SetAccess = private)
    IsOpen
  end

  % Each family names its close command (Octave 7 has no abstract method declarations outside
  % @-folders, so the default here only says that a family forgot it).
  methods (Access = protected)
    function command = closeCommand(obj)
      error('ftbridge:notAFamily', '%s does not name its close command.', class(obj));
    end
  end

  methods
    function value = get.IsOpen(obj)
      value = obj.Handle ~= 0;
    end

    function close(obj)
      % The handle is forgotten before the close is reported, so a close the driver refuses is
      % not tried again: the driver no longer knows that handle, and might give it to the next
      % bridge opened.
      if ~obj.IsOpen
        return;
      end
      command = obj.closeCommand();
      handle = obj.Handle;
      obj.Handle = 0;
      results = {0};
      obj.Output = evalc('results{1} = feval(command, handle);');
      obj.requireSuccess(results{1}, command);
    end

    function delete(obj)
      % Never raises: the host calls this while it clears variables or unwinds an error.
      try
        obj.close();
      catch
      end
    end
  end

  methods (Access = protected)
    function requireOpen(obj)
      if ~obj.IsOpen
        error('ftbridge:closed', '%s: the bridge is closed; open a new %s.', class(obj), class(obj));
      end
    end

    function requireSuccess(obj, ok, command)
      if ~isequal(ok, 1)
        error(['ftbridge:' command 'Failed'], '%s: %s failed (ok = 0).\n%s', class(obj), command, ...
              obj.Output);
      end
    end

    function varargout = run(obj, command, outputs, varargin)
      % Runs command(handle, varargin{:}) with outputs outputs, the first of them ok; raises
      % ftbridge:<command>Failed when ok is 0 and returns the others.
      obj.requireOpen();
      handle = obj.Handle;
      results = cell(1, outputs);
      obj.Output = evalc('[results{:}] = feval(command, handle, varargin{:});');
      obj.requireSuccess(results{1}, command);
      varargout = results(2:end);
    end

    function open(obj, command, text, ask, number)
      % Runs the family's open command with text (and ask, when not empty). The command's prompt
      % is answered with number, so a bridge is opened by its menu number without asking the
      % user, and a Description that matches nothing ends with the answer 0 (quit) instead of a
      % prompt.
      answer = FtdiBridge.offerAnswer(number); %#ok<NASGU> removes the answer when cleared
      arguments = {text};
      if ~isempty(ask)
        arguments{end + 1} = ask;
      end
      results = cell(1, 3);
      obj.Output = evalc('[results{:}] = feval(command, arguments{:});');
      clear answer
      if ~isequal(results{1}, 1)
        error(['ftbridge:' command 'Failed'], '%s: no bridge was opened.\n%s', class(obj), obj.Output);
      end
      obj.Handle = results{2};
      obj.Description = results{3};
    end
  end

  methods (Static, Access = protected)
    function [text, number] = parseWhich(which, longestDescription, className)
      % A Description (character row) or a menu number (1, 2, ...). For a number, a text longer
      % than any Description, which matches none and so leads the command to its prompt.
      if ischar(which) && (isrow(which) || isempty(which))
        text = which;
        number = 0;
      elseif isnumeric(which) && isscalar(which) && isreal(which) && which >= 1 && which == fix(which)
        text = repmat('?', 1, longestDescription + 1);
        number = double(which);
      else
        error('ftbridge:badArgument', ...
              '%s: give a Description (character row) or a device number (1, 2, ...).', className);
      end
    end
  end

  methods (Static, Access = private)
    function cleanup = offerAnswer(number)
      % The number reaches the prompt through an input() that shadows the host's while the open
      % runs: its folder is on the path until cleanup is cleared.
      folder = fullfile(fileparts(mfilename('fullpath')), 'prompt_answer');
      warnings = warning('off', 'all');
      addpath(folder);
      warning(warnings);
      setappdata(0, 'ftbridge_device_number', number);
      cleanup = onCleanup(@() FtdiBridge.removeAnswer(folder));
    end

    function removeAnswer(folder)
      if isappdata(0, 'ftbridge_device_number')
        rmappdata(0, 'ftbridge_device_number');
      end
      warnings = warning('off', 'all');
      rmpath(folder);
      warning(warnings);
    end
  end
end
