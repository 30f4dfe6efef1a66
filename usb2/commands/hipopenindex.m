%HIPOPENINDEX  Open the USB 2 bridge at a driver list index, with no menu and no prompt.
%   [ok, handle, description] = hipopenindex(index)
%   [ok, handle, description] = hipopenindex(index, serial)
%
%   Opens and configures the bridge that HIPLIST reports with this Index, as hipopen opens the
%   bridge it chose: a bridge that the list shows open (left open, or opened by hipopen or
%   another object) is closed first, so any older handle to it stops working; then it is
%   opened by its index, the driver version is printed, and the bridge is set up for the ASCII
%   link (latency timer 2, a reset, 230400 baud, 8 data bits, 1 stop bit, no parity; a
%   set-up call that fails is printed and the handle is still returned). Unlike hipopen it
%   never prints the menu and never asks. HIPBRIDGE opens through it.
%
%   With serial, the open takes the board with that serial number or none: when the board
%   at index has another one (the boards changed since the list was read), nothing is opened
%   or closed and one line names both ("hipopenindex: the bridge at index 1 has serial number
%   'LAB-B', not 'LAB-C'; nothing was opened."); the list is read again after the open, and a
%   board that then shows another serial number under the new handle is closed again. The
%   serial number of the bridge opened is printed ("\t Serial number = LAB-C").
%
%   Inputs
%     index        the bridge's Index from hiplist (0 is the first bridge): a whole number
%                  from 0 of any numeric class; anything else (NaN, -1, 0.5, true, [1 0], a
%                  sparse value) is refused before the driver is asked, never rounded into
%                  another board
%     serial       (optional) the serial number the bridge must have: a character row of at
%                  most 16 bytes ('' for a board that has none)
%
%   Outputs (all three are required)
%     ok           1 when the bridge was opened, otherwise 0
%     handle       the bridge's handle as a double, for the other hip* commands; 0 when ok is 0
%     description  the opened bridge's Description; '<none>' when ok is 0
%
%   ok is 0 when no bridge has that index ("hipopenindex: no bridge at index 5; 2 attached."),
%   when the list could not be read (a line names the driver call and its status), or when the
%   driver refused the open (hipopen's "Connection failed!" lines).
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not one or two inputs
%     MATLAB:yprime:maxlhs              not exactly three outputs
%     hipopenindex:notNumeric           index is text, a cell, a struct...
%     hipopenindex:complexInput         index is complex
%     hipopenindex:emptyInput           index is empty
%     ftbridge:badArgument              index is not a whole number from 0, or serial is not a
%                                       character row of at most 16 bytes without a zero
%                                       character (the identifier HIPBRIDGE gives the same
%                                       refusals)
%
%   Example
%     [ok, list] = hiplist();
%     [ok, h, name] = hipopenindex(list(end).Index, list(end).SerialNumber);
%     ok = hipshut(h);
%
%   See also HIPLIST, HIPOPEN, HIPSHUT, HIPBRIDGE.
