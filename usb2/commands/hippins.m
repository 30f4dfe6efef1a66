% HIPPINS  Set the bit mode of a USB 2 bridge.
%   ok = hippins(handle, mask, mode)
%
%   Passes MASK and MODE (truncated to integers, 8 bits each) to the driver's set-bit-mode call.
%   Prints nothing on success.
%
%   Inputs
%     handle  the handle returned by HIPOPEN
%     mask    pin direction mask, 0 to 255 (255.9 is taken as 255)
%     mode    bit mode, 0 to 255 (0 = reset to the serial mode set by HIPOPEN)
%
%   Outputs
%     ok      1 when the driver accepted the mode, otherwise 0
%
%   ok 0 means the driver rejected the call; its status is printed.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     ok = hippins(h, 255, 64);
%
%   See also HIPOPEN, HIPSHUT.
