%SUPSHUT  Close a USB 3 bridge opened with supopen.
%   ok = supshut(handle)
%
%   Passes the handle to the D3XX driver's close call once and prints "Connection closed."
%   on success. The handle names no open bridge afterwards.
%
%   Input
%     handle  the handle returned by supopen: a real number of any numeric class (element 1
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
%   Stop a stream of this bridge (supstream('stop', id), or its bridge object's stopStream)
%   before closing it: closed under a running stream, the driver refuses the stream's reads and
%   the stream ends with 'error' (status 1), keeping the entries that had arrived.
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not exactly one input
%     MATLAB:yprime:maxlhs              more than one output
%     supshut:notNumeric                handle is text, a cell, a struct...
%     supshut:complexInput              handle is complex
%     supshut:emptyInput                handle is empty
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     ok = supshut(h);
%
%   See also SUPOPEN, SUPBRIDGE.
