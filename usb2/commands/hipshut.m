%HIPSHUT  Close a USB 2 bridge opened with hipopen.
%   ok = hipshut(handle)
%
%   Passes the handle to the D2XX driver's close call once and prints "Connection closed."
%   on success. The handle names no open bridge afterwards; call hipopen before the next
%   command.
%
%   Input
%     handle  the handle returned by hipopen: a real number of any numeric class (element 1
%             is used), truncated toward zero; a uint64 keeps all 64 bits
%
%   Output
%     ok      1 when the driver closed the bridge, otherwise 0; the close is made (and ok
%             goes to ans) even when no output is requested
%
%   ok is 0 when the driver refused the close, for example for a handle that is already closed
%   or was never opened; it prints "Close failed!" and the driver's status ("ftStatus : 1"
%   for an unknown or closed handle). No error is raised, so a script can test ok.
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not exactly one input
%     MATLAB:yprime:maxlhs              more than one output
%     hipshut:notNumeric                handle is text, a cell, a struct...
%     hipshut:complexInput              handle is complex
%     hipshut:emptyInput                handle is empty
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     ok = hipshut(h);
%
%   See also HIPOPEN, HIPBRIDGE.
