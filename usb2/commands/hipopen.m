% HIPOPEN  Open and configure a USB 2 bridge.
%   [ok, handle, description] = hipopen(text, ask)
%
%   Lists the attached USB 2 bridges, one numbered line each, and opens the one whose
%   Description equals TEXT exactly (case-sensitive; when several match, the last one). When
%   none matches and ASK is non-zero, it prompts for a device number from the list (0 quits);
%   with ASK 0 it prints "User input is skipped." instead. A bridge that the list shows as
%   already open is closed first. After the open the bridge is set to latency timer 2, reset,
%   and set to 230400 baud with 8 data bits, 1 stop bit and no parity; a failing set-up call is
%   printed but the bridge stays open.
%
%   Inputs
%     text    character row: the Description of the bridge to open; a text that names no
%             bridge (for example '?') leads to the prompt when ASK allows it. '' has no
%             rows and is refused ("Input must be a row vector.").
%     ask     number: non-zero allows the prompt, 0 skips it (0.5 counts as 0)
%
%   Outputs
%     ok           1 when a bridge was opened, otherwise 0
%     handle       the bridge's handle, to pass to the other hip* commands; 0 when ok is 0
%     description  the opened bridge's Description; '<none>' when ok is 0
%
%   ok 0 means nothing is open: no bridge matched and none was chosen (answer 0, a negative
%   answer, an answer beyond the list, no bridge attached), or the open itself failed
%   ("Connection failed!").
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 1);
%     if ok, v = hipget(h, 616); hipshut(h); end
%
%   See also HIPSHUT, HIPGET, HIPPUT, HIPPINS.
