%HIPPUT  Write one device register over a USB 2 bridge.
%   ok = hipput(handle, address, data)
%
%   Sends one 9-character register write line. The device does not acknowledge writes, so the
%   line is sent once and ok only reports that the driver accepted it; read the register back
%   with hipget to be sure.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle   the handle returned by hipopen, taken whole (a uint64 keeps all 64 bits)
%     address  register number, 0 to 4095: its low 16 bits are used (65536 writes register 0);
%              the line has room for three hexadecimal digits, and an address above 4095
%              pushes the last digit of the data out of the line
%     data     value to write: its low 16 bits are used (-1 writes 65535, 65536 writes 0)
%
%   Output
%     ok       1 when the driver sent the whole line, otherwise 0; the write is made (and ok goes to
%              ans) even when no output is requested
%
%   ok is 0 when the driver rejected the write (for example a closed handle; nothing is
%   printed), or when it took the line only in part ("FT_Write: only n of 9 bytes of <line>
%   were written!"). No error is raised, so a script can test ok.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:maxlhs              more than one output
%     hipput:notNumeric, hipput:complexInput, hipput:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     ok = hipput(h, 617, 3);
%     ok = hipshut(h);
%
%   See also HIPGET, HIPOPEN, HIPSHUT, HIPBRIDGE.
