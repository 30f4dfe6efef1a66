% HIPPUT  Write one device register over a USB 2 bridge.
%   ok = hipput(handle, address, data)
%
%   Sends one register write line. The device does not acknowledge writes, so the write is sent
%   once and ok only reports that the driver accepted the line.
%
%   Inputs
%     handle   the handle returned by HIPOPEN
%     address  register number, 0 to 4095; its low 16 bits are used (65536 writes register 0)
%     data     value to write; its low 16 bits are used (-1 writes 65535, 65536 writes 0)
%
%   Outputs
%     ok       1 when the driver sent the line, otherwise 0
%
%   ok 0 means the driver rejected the write (for example a closed handle); nothing is printed.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     hipput(h, 617, 3);
%
%   See also HIPGET, HIPOPEN.
