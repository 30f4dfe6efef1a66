%HIPBLOCK  Fetch a window of 16-bit samples over a USB 2 bridge with one block request.
%   [ok, samples] = hipblock(handle, parameter0, first, last, parameter3)
%
%   Empties the bridge's receive queue and waits until it stays empty, then sends the block
%   request lines Y000 (parameter 0), Y001 (first) and Y002 (last) twice each and Y003
%   (parameter 3) once, 2 ms apart (about 14 ms in all), waits until the bridge holds the
%   last - first + 1 sample words of the window (10,000 polls, 1 ms apart), reads them in one
%   call and returns them as one row.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle      the handle returned by hipopen, taken whole (a uint64 keeps all 64 bits)
%     parameter0  block parameter 0, sent as four hexadecimal digits (a value above 65535 as
%                 its four leading digits, a negative one as FFFF)
%     first       first position of the window, 0 to 65535
%     last        last position of the window (inclusive), 0 to 65535 and at least first - 1
%     parameter3  block parameter 3, sent like parameter 0
%
%   Outputs (both are required)
%     ok       1 when the window was read, otherwise 0
%     samples  1 x (last - first + 1) row of the sample words (0 to 65535), in arrival order;
%              all zeros when ok is 0
%
%   ok is 0 when the receive queue could not be emptied ("hipblock: the receive queue could
%   not be emptied ...", or "hipblock: bytes kept arriving for 5000 ms; ..." when something
%   keeps sending), Ctrl-C ended a wait ("hipblock: interrupted by the user (Ctrl-C)!"), or
%   the read delivered fewer bytes than asked, whatever the driver's status ("hipblock: only n
%   of m bytes arrived!"), a request line was taken by the driver only in part ("FT_Write: only
%   n of 9 bytes of <line> were written!"; nothing more is sent); and, with nothing printed,
%   when the last request line could not be sent, the window did not arrive in time, or the
%   read failed. A window with a position
%   outside 0 to 65535 (the lines carry four hexadecimal digits) or with last below first - 1
%   is refused with a console line ("hipblock: ... Nothing was sent.") before anything is
%   sent, with ok 0 and an empty row. last = first - 1 gives ok 1 and an empty row. No error
%   is raised, so a script can test ok.
%
%   Bytes left in the bridge by an earlier exchange (an overfilled, timed-out or interrupted
%   acquisition, a late reply) are discarded before the request, so they never come back as
%   samples: those already waiting with hipget's lines "Bytes in buffer : n" and "Clearing
%   Buffer...", those still arriving with "hipblock: n more bytes were still arriving and were
%   discarded!", until the queue has stayed empty for 20 ms (for at most 5 s). The acquisition
%   then goes on. This holds for bytes that reach the queue less than 20 ms apart, that is for
%   a device sending at least one byte every 18 ms (the bridge moves 23,040 bytes a second at
%   the 230,400 baud hipopen sets); a device that sends more slowly can have its late bytes
%   taken as samples. After Ctrl-C the device goes on sending what it was asked for; the next
%   hipblock waits for it as above (see "After Ctrl-C" in the user guide).
%
%   The samples carry no check word: the bridge delivers the raw bytes as the device sent them,
%   so a corrupted byte comes back as a wrong value with ok 1. Only their number is checked.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 5 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 2 outputs
%     hipblock:notNumeric, hipblock:complexInput, hipblock:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: at most 65,536 samples per window; the wait gives up after about 10 s, which at
%   230400 baud (about 11,500 samples a second) holds the largest window (about 6 s), and
%   Ctrl-C ends it sooner. Memory: about 10 bytes per sample (18 under Octave, which copies
%   the row as it takes it).
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     [ok, s] = hipblock(h, 1, 16, 271, hex2dec('AB'));
%     if ok, plot(16:271, s); end
%     ok = hipshut(h);
%
%   See also HIPOPEN, HIPFIFO, HIPSHUT, HIPBRIDGE, SUPBLOCK.
