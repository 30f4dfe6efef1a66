% HIPGET  Read one device register over a USB 2 bridge.
%   [ok, value] = hipget(handle, address)
%
%   Sends the register read line and waits for the device's four-digit reply, trying up to ten
%   times. Bytes left in the bridge's receive queue are discarded first ("Bytes in buffer").
%   Both outputs are required.
%
%   Inputs
%     handle   the handle returned by HIPOPEN
%     address  register number, 0 to 4095 (3.9 reads register 3; larger values are cut to their
%              three leading hexadecimal digits)
%
%   Outputs
%     ok       1 when a valid reply came back, otherwise 0
%     value    the register's value, 0 to 65535; 0 when ok is 0
%
%   ok 0 means no valid reply in all attempts: the device did not answer, answered with
%   something other than four upper-case hexadecimal digits ("Error found in string"), or the
%   driver rejected the handle ("Error  at FT_GetQueueStatus").
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     [ok, v] = hipget(h, 616);
%
%   See also HIPPUT, HIPOPEN.
