classdef HipBridge < FtdiBridge
  %HIPBRIDGE  A USB 2 bridge that closes itself when the last reference goes.
  %   b = HipBridge(description)
  %   b = HipBridge(number)
  %
  %   Opens and configures a USB 2 bridge with hipopen, by its exact Description or by its
  %   number in hipopen's list (1 is the first bridge), without ever prompting, and keeps its
  %   handle. The bridge is closed once, by b.close() or when the object goes away: on clear,
  %   when the function that holds it returns, or when that function stops with an error.
  %   Failures raise errors (identifiers below) whose message carries the command's console
  %   text, instead of returning ok 0; on success the methods print nothing (the console text
  %   of the last call is in b.Output). The plain hip* commands are unchanged.
  %
  %   Properties (read-only)
  %     IsOpen       true while the bridge is open
  %     Handle       the driver handle as a double (what hipopen returned); 0 once closed
  %     Description  the opened bridge's Description
  %     Output       console text of the last command the object ran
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
  %   Opening the same bridge again (another HipBridge, or hipopen) closes this object's
  %   handle in the driver: its methods then fail with the driver's status.
  %
  %   Errors
  %     ftbridge:badArgument    the constructor's input is neither a character row nor a
  %                             positive whole number
  %     ftbridge:hipopenFailed  no bridge was opened (no match, number beyond the list, driver
  %                             refusal)
  %     ftbridge:closed         a method was called after close
  %     ftbridge:<command>Failed  the command gave ok 0, for example ftbridge:hipfifoFailed
  %     MATLAB:..., hipget:...  argument errors of the commands, unchanged
  %
  %   Example
  %     b = HipBridge('Single RS232-HS');
  %     b.hipput(1, 4660);
  %     value = b.hipget(1);
  %     [w0, w1, w2, w3] = b.hipfifo(65539, 100);
  %     clear b
  %
  %   See also HIPOPEN, HIPSHUT, SUPBRIDGE.

  methods
    function obj = HipBridge(which)
      if nargin ~= 1
        error('ftbridge:badArgument', 'HipBridge: give a Description or a device number.');
      end
      % USB 2 Descriptions are at most 64 bytes. A Description is opened without a prompt (ask
      % 0); a number is given to the prompt.
      [text, number] = FtdiBridge.parseWhich(which, 64, 'HipBridge');
      obj.open('hipopen', text, double(number > 0), number);
    end

    function value = hipget(obj, address)
      value = obj.run('hipget', 2, address);
    end

    function hipput(obj, address, data)
      obj.run('hipput', 1, address, data);
    end

    function [w0, w1, w2, w3] = hipfifo(obj, setup, count)
      [w0, w1, w2, w3] = obj.run('hipfifo', 5, setup, count);
    end

    function samples = hipblock(obj, parameter0, first, last, parameter3)
      samples = obj.run('hipblock', 2, parameter0, first, last, parameter3);
    end

    function hippins(obj, mask, mode)
      obj.run('hippins', 1, mask, mode);
    end

    function hipshut(obj)
      obj.close();
    end
  end

  methods (Access = protected)
    function command = closeCommand(~)
      command = 'hipshut';
    end
  end
end
