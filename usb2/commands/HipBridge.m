classdef HipBridge < FtdiBridge
  %HIPBRIDGE  A USB 2 bridge that never prompts and closes itself when the last reference goes.
  %   b = HipBridge('Serial', serialNumber)
  %   b = HipBridge('Description', description)
  %   b = HipBridge('Index', index)
  %   b = HipBridge(description)
  %   b = HipBridge(number)
  %
  %   Opens and configures a USB 2 bridge chosen from the driver's device list (hiplist) and keeps
  %   its handle. The bridge is chosen by its serial number (the way to tell identical boards
  %   apart), by its Description (which must then be unique), by the driver's 0-based Index
  %   (hiplist's Index), or, in the short forms, by its exact Description (the last match, as
  %   hipopen chooses) or by its number in hipopen's menu (1 is the first bridge). It is opened by
  %   its index with hipopenindex: no menu, no prompt, nothing that waits for a person. The names
  %   'Serial', 'Description' and 'Index' may be written in any case. The bridge is closed once, by
  %   b.close() or when the object goes away: on clear, when the function that holds it returns, or
  %   when that function stops with an error. Failures raise errors (identifiers below) whose
  %   message carries the command's console text, instead of returning ok 0; on success the methods
  %   print nothing (the console text of the last call is in b.Output). The plain commands are
  %   unchanged.
  %
  %   Properties (read-only)
  %     IsOpen        true while the bridge is open
  %     Handle        the driver handle as a double (what hipopenindex returned); 0 once closed
  %     Description   the opened bridge's Description
  %     SerialNumber  the opened bridge's serial number
  %     Output        console text of the last command the object ran
  %
  %   Methods: the hip* commands without the handle and without ok
  %     value = b.hipget(address)
  %     b.hipput(address, data)
  %     [w0, w1, w2, w3] = b.hipfifo(setup, count)
  %     samples = b.hipblock(parameter0, first, last, parameter3)
  %     b.hippins(mask, mode)
  %     b.close()    (also b.hipshut()): closes the bridge; a second close does nothing
  %   Inputs are converted and checked as the commands do (see their help).
  %
  %   Opening the same bridge again (another HipBridge, hipopen or hipopenindex) closes this
  %   object's handle in the driver. The first method that then fails finds the handle no
  %   longer held (hipholds): the object reports IsOpen false, and close() has nothing to
  %   do and raises nothing. A second close() does nothing either.
  %
  %   After `clear functions` or `clear all`, Octave 7 refuses every method of an object made
  %   before (the error says a method "has protected access"): make a new HipBridge. Clearing the
  %   old object (clear b) still closes its bridge, and so does hipshut(b.Handle).
  %
  %   Errors
  %     ftbridge:badArgument      a constructor input that is no choice above: no input or an
  %                               unknown name; a text that is empty, holds a NUL or is longer
  %                               than the driver's field (serial number 16 bytes,
  %                               Description 64 bytes; as many characters when ASCII); an index that is not a whole number from 0,
  %                               a menu number that is not one from 1; a method given too few or
  %                               too many inputs
  %     ftbridge:noSuchBridge     no attached bridge matches; the message lists the serial
  %                               numbers and Descriptions of those attached ("none")
  %     ftbridge:ambiguousBridge  several attached bridges have the serial number or the
  %                               Description asked for (open one by its serial number, or
  %                               boards that share a serial number by their 'Index')
  %     ftbridge:hiplistFailed    the driver's device list could not be read
  %     ftbridge:hipopenFailed    the driver refused the open, or the board at the index no
  %                               longer has the serial number the list showed (unplugged
  %                               and replaced): nothing is left open
  %     ftbridge:closed           a method was called after close, or after the bridge was
  %                               opened again elsewhere
  %     ftbridge:<command>Failed  the command gave ok 0, for example ftbridge:hipfifoFailed
  %     hipget:notNumeric, ...    the commands' errors for a method's inputs, unchanged
  %
  %   Example
  %     [ok, list] = hiplist();
  %     b = HipBridge('Serial', 'SIM20001');
  %     b.hipput(1, 4660);
  %     value = b.hipget(1);
  %     [w0, w1, w2, w3] = b.hipfifo(65539, 100);
  %     clear b
  %
  %   See also HIPLIST, HIPOPENINDEX, HIPOPEN, HIPSHUT, SUPBRIDGE.

  methods
    function obj = HipBridge(varargin)
      obj.openChosen(varargin);
    end

    function value = hipget(obj, varargin)
      obj.takeInputs('hipget', {'address'}, varargin);
      value = obj.run('hipget', 2, varargin{:});
    end

    function hipput(obj, varargin)
      obj.takeInputs('hipput', {'address', 'data'}, varargin);
      obj.run('hipput', 1, varargin{:});
    end

    function [w0, w1, w2, w3] = hipfifo(obj, varargin)
      obj.takeInputs('hipfifo', {'setup', 'count'}, varargin);
      [w0, w1, w2, w3] = obj.run('hipfifo', 5, varargin{:});
    end

    function samples = hipblock(obj, varargin)
      obj.takeInputs('hipblock', {'parameter0', 'first', 'last', 'parameter3'}, varargin);
      samples = obj.run('hipblock', 2, varargin{:});
    end

    function hippins(obj, varargin)
      obj.takeInputs('hippins', {'mask', 'mode'}, varargin);
      obj.run('hippins', 1, varargin{:});
    end

    function hipshut(obj, varargin)
      obj.takeInputs('hipshut', {}, varargin);
      obj.close();
    end
  end

  methods (Access = protected)
    function command = closeCommand(~)
      command = 'hipshut';
    end

    function family = familyCommands(~)
      family = struct('list', 'hiplist', 'open', 'hipopenindex', 'holds', 'hipholds', ...
                      'opener', 'hipopen', 'descriptionBytes', 64, 'bridge', 'USB 2');
    end
  end
end
