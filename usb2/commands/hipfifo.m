%HIPFIFO  Arm one acquisition over a USB 2 bridge and fetch its FIFO entries.
%   [ok, w0, w1, w2, w3] = hipfifo(handle, setup, count)
%
%   Writes the acquisition set-up registers as ASCII write lines (617 and 618: the low and
%   high 16 bits of SETUP, 619: COUNT, then the start code 0x997D to 616, stopping at the
%   first failed write), waits until the bridge's receive queue holds COUNT entries of 8 bytes
%   (500 polls, 1 ms apart), reads them in one call and returns the four 16-bit words of each
%   entry as four rows.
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
%   ok is 0 when a set-up write failed or the entries did not all arrive in time (the console
%   shows "Timeout during hipfifo." and "BytesAvailable = n", the bytes that had arrived), or
%   the read failed (nothing printed). A count below 0 or above 8191 is refused with a console
%   line ("hipfifo: a count of ... entries is refused; ...") before anything is sent, with ok 0
%   and empty rows. A count of 0 gives ok 1 and empty rows once the writes succeeded. No error
%   is raised, so a script can test ok.
%
%   Bytes already waiting in the bridge are not discarded: they count toward the total and
%   come back as the first entries. Entries that arrive after a time-out stay queued until the
%   next hipget discards them.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 5 outputs
%     hipfifo:notNumeric, hipfifo:complexInput, hipfifo:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: 8,191 entries (the 65,534-byte receive buffer). The wait gives up after about
%   half a second: at 230400 baud (about 23,000 bytes a second) that is about 1,400 entries,
%   so larger counts need the device to send faster than the serial rate.
%
%   Example
%     [ok, h, name] = hipopen('Single RS232-HS', 0);
%     [ok, w0, w1, w2, w3] = hipfifo(h, 65539, 100);
%     if ok, plot([w0; w1; w2; w3]'); end
%     ok = hipshut(h);
%
%   See also HIPOPEN, HIPBLOCK, HIPSHUT, HIPBRIDGE, SUPFIFO.
