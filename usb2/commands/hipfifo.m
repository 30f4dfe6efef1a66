%HIPFIFO  Arm one acquisition over a USB 2 bridge and fetch its FIFO entries.
%   [ok, w0, w1, w2, w3] = hipfifo(handle, setup, count)
%
%   Empties the bridge's receive queue and waits until it stays empty, writes the acquisition
%   set-up registers as ASCII write lines (617 and 618: the low and high 16 bits of SETUP, 619:
%   COUNT, then the start code 0x997D to 616, stopping at the first failed write), waits until
%   the receive queue holds COUNT entries of 8 bytes (500 polls, 1 ms apart), reads them in
%   one call and returns the four 16-bit words of each entry as four rows.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle  the handle returned by hipopen, taken whole (a uint64 keeps all 64 bits)
%     setup   acquisition set-up value; its low 32 bits are used
%     count   number of FIFO entries, 0 to 8191
%
%   Outputs (all five are required)
%     ok              1 when the entries were read, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry (0 to 65535), in arrival
%                     order; all zeros when ok is 0
%
%   ok is 0 when the receive queue could not be emptied ("hipfifo: the receive queue could not
%   be emptied ...", or "hipfifo: bytes kept arriving for 5000 ms; ..." when something keeps
%   sending), a set-up write failed (when the driver took the line only in part, first
%   "FT_Write: only n of 9 bytes of <line> were written!") or the entries did not all arrive
%   in time (the console shows "Timeout during hipfifo." and "BytesAvailable = n", the bytes
%   that had arrived),
%   Ctrl-C ended a wait ("hipfifo: interrupted by the user (Ctrl-C)!"), the read delivered
%   fewer bytes than asked, whatever the driver's status ("hipfifo: only n of m bytes
%   arrived!"), or the read failed (nothing printed). A count below 0 or above 8191 is refused
%   with a console line ("hipfifo: a count of ... entries is refused; ...") before anything is
%   sent, with ok 0 and empty rows. A count of 0 gives ok 1 and empty rows once the writes
%   succeeded. No error is raised, so a script can test ok.
%
%   Bytes left in the bridge by an earlier exchange (an overfilled, timed-out or interrupted
%   acquisition, a late reply) are discarded before the set-up, so they never come back as
%   entries: those already waiting with hipget's lines "Bytes in buffer : n" and "Clearing
%   Buffer...", those still arriving with "hipfifo: n more bytes were still arriving and were
%   discarded!", until the queue has stayed empty for 20 ms (for at most 5 s). The acquisition
%   then goes on. This holds for bytes that reach the queue less than 20 ms apart, that is for
%   a device sending at least one byte every 18 ms (the bridge moves 23,040 bytes a second at
%   the 230,400 baud hipopen sets); a device that sends more slowly can have its late bytes
%   taken as entries. After Ctrl-C the device goes on sending what it was asked for; the next
%   hipfifo waits for it as above (see "After Ctrl-C" in the user guide).
%
%   The entries carry no check word: the bridge delivers the raw bytes as the device sent them,
%   so a corrupted byte comes back as a wrong value with ok 1. Only their number is checked.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 5 outputs
%     hipfifo:notNumeric, hipfifo:complexInput, hipfifo:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: 8,191 entries (the 65,534-byte receive buffer). The wait allows 500 polls of 1 ms,
%   and Ctrl-C ends it sooner. At the 230,400 baud that hipopen sets the bridge moves about
%   23,000 bytes a second, so about 1,400 entries can arrive in that time; 8,191 entries
%   (65,528 bytes, about 2.8 s) cannot. The bridge's fast mode brings them in time: set it
%   with ok = hippins(h, 255, 64); before the call, as the example's last lines do, and reset
%   the bit mode with ok = hippins(h, 0, 0); afterwards (the EEPROM's mode holds again). Memory: 32 bytes per entry for
%   the four rows of doubles (64 under Octave, which copies the rows as it takes them) and a
%   fixed 64 KB receive buffer.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     [ok, w0, w1, w2, w3] = hipfifo(h, 65539, 100);
%     if ok, plot([w0; w1; w2; w3]'); end
%     ok = hippins(h, 255, 64);
%     [ok, w0, w1, w2, w3] = hipfifo(h, 65539, 8191);
%     ok = hippins(h, 0, 0);
%     ok = hipshut(h);
%
%   See also HIPOPEN, HIPBLOCK, HIPSHUT, HIPBRIDGE, SUPFIFO.
