%HIPGET  Read one device register over a USB 2 bridge.
%   [ok, value] = hipget(handle, address)
%
%   Discards any bytes left in the bridge's receive queue ("Bytes in buffer : n",
%   "Clearing Buffer..."), sends the 9-character register read line and waits for the device's
%   reply of four hexadecimal digits and a carriage return. An attempt sends the line up to 10
%   times; up to 10 attempts are made before ok 0.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle   the handle returned by hipopen, taken whole (a uint64 keeps all 64 bits)
%     address  register number, 0 to 4095 (the line carries three hexadecimal digits): 3.9
%              reads register 3, -1 is sent as FFF, and a larger value is cut to the three
%              leading digits of its hexadecimal text
%
%   Outputs (both are required)
%     ok       1 when a valid reply came back, otherwise 0
%     value    the register's value, 0 to 65535; 0 when ok is 0
%
%   ok is 0 when no valid reply came in all attempts: the device did not answer, answered with
%   something other than four upper-case hexadecimal digits ("Error found in string"), or the
%   driver rejected the handle ("====== Error  at FT_GetQueueStatus ======" and the status,
%   once per attempt); or at once when the driver took the read line only in part
%   ("FT_Write: only n of 9 bytes of <line> were written!"). No error is raised, so a script
%   can test ok.
%
%   The reply carries no check word: only its form is checked (four upper-case hexadecimal
%   digits and a carriage return), so a digit corrupted into another digit comes back as a
%   wrong value with ok 1. Read a register twice where a wrong value would be costly.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 2 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 2 outputs
%     hipget:notNumeric, hipget:complexInput, hipget:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: the waits are busy polls without sleeping (10,000 queue polls per send), so a
%   silent device holds the host for a while before ok 0.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     ok = hipput(h, 1, 4660);
%     [ok, value] = hipget(h, 1);
%     ok = hipshut(h);
%
%   See also HIPPUT, HIPOPEN, HIPSHUT, HIPBRIDGE.
