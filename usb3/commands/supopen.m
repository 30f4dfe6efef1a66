%SUPOPEN  List the attached USB 3 bridges, choose one and open it.
%   [ok, handle, description] = supopen(text)
%
%   Prints the D3XX driver's list of USB 3 bridges (flags, type, ID, serial number and
%   Description of each), then a numbered menu, and opens the bridge whose Description equals
%   TEXT exactly (byte for byte, case-sensitive; when several match, the last one). When none
%   matches, it asks for a number from the menu with the host's input prompt
%   "Please select device from list ('0') to quit):  "; 0 quits. A bridge that the list shows
%   as already open (left open by an earlier session) is closed first and opened again, so any
%   older handle to it stops working. The driver version is printed after the open.
%
%   Input
%     text         character row: the Description of the bridge to open. A text that names no
%                  bridge (for example '?') leads to the prompt.
%
%   Outputs (all three are required)
%     ok           1 when a bridge was opened, otherwise 0
%     handle       the bridge's handle as a double, to pass to supget, supput, supfifo,
%                  supflow, supblock and supshut; 0 when ok is 0
%     description  the opened bridge's Description (a menu entry shown as "<blocked>" has
%                  an empty one); '<none>' when ok is 0
%
%   ok is 0 when nothing was opened: no bridge is attached or the list could not be read, the
%   answer at the prompt was 0, negative, beyond the menu or not a number (an interrupted
%   prompt counts as 0), or the driver refused the open ("Connection failed!" and the
%   driver's status) or reported success without handing back a handle ("FT_Create = 0, but
%   no handle"). The answer is truncated toward zero: 2.7 chooses bridge 2.
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not exactly one input
%     MATLAB:yprime:maxlhs              not exactly three outputs
%     MATLAB:revord:inputNotString      text is not a character array
%     MATLAB:revord:inputNotVector      text does not have exactly one row ('' has none)
%     MATLAB:revord:conversionFailed    text holds a zero character (char(0)), or the host
%                                       cannot convert it
%
%   Limits: Descriptions are at most 32 bytes. The handle stays open until supshut closes it
%   (or a later supopen of the same bridge); use SUPBRIDGE for a handle that closes itself.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     if ok
%       [ok, status] = supget(h, 0);
%       ok = supshut(h);
%     end
%
%   See also SUPSHUT, SUPGET, SUPPUT, SUPFIFO, SUPBLOCK, SUPBRIDGE, HIPOPEN.
