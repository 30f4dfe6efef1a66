% SUPOPEN  List the attached USB 3 bridges, choose one and open it.
%
%   [ok, handle, description] = supopen(text)
%
%   Prints the driver's list of USB 3 bridges, then opens the bridge whose
%   Description equals text exactly (case-sensitive; when several match, the
%   last one). When none matches, it asks for a device number from the printed
%   menu; the answer 0 quits. A bridge that the list shows as already open is
%   closed first and opened again, so the old handle is no longer valid.
%
%   Input
%     text         character row: the Description of the bridge to open
%
%   Outputs
%     ok           1 when a bridge was opened, 0 otherwise
%     handle       the bridge's handle, to pass to supget, supput, supfifo,
%                  supflow, supblock and supshut; 0 when ok is 0
%     description  the opened bridge's Description; '<none>' when ok is 0
%
%   ok is 0 when the list could not be read, when the answer was 0, negative,
%   beyond the list or not a number, or when the driver refused to open the
%   bridge. The console shows why.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     if ok
%       [ok, status] = supget(h, 0);
%       supshut(h);
%     end
%
%   See also SUPSHUT, SUPGET, SUPPUT.
