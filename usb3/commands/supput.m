%SUPPUT  Write one 16-bit register of the device behind a USB 3 bridge.
%   ok = supput(handle, address, data)
%
%   Sends one register write frame (with its check word) and reads the device's
%   acknowledgement (0xCCCC), without retrying.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used)
%     handle   the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     address  register number, 0 to 65535: truncated toward zero, then taken modulo 65536
%     data     value to write, 0 to 65535: truncated toward zero, then taken modulo 65536
%              (-1 writes 65535, 65536 writes 0); NaN counts as 0
%
%   Output
%     ok       1 when the device acknowledged the write, otherwise 0; the write is made (and
%              ok goes to ans) even when no output is requested
%
%   ok is 0 when a transfer failed ("Transmission ERROR in supget during WriteUSB!" with the
%   driver's status) or the device did not acknowledge ("CRC ERROR in supget during
%   WriteUSB!" with the words received). No error is raised, so a script can test ok.
%
%   Limits: each of the two transfers waits at most 1 s for the device on Linux and macOS (the
%   driver's pipe time-out on Windows); a time-out is status 19, and the pipe is aborted before
%   the call returns.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:maxlhs              more than one output
%     supput:notNumeric, supput:complexInput, supput:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     ok = supput(h, 617, 1000);
%     ok = supshut(h);
%
%   See also SUPGET, SUPOPEN, SUPSHUT, SUPBRIDGE.
