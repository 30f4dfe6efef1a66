classdef SupBridge < FtdiBridge
  %SUPBRIDGE  A USB 3 bridge that closes itself when the last reference goes.
  %   b = SupBridge(description)
  %   b = SupBridge(number)
  %
  %   Opens a USB 3 bridge with supopen, by its exact Description or by its number in supopen's
  %   menu (1 is the first bridge), without ever prompting, and keeps its handle. The bridge is
  %   closed once, by b.close() or when the object goes away: on clear, when the function that
  %   holds it returns, or when that function stops with an error. Failures raise errors
  %   (identifiers below) whose message carries the command's console text, instead of
  %   returning ok 0; on success the methods print nothing (the console text of the last call is
  %   in b.Output). The plain sup* commands are unchanged.
  %
  %   Properties (read-only)
  %     IsOpen       true while the bridge is open
  %     Handle       the driver handle as a double (what supopen returned); 0 once closed
  %     Description  the opened bridge's Description
  %     Output       console text of the last command the object ran
  %
  %   Methods: the sup* commands without the handle and without ok
  %     value = b.supget(address)
  %     b.supput(address, data)
  %     [w0, w1, w2, w3] = b.supfifo(setup, count)
  %     [w0, w1, w2, w3] = b.supflow(setup, count)
  %     samples = b.supblock(parameter0, first, last, parameter3)
  %     b.close()    (also b.supshut()): closes the bridge; a second close does nothing
  %   Inputs are converted and checked as the commands do (see their help).
  %
  %   Opening the same bridge again (another SupBridge, or supopen) closes this object's
  %   handle in the driver: its methods then fail with the driver's status.
  %
  %   Errors
  %     ftbridge:badArgument    the constructor's input is neither a character row nor a
  %                             positive whole number
  %     ftbridge:supopenFailed  no bridge was opened (no match, number beyond the menu, driver
  %                             refusal)
  %     ftbridge:closed         a method was called after close
  %     ftbridge:<command>Failed  the command gave ok 0, for example ftbridge:supfifoFailed
  %     MATLAB:..., supget:...  argument errors of the commands, unchanged
  %
  %   Example
  %     b = SupBridge('FTDI SuperSpeed-FIFO Bridge');
  %     b.supput(1, 4660);
  %     value = b.supget(1);
  %     [w0, w1, w2, w3] = b.supfifo(3932160, 1000);
  %     clear b
  %
  %   See also SUPOPEN, SUPSHUT, HIPBRIDGE.

  methods
    function obj = SupBridge(which)
      if nargin ~= 1
        error('ftbridge:badArgument', 'SupBridge: give a Description or a device number.');
      end
      % USB 3 Descriptions are at most 32 bytes.
      [text, number] = FtdiBridge.parseWhich(which, 32, 'SupBridge');
      obj.open('supopen', text, [], number);
    end

    function value = supget(obj, address)
      value = obj.run('supget', 2, address);
    end

    function supput(obj, address, data)
      obj.run('supput', 1, address, data);
    end

    function [w0, w1, w2, w3] = supfifo(obj, setup, count)
      [w0, w1, w2, w3] = obj.run('supfifo', 5, setup, count);
    end

    function [w0, w1, w2, w3] = supflow(obj, setup, count)
      [w0, w1, w2, w3] = obj.run('supflow', 5, setup, count);
    end

    function samples = supblock(obj, parameter0, first, last, parameter3)
      samples = obj.run('supblock', 2, parameter0, first, last, parameter3);
    end

    function supshut(obj)
      obj.close();
    end
  end

  methods (Access = protected)
    function command = closeCommand(~)
      command = 'supshut';
    end
  end
end
