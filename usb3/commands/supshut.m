% SUPSHUT  Close a USB 3 bridge opened with supopen.
%
%   ok = supshut(handle)
%
%   Input
%     handle  the handle returned by supopen
%
%   Output
%     ok      1 when the driver closed the bridge, 0 otherwise
%
%   ok is 0 when the driver refused the close, for example for a handle that
%   is already closed or was never opened; the console shows the driver's
%   status. After a successful close the handle must not be used again.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     ok = supshut(h);
%
%   See also SUPOPEN.
