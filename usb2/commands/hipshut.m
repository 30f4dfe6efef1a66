% HIPSHUT  Close a USB 2 bridge.
%   ok = hipshut(handle)
%
%   Closes the bridge that HIPOPEN opened and prints "Connection closed.". The handle names no
%   open bridge afterwards; call HIPOPEN before the next command.
%
%   Inputs
%     handle  the handle returned by HIPOPEN
%
%   Outputs
%     ok      1 when the driver closed the bridge, otherwise 0
%
%   ok 0 means the driver refused the close (for example a handle that is already closed); it
%   prints "Close failed!" and the driver's status.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     hipshut(h);
%
%   See also HIPOPEN.
