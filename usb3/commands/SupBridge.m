classdef SupBridge < FtdiBridge
  %SUPBRIDGE  A USB 3 bridge that never prompts and closes itself when the last reference goes.
  %   b = SupBridge('Serial', serialNumber)
  %   b = SupBridge('Description', description)
  %   b = SupBridge('Index', index)
  %   b = SupBridge(description)
  %   b = SupBridge(number)
  %
  %   Opens a USB 3 bridge chosen from the driver's device list (suplist) and keeps its handle. The
  %   bridge is chosen by its serial number (the way to tell identical boards apart), by its
  %   Description (which must then be unique), by the driver's 0-based Index (suplist's Index), or,
  %   in the short forms, by its exact Description (the last match, as supopen chooses) or by its
  %   number in supopen's menu (1 is the first bridge). It is opened by its index with supopenindex:
  %   no menu, no prompt, nothing that waits for a person. The names 'Serial', 'Description' and
  %   'Index' may be written in any case. The bridge is closed once, by b.close() or when the object
  %   goes away: on clear, when the function that holds it returns, or when that function stops with
  %   an error. Failures raise errors (identifiers below) whose message carries the command's
  %   console text, instead of returning ok 0; on success the methods print nothing (the console
  %   text of the last call is in b.Output). The plain commands are unchanged.
  %
  %   Properties (read-only)
  %     IsOpen        true while the bridge is open
  %     Handle        the driver handle as a double (what supopenindex returned); 0 once closed
  %     Description   the opened bridge's Description
  %     SerialNumber  the opened bridge's serial number
  %     Output        console text of the last command the object ran
  %
  %   Methods: the sup* commands without the handle and without ok
  %     value = b.supget(address)
  %     b.supput(address, data)
  %     [w0, w1, w2, w3] = b.supfifo(setup, count)
  %     [w0, w1, w2, w3] = b.supflow(setup, count)
  %     samples = b.supblock(parameter0, first, last, parameter3)
  %     b.close()    (also b.supshut()): closes the bridge (stopping its stream first); a
  %                  second close does nothing
  %
  %   Streams (supstream): one at a time per bridge, its id in b.StreamId
  %     s = b.record(setup, count, file)   streams COUNT entries (Inf: until Ctrl-C) to FILE,
  %                  blocking, with a progress line (entries, MB/s, seconds, lost) at most once
  %                  a second; Ctrl-C stops it with the file intact; returns the final status
  %     b.startStream(setup, count, file)  the same in the background ('' for memory; a fifth
  %                  input sizes the ring, see supstream)
  %     [w0, w1, w2, w3] = b.readStream(n)  up to n entries of a stream to memory, uint16
  %     s = b.stopStream()  stops it and returns the final status
  %   record and stopStream raise ftbridge:streamFailed when the stream ended 'short',
  %   'timeout', 'error' or 'overrun' (the file keeps what arrived); startStream raises
  %   ftbridge:supstreamFailed when it could not start, ftbridge:streamRunning when a stream
  %   runs already on the bridge (this object's, or one started on its handle otherwise);
  %   readStream and stopStream raise ftbridge:noStream without one.
  %   Inputs are converted and checked as the commands do (see their help).
  %
  %   Opening the same bridge again (another SupBridge, supopen or supopenindex) closes this
  %   object's handle in the driver, and ends its stream; a new SupBridge that does so warns
  %   (ftbridge:streamEnded). The first method that then fails finds the handle no
  %   longer held (supholds): the object reports IsOpen false, and close() has nothing to
  %   do and raises nothing. A second close() does nothing either.
  %
  %   After `clear functions` or `clear all`, Octave 7 refuses every method of an object made
  %   before (the error says a method "has protected access"): make a new SupBridge. Clearing the
  %   old object (clear b) still closes its bridge, and so does supshut(b.Handle).
  %
  %   Errors
  %     ftbridge:badArgument      a constructor input that is no choice above: no input or an
  %                               unknown name; a text that is empty, holds a NUL or is longer
  %                               than the driver's field (serial number 16 bytes,
  %                               Description 32 bytes; as many characters when ASCII); an index that is not a whole number from 0,
  %                               a menu number that is not one from 1; a method given too few or
  %                               too many inputs
  %     ftbridge:noSuchBridge     no attached bridge matches; the message lists the serial
  %                               numbers and Descriptions of those attached ("none")
  %     ftbridge:ambiguousBridge  several attached bridges have the serial number or the
  %                               Description asked for (open one by its serial number, or
  %                               boards that share a serial number by their 'Index')
  %     ftbridge:suplistFailed    the driver's device list could not be read
  %     ftbridge:supopenFailed    the driver refused the open, or the board at the index no
  %                               longer has the serial number the list showed (unplugged
  %                               and replaced): nothing is left open
  %     ftbridge:closed           a method was called after close, or after the bridge was
  %                               opened again elsewhere
  %     ftbridge:<command>Failed  the command gave ok 0, for example ftbridge:supfifoFailed
  %     supget:notNumeric, ...    the commands' errors for a method's inputs, unchanged
  %
  %   Example
  %     [ok, list] = suplist();
  %     b = SupBridge('Serial', 'SIM30001');
  %     b.supput(1, 4660);
  %     value = b.supget(1);
  %     [w0, w1, w2, w3] = b.supfifo(3932160, 1000);
  %     clear b
  %
  %   See also SUPLIST, SUPOPENINDEX, SUPOPEN, SUPSHUT, SUPSTREAM, SUPLOAD, HIPBRIDGE.

  methods
    function obj = SupBridge(varargin)
      obj.openChosen(varargin);
      % Opening a bridge closes the handle it was open under, and so ends a stream another
      % SupBridge runs on it: said, not left to be found out.
      id = SupBridge.streamOn(obj.SerialNumber);
      if id ~= 0
        SupBridge.streamOn(obj.SerialNumber, 0);
        warning('ftbridge:streamEnded', ['%s: opening the bridge ''%s'' closed the handle ' ...
                'another SupBridge streamed on; its stream (id %d) ends.'], class(obj), ...
                obj.SerialNumber, id);
      end
    end

    function value = supget(obj, varargin)
      obj.takeInputs('supget', {'address'}, varargin);
      value = obj.run('supget', 2, varargin{:});
    end

    function supput(obj, varargin)
      obj.takeInputs('supput', {'address', 'data'}, varargin);
      obj.run('supput', 1, varargin{:});
    end

    function [w0, w1, w2, w3] = supfifo(obj, varargin)
      obj.takeInputs('supfifo', {'setup', 'count'}, varargin);
      [w0, w1, w2, w3] = obj.run('supfifo', 5, varargin{:});
    end

    function [w0, w1, w2, w3] = supflow(obj, varargin)
      obj.takeInputs('supflow', {'setup', 'count'}, varargin);
      [w0, w1, w2, w3] = obj.run('supflow', 5, varargin{:});
    end

    function samples = supblock(obj, varargin)
      obj.takeInputs('supblock', {'parameter0', 'first', 'last', 'parameter3'}, varargin);
      samples = obj.run('supblock', 2, varargin{:});
    end

    function supshut(obj, varargin)
      obj.takeInputs('supshut', {}, varargin);
      obj.close();
    end

    function s = record(obj, setup, count, file)
      % Streams COUNT entries (Inf: until Ctrl-C) to FILE, blocking, with a progress line at most
      % once a second. Ctrl-C, or an error, stops the stream with the file intact.
      obj.startStream(setup, count, file);
      id = obj.StreamId;
      finish = onCleanup(@() obj.stopQuietly(id)); %#ok<NASGU> stops the stream on Ctrl-C
      shown = tic;
      said = '';  % what the status printed (why the stream ended), for the error
      while true
        status = [];
        said = [said evalc('status = supstream(''status'', id);')];
        if ~status.running
          break;
        end
        if toc(shown) >= 1
          shown = tic;
          fprintf('%s: %d entries, %.1f MB/s, %.0f s, %d lost\n', file, status.entries, ...
                  status.rate * 8 / 1e6, status.seconds, status.lost);
        end
        pause(0.05);
      end
      s = obj.stopStream(said);
    end

    function startStream(obj, setup, count, file, ringEntries)
      % supstream('start', ...) on this bridge; one stream at a time.
      obj.requireOpen();
      if obj.StreamId ~= 0
        error('ftbridge:streamRunning', '%s: a stream runs already; stop it first.', class(obj));
      end
      arguments = {'start', obj.Handle, setup, count, file};
      if nargin > 4
        arguments{end + 1} = ringEntries;
      end
      results = {0, 0};
      obj.Output = evalc('[results{:}] = supstream(arguments{:});');
      if ~isequal(results{1}, 1) && ~isempty(strfind(obj.Output, 'runs on this bridge'))
        % Started elsewhere on the same handle (another object, or supstream itself).
        error('ftbridge:streamRunning', '%s: a stream runs on this bridge already; stop it first.\n%s', ...
              class(obj), obj.Output);
      end
      obj.requireSuccess(results{1}, 'supstream');
      obj.StreamId = results{2};
      SupBridge.streamOn(obj.SerialNumber, obj.StreamId);
    end

    function [w0, w1, w2, w3] = readStream(obj, n)
      % The next entries, at most n, of the stream to memory as uint16 rows.
      obj.requireStream();
      results = cell(1, 5);
      obj.Output = evalc('[results{:}] = supstream(''read'', obj.StreamId, n);');
      obj.requireSuccess(results{1}, 'supstream');
      [w0, w1, w2, w3] = results{2:5};
    end

    function s = stopStream(obj, said)
      % Stops the stream and returns its final status; an error when it ended by a failure
      % (ended 'short', 'timeout', 'error' or 'overrun'), the file keeping what arrived. said:
      % console text of earlier status calls, for the error's message.
      obj.requireStream();
      if nargin < 2
        said = '';
      end
      id = obj.StreamId;
      obj.StreamId = 0;
      SupBridge.forgetStream(obj.SerialNumber, id);
      s = [];
      obj.Output = [said evalc('s = supstream(''stop'', id);')];
      if any(strcmp(s.ended, {'short', 'timeout', 'error', 'overrun'}))
        error('ftbridge:streamFailed', '%s: the stream ended with ''%s'' after %d entries.\n%s', ...
              class(obj), s.ended, s.entries, obj.Output);
      end
    end

    function close(obj, varargin)
      % A running stream is stopped before the bridge is closed.
      obj.takeInputs('close', {}, varargin);
      if obj.StreamId ~= 0
        obj.stopQuietly(obj.StreamId);
      end
      close@FtdiBridge(obj);
    end
  end

  properties (SetAccess = private)
    StreamId = 0;  % the id of this bridge's stream (supstream), 0 when none
  end

  methods (Access = private)
    function requireStream(obj)
      obj.requireOpen();
      if obj.StreamId == 0
        error('ftbridge:noStream', '%s: no stream was started.', class(obj));
      end
    end

    function stopQuietly(obj, id)
      % Never raises: runs while Ctrl-C or an error unwinds record, and from close.
      if obj.StreamId == id
        obj.StreamId = 0;
      end
      SupBridge.forgetStream(obj.SerialNumber, id);
      try
        obj.Output = evalc('supstream(''stop'', id);');
      catch
      end
    end
  end

  methods (Static, Access = private)
    function id = streamOn(serial, id)
      % streamOn(serial): the id of the stream a SupBridge runs on the bridge with this serial
      % number, 0 for none; streamOn(serial, id) notes it (0: none). Kept for the session, so a
      % new object can tell that its open ends another object's stream.
      persistent streams
      if isempty(streams)
        streams = struct('serial', {}, 'id', {});
      end
      at = find(strcmp({streams.serial}, serial), 1);
      if nargin > 1
        streams(at) = [];
        if id ~= 0
          streams(end + 1) = struct('serial', serial, 'id', id);
        end
      elseif isempty(at)
        id = 0;
      else
        id = streams(at).id;
      end
    end

    function forgetStream(serial, id)
      % The stream id on this bridge has ended: no longer noted (a newer one is kept).
      if SupBridge.streamOn(serial) == id
        SupBridge.streamOn(serial, 0);
      end
    end
  end

  methods (Access = protected)
    function command = closeCommand(~)
      command = 'supshut';
    end

    function family = familyCommands(~)
      family = struct('list', 'suplist', 'open', 'supopenindex', 'holds', 'supholds', ...
                      'opener', 'supopen', 'descriptionBytes', 32, 'bridge', 'USB 3');
    end
  end
end
