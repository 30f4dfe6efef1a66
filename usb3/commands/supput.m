% SUPPUT  Write one 16-bit register of the device behind a USB 3 bridge.
%
%   ok = supput(handle, address, data)
%
%   Inputs
%     handle   the handle returned by supopen
%     address  register number; truncated toward zero and taken modulo 65536
%     data     value to write; truncated toward zero and taken modulo 65536
%              (so -1 writes 65535 and 65536 writes 0)
%
%   Output
%     ok       1 when the device acknowledged the write, 0 otherwise; the
%              write is made even when no output is requested
%
%   ok is 0 when the transfer failed (bad or closed handle, driver error) or
%   the device did not acknowledge; the console shows which.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     ok = supput(h, 617, 1000);
%
%   See also SUPGET, SUPOPEN.
