%HIPPINS  Set the bit mode of a USB 2 bridge.
%   ok = hippins(handle, mask, mode)
%
%   Passes MASK and MODE to the D2XX driver's set-bit-mode call once. Prints nothing on
%   success. Mode 0 resets the bit mode: the bridge then works as its EEPROM sets it up (for
%   the bridges hipfifo serves, the serial mode at the baud hipopen set); other modes are the
%   bridge's own (for example 64, synchronous FIFO, on an FT232H). Mask 255 with mode 64 is the
%   fast mode that brings hipfifo's largest counts in time, which the 230,400 baud of the serial
%   mode cannot (see HIPFIFO).
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle  the handle returned by hipopen, taken whole (a uint64 keeps all 64 bits)
%     mask    pin direction mask, 0 to 255: its low 8 bits are used (255.9 is taken as 255,
%             256 as 0)
%     mode    bit mode, 0 to 255: its low 8 bits are used
%
%   Output
%     ok      1 when the driver accepted the mode, otherwise 0; the call is made (and ok goes
%             to ans) even when no output is requested
%
%   ok is 0 when the driver rejected the call, for example for a closed handle; it prints
%   "ftStatus : " and the driver's status. No error is raised, so a script can test ok.
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:maxlhs              more than one output
%     hippins:notNumeric, hippins:complexInput, hippins:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     ok = hippins(h, 255, 64);
%     ok = hippins(h, 0, 0);
%     ok = hipshut(h);
%
%   See also HIPOPEN, HIPSHUT, HIPBRIDGE.
