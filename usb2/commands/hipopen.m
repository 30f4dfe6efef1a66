%HIPOPEN  List the attached USB 2 bridges, open one and configure it.
%   [ok, handle, description] = hipopen(text, ask)
%
%   Prints the number of USB 2 bridges the D2XX driver lists and one numbered line each, and
%   opens the one whose Description equals TEXT exactly (byte for byte, case-sensitive; when
%   several match, the last one). When none matches and ASK is non-zero, it asks for a number
%   from the list with the host's input prompt "Please select device from list ('0') to
%   quit):  " (0 quits); with ASK 0 it prints "User input is skipped." instead. A bridge that
%   the list shows as already open is closed first, so any older handle to it stops working.
%   After the open it prints the driver version and sets the bridge to latency timer 2 ms,
%   resets it, and sets 230400 baud with 8 data bits, 1 stop bit and no parity; a set-up call
%   that fails is printed ("FT_SetBaudRate = 7" and the like) but the bridge stays open.
%
%   Inputs
%     text    character row: the Description of the bridge to open. A text that names no
%             bridge (for example '?') leads to the prompt when ASK allows it.
%     ask     real number of any numeric class (element 1 is used), truncated toward zero:
%             non-zero allows the prompt, 0 skips it (0.5 counts as 0, -1 allows it)
%
%   Outputs (all three are required)
%     ok           1 when a bridge was opened, otherwise 0
%     handle       the bridge's handle as a double, to pass to the other hip* commands;
%                  0 when ok is 0
%     description  the opened bridge's Description (a line shown as "<blocked>" has an
%                  empty one); '<none>' when ok is 0
%
%   ok is 0 when nothing is open: no bridge matched and none was chosen (ASK 0, answer 0, a
%   negative answer, an answer beyond the list or not a number, an interrupted prompt, no
%   bridge attached), or the open itself failed ("Connection failed!", "Resetting
%   device...!"; "FT_Open = 0, but no handle" when the driver reported success without
%   handing back a handle). The answer is truncated toward zero: 2.7 chooses bridge 2.
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not exactly two inputs
%     MATLAB:yprime:maxlhs              not exactly three outputs
%     MATLAB:revord:inputNotString      text is not a character array
%     MATLAB:revord:inputNotVector      text does not have exactly one row ('' has none)
%     MATLAB:revord:conversionFailed    text holds a zero character (char(0)), or the host
%                                       cannot convert it
%     hipopen:notNumeric, hipopen:complexInput, hipopen:emptyInput
%                                       ask is text (or a cell, a struct), complex or empty
%
%   Limits: Descriptions are at most 64 bytes. On Linux the kernel's ftdi_sio serial driver
%   may hold the bridge so that the open fails; see the user guide (doc/user-guide.md). The
%   handle stays open until hipshut closes it; use HIPBRIDGE for a handle that closes itself.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     if ok
%       [ok, value] = hipget(h, 616);
%       ok = hipshut(h);
%     end
%
%   See also HIPSHUT, HIPGET, HIPPUT, HIPFIFO, HIPBLOCK, HIPPINS, HIPBRIDGE, SUPOPEN.
