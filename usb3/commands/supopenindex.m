%SUPOPENINDEX  Open the USB 3 bridge at a driver list index, with no menu and no prompt.
%   [ok, handle, description] = supopenindex(index)
%
%   Opens the bridge that SUPLIST reports with this Index, as supopen opens the bridge it
%   chose: a bridge that the list shows with an open handle (left open, or opened by supopen or
%   another object) is closed first, so any older handle to it stops working; then it is
%   opened by its index and the driver version is printed. Unlike supopen it never prints the
%   list or the menu and never asks: a script that runs unattended never waits. SUPBRIDGE opens
%   through it.
%
%   Input
%     index        the bridge's Index from suplist (0 is the first bridge): a real number of
%                  any numeric class, truncated toward zero (NaN counts as 0)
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
%     MATLAB:yprime:invalidNumInputs    not exactly one input
%     MATLAB:yprime:maxlhs              not exactly three outputs
%     supopenindex:notNumeric           index is text, a cell, a struct...
%     supopenindex:complexInput         index is complex
%     supopenindex:emptyInput           index is empty
%
%   Example
%     [ok, list] = suplist();
%     [ok, h, name] = supopenindex(list(end).Index);
%     ok = supshut(h);
%
%   See also SUPLIST, SUPOPEN, SUPSHUT, SUPBRIDGE.
