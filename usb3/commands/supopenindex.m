%SUPOPENINDEX  Open the USB 3 bridge at a driver list index, with no menu and no prompt.
%   [ok, handle, description] = supopenindex(index)
%   [ok, handle, description] = supopenindex(index, serial)
%
%   Opens the bridge that SUPLIST reports with this Index, as supopen opens the bridge it
%   chose: a bridge that the list shows with an open handle (left open, or opened by supopen or
%   another object) is closed first, so any older handle to it stops working; then it is
%   opened by its index and the driver version is printed. Unlike supopen it never prints the
%   list or the menu and never asks: a script that runs unattended never waits. SUPBRIDGE opens
%   through it.
%
%   With serial, the open takes the board with that serial number or none: when the board
%   at index has another one (the boards changed since the list was read), nothing is opened
%   or closed and one line names both ("supopenindex: the bridge at index 1 has serial number
%   'LAB-B', not 'LAB-C'; nothing was opened."); the list is read again after the open, and a
%   board that then shows another serial number under the new handle is closed again. The
%   serial number of the bridge opened is printed ("\t Serial number = LAB-C").
%
%   Inputs
%     index        the bridge's Index from suplist (0 is the first bridge): a whole number
%                  from 0 of any numeric class; anything else (NaN, -1, 0.5, true, [1 0], a
%                  sparse value) is refused before the driver is asked, never rounded into
%                  another board
%     serial       (optional) the serial number the bridge must have: a character row of at
%                  most 16 bytes ('' for a board that has none)
%
%   Outputs (all three are required)
%     ok           1 when the bridge was opened, otherwise 0
%     handle       the bridge's handle as a double, for the other sup* commands; 0 when ok is 0
%     description  the opened bridge's Description; '<none>' when ok is 0
%
%   ok is 0 when no bridge has that index ("supopenindex: no bridge at index 5; 2 attached."),
%   when the list could not be read (a line names the driver call and its status), or when the
%   driver refused the open (supopen's "Connection failed!" lines).
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not one or two inputs
%     MATLAB:yprime:maxlhs              not exactly three outputs
%     supopenindex:notNumeric           index is text, a cell, a struct...
%     supopenindex:complexInput         index is complex
%     supopenindex:emptyInput           index is empty
%     ftbridge:badArgument              index is not a whole number from 0, or serial is not a
%                                       character row of at most 16 bytes without a zero
%                                       character (the identifier SUPBRIDGE gives the same
%                                       refusals)
%
%   Example
%     [ok, list] = suplist();
%     [ok, h, name] = supopenindex(list(end).Index, list(end).SerialNumber);
%     ok = supshut(h);
%
%   See also SUPLIST, SUPOPEN, SUPSHUT, SUPBRIDGE.
