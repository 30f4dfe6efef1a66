%SUPGET  Read one 16-bit register of the device behind a USB 3 bridge.
%   [ok, value] = supget(handle, address)
%
%   Sends one register read frame (with its check word) and reads the device's answer at once,
%   without retrying. Register 0 is the device's status register.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used)
%     handle   the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     address  register number, 0 to 65535: truncated toward zero (3.9 reads register 3), then
%              taken modulo 65536 (-1 reads register 65535, 65536 reads register 0); NaN
%              counts as 0
%
%   Outputs (both are required)
%     ok       1 when the device answered with a valid frame, otherwise 0
%     value    the register's value, 0 to 65535; 0 when ok is 0
%
%   ok is 0 when a transfer failed (a bad or closed handle, a driver error: "FT_WritePipe
%   failed:" or "FT_ReadPipe failed:" with the driver's status) or the answer failed its check
%   word ("CRC ERROR in supget during ReadUSB!" with the frames sent and received). No error
%   is raised, so a script can test ok.
%
%   Limits: each of the two transfers waits at most 1 s for the device on Linux and macOS (the
%   driver's pipe time-out on Windows); a time-out is status 19, and the pipe is aborted before
%   the call returns.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 2 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 2 outputs
%     supget:notNumeric, supget:complexInput, supget:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     ok = supput(h, 1, 4660);
%     [ok, value] = supget(h, 1);
%     ok = supshut(h);
%
%   See also SUPPUT, SUPOPEN, SUPSHUT, SUPBRIDGE.
