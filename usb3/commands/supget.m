% SUPGET  Read one 16-bit register of the device behind a USB 3 bridge.
%
%   [ok, value] = supget(handle, address)
%
%   Inputs
%     handle   the handle returned by supopen
%     address  register number; truncated toward zero and taken modulo
%              65536 (so -1 reads register 65535)
%
%   Outputs (both are required)
%     ok       1 when the device answered with a valid frame, 0 otherwise
%     value    the register's value, 0 to 65535; 0 when ok is 0
%
%   ok is 0 when the transfer failed (bad or closed handle, driver error) or
%   the answer failed its check word; the console shows which, with the
%   driver's status or the frames sent and received.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, value] = supget(h, 616);
%
%   See also SUPPUT, SUPOPEN.
