classdef FtdiBridge < handle
  %FTDIBRIDGE  What SupBridge and HipBridge share: an open bridge's handle, closed once.
  %   Not used on its own. Chooses a bridge from the family's device list (by serial number,
  %   Description, driver index or menu number) and opens it by its driver index, never through
  %   a prompt; holds the handle, runs the family's commands on it with their console text
  %   captured, turns ok 0 into an error that carries that text, and closes the handle once: on
  %   close() or when the object is deleted (clear, the end of the function that holds it, an
  %   error that unwinds that function). Once a call fails, the object asks the driver whether
  %   it still holds the handle: a bridge that was closed or opened again elsewhere leaves the
  %   object closed (IsOpen false), and its close() then has nothing to do.
  %
  %   See also SUPBRIDGE, HIPBRIDGE.

  properties (SetAccess = protected)
    Handle = 0;
    Description = '';
    SerialNumber = '';
    Output = '';
  end

  % Read-only like the others: without SetAccess, Octave would accept an assignment and ignore it.
  properties (Dependent, SetAccess = private)
    IsOpen
  end

  % Each family names its commands (Octave 7 has no abstract method declarations outside
  % @-folders, so the defaults here only say that a family forgot them).
  methods (Access = protected)
    function command = closeCommand(obj)
      error('ftbridge:notAFamily', '%s does not name its close command.', class(obj));
    end

    function family = familyCommands(obj)
      % A struct: list, open (by index) and holds, the family's commands; opener, the open
      % command whose name a refused open's error carries; descriptionBytes, the driver's
      % Description field; bridge, the family's name in messages.
      error('ftbridge:notAFamily', '%s does not name its commands.', class(obj));
    end
  end

  methods
    function value = get.IsOpen(obj)
      value = obj.Handle ~= 0;
    end

    function close(obj, varargin)
      % The handle is forgotten before the close is reported, so a close the driver refuses is
      % not tried again: the driver no longer knows that handle, and might give it to the next
      % bridge opened. A handle the driver no longer holds (its bridge was opened again
      % elsewhere) is not passed to the driver at all.
      obj.takeInputs('close', {}, varargin);
      if ~obj.IsOpen
        return;
      end
      command = obj.closeCommand();
      handle = obj.Handle;
      obj.Handle = 0;
      if ~obj.driverHolds(handle)
        return;
      end
      results = {0};
      obj.Output = evalc('results{1} = feval(command, handle);');
      obj.requireSuccess(results{1}, command);
    end

    function delete(obj)
      % Never raises: the host calls this while it clears variables or unwinds an error.
      try
        obj.close();
      catch
        % After `clear functions` (or `clear all`) Octave 7 refuses an existing object's
        % protected methods ("has protected access"), close among their callers. The bridge is
        % still closed, with the plain commands and what the object holds, if the driver still
        % holds the handle for this serial number.
        try
          name = class(obj);
          prefix = lower(name(1:3));
          handle = obj.Handle;
          serial = obj.SerialNumber;
          held = {0, false};
          if handle ~= 0
            evalc('[held{:}] = feval([prefix ''holds''], handle, serial);');
          end
          if handle ~= 0 && (~isequal(held{1}, 1) || isequal(held{2}, true))
            evalc('feval([prefix ''shut''], handle);');
          end
        catch
        end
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

    function takeInputs(obj, method, names, given)
      % A method's inputs (given, its varargin) must be exactly those named.
      if numel(given) ~= numel(names)
        wanted = 'no inputs';
        if ~isempty(names)
          wanted = sprintf('%d inputs (%s)', numel(names), strjoin(names, ', '));
        end
        error('ftbridge:badArgument', '%s.%s takes %s; %d given.', class(obj), method, wanted, ...
              numel(given));
      end
    end

    function varargout = run(obj, command, outputs, varargin)
      % Runs command(handle, varargin{:}) with outputs outputs, the first of them ok; raises
      % ftbridge:<command>Failed when ok is 0 and returns the others. After a failure, a handle
      % the driver no longer holds is forgotten, so the object reports IsOpen false.
      obj.requireOpen();
      handle = obj.Handle;
      results = cell(1, outputs);
      obj.Output = evalc('[results{:}] = feval(command, handle, varargin{:});');
      if ~isequal(results{1}, 1) && ~obj.driverHolds(handle)
        obj.Handle = 0;
        % Some of the commands' lines end without a newline (USB 2 "ftStatus = 1"): the note
        % starts a line of its own.
        said = obj.Output;
        if ~isempty(said) && said(end) ~= char(10)
          said = [said char(10)];
        end
        obj.Output = sprintf(['%sThe driver no longer holds this handle: the bridge was closed ' ...
                              'or opened again elsewhere, and this %s is closed.\n'], ...
                             said, class(obj));
      end
      obj.requireSuccess(results{1}, command);
      varargout = results(2:end);
    end

    function openChosen(obj, args)
      % Opens the bridge the constructor's arguments choose, by its driver index.
      family = obj.familyCommands();
      [how, value] = FtdiBridge.parseChoice(args, family.descriptionBytes, class(obj));
      results = cell(1, 2);
      listed = evalc(['[results{:}] = ' family.list '();']);
      if ~isequal(results{1}, 1)
        error(['ftbridge:' family.list 'Failed'], ...
              '%s: the driver''s device list could not be read.\n%s', class(obj), listed);
      end
      list = results{2};
      index = FtdiBridge.choose(list, how, value, family.bridge, class(obj));
      % The open command takes the serial number the list read showed at that index, and opens
      % that board or none: the list may have changed since (a board unplugged moves the others
      % up), and the record opened is checked again after the open.
      serial = list([list.Index] == index).SerialNumber;
      results = cell(1, 3);
      obj.Output = evalc(['[results{:}] = ' family.open '(index, serial);']);
      if ~isequal(results{1}, 1)
        error(['ftbridge:' family.opener 'Failed'], ...
              '%s: the bridge at index %d (serial number ''%s'') was not opened.\n%s', ...
              class(obj), index, serial, obj.Output);
      end
      obj.Handle = results{2};
      obj.Description = results{3};
      obj.SerialNumber = serial;
    end

    function held = driverHolds(obj, handle)
      % False only when the driver's list was read and shows no bridge with this object's serial
      % number under handle (a driver may give a closed handle's value to another board); a list
      % that cannot be read leaves the handle to the object (true).
      family = obj.familyCommands();
      results = cell(1, 2);
      serial = obj.SerialNumber;
      evalc(['[results{:}] = ' family.holds '(handle, serial);']);
      held = ~isequal(results{1}, 1) || isequal(results{2}, true);
    end
  end

  methods (Static, Access = private)
    function [how, value] = parseChoice(args, descriptionBytes, className)
      % The constructor's forms: (text) and (number), the Description's last match and the
      % menu number from 1; ('Serial', s), ('Description', d), ('Index', k).
      usage = sprintf(['%s: give a Description or a menu number (1, 2, ...), or ''Serial'', ' ...
                       '''Description'' or ''Index'' and its value.'], className);
      names = {'serial', 'description', 'index'};
      if numel(args) == 1
        value = args{1};
        if FtdiBridge.isText(value) && any(strcmpi(char(value), names))
          error('ftbridge:badArgument', '%s: ''%s'' needs a value after it.', className, ...
                char(value));
        elseif FtdiBridge.isText(value)
          how = 'last description';
          value = FtdiBridge.checkedText(value, 'Description', descriptionBytes, className);
        elseif FtdiBridge.isWholeFrom(value, 1)
          how = 'menu number';
          value = double(value);
        else
          error('ftbridge:badArgument', '%s', usage);
        end
        return;
      end
      if numel(args) ~= 2 || ~FtdiBridge.isText(args{1})
        error('ftbridge:badArgument', '%s', usage);
      end
      [name, value] = args{:};
      switch lower(char(name))
        case 'serial'
          how = 'serial';
          value = FtdiBridge.checkedText(value, 'serial number', 16, className);
        case 'description'
          how = 'description';
          value = FtdiBridge.checkedText(value, 'Description', descriptionBytes, className);
        case 'index'
          how = 'index';
          if ~FtdiBridge.isWholeFrom(value, 0)
            error('ftbridge:badArgument', '%s: the index must be a whole number from 0.', ...
                  className);
          end
          value = double(value);
        otherwise
          error('ftbridge:badArgument', '%s', usage);
      end
    end

    function index = choose(list, how, value, bridge, className)
      % The driver index of the one listed bridge the choice names.
      switch how
        case 'serial'
          matches = find(strcmp({list.SerialNumber}, value));
          what = sprintf('the serial number ''%s''', value);
        case {'description', 'last description'}
          matches = find(strcmp({list.Description}, value));
          what = sprintf('the Description ''%s''', value);
          if strcmp(how, 'last description') && ~isempty(matches)
            matches = matches(end);
          end
        case 'index'
          matches = find([list.Index] == value);
          what = sprintf('the index %d', value);
        case 'menu number'
          matches = find([list.Index] == value - 1);
          what = sprintf('the menu number %d', value);
      end
      if isempty(matches)
        error('ftbridge:noSuchBridge', '%s: no %s bridge has %s. Attached: %s.', className, ...
              bridge, what, FtdiBridge.describe(list));
      end
      if numel(matches) > 1
        % Boards that share a serial number too can be told apart only by their index.
        if strcmp(how, 'serial')
          hint = sprintf('by its index, %s(''Index'', ...)', className);
        else
          hint = sprintf('by its serial number, %s(''Serial'', ...)', className);
        end
        error('ftbridge:ambiguousBridge', '%s: %d %s bridges have %s: %s. Open one %s.', ...
              className, numel(matches), bridge, what, FtdiBridge.describe(list(matches)), hint);
      end
      index = list(matches).Index;
    end

    function text = describe(list)
      % The listed bridges as "serial number 'Description'", or "none".
      if isempty(list)
        text = 'none';
        return;
      end
      entries = arrayfun(@(b) sprintf('%s ''%s''', b.SerialNumber, b.Description), list, ...
                         'UniformOutput', false);
      text = strjoin(entries, ', ');
    end

    function yes = isText(value)
      yes = (ischar(value) && (isrow(value) || isempty(value))) || ...
            (isa(value, 'string') && isscalar(value));
    end

    function text = checkedText(value, what, longest, className)
      % A Serial or Description value: text that is not empty, holds no NUL and fits the
      % driver's field of longest bytes.
      if ~FtdiBridge.isText(value)
        error('ftbridge:badArgument', '%s: the %s must be text.', className, what);
      end
      text = char(value);
      if isempty(text) || any(text == char(0))
        error('ftbridge:badArgument', ...
              '%s: the %s must be a text that is not empty and holds no NUL.', className, what);
      end
      % The driver's field holds bytes (UTF-8 for text beyond ASCII): the limit is in bytes,
      % and the message says how many characters those are.
      bytes = unicode2native(text, 'UTF-8');
      if numel(bytes) > longest
        characters = sum(bitand(bytes, 192) ~= 128);
        error('ftbridge:badArgument', ['%s: a %s holds at most %d bytes; ''%s'' has %d ' ...
              '(%d characters).'], className, what, longest, text, numel(bytes), characters);
      end
    end

    function yes = isWholeFrom(value, first)
      yes = isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value) && ...
            value >= first && value == fix(value);
    end
  end
end
