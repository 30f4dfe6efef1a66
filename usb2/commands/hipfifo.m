% HIPFIFO  Arm one acquisition over an open USB 2 bridge and fetch its FIFO entries.
%
%   [ok, row1, row2, row3, row4] = hipfifo(handle, setup, count)
%
%   Writes the acquisition set-up registers as ASCII lines (617 and 618: the low and high 16 bits
%   of the 32-bit SETUP value, 619: COUNT, then the start code 0x997D to 616), waits up to about
%   half a second until the bridge holds COUNT entries of 8 bytes, reads them in one call and
%   returns the four 16-bit words of each entry as four rows.
%
%   Inputs
%     handle  the handle returned by hipopen
%     setup   32-bit acquisition set-up value
%     count   number of FIFO entries, 0 to 8191
%
%   Outputs
%     ok          1 when the entries were read, 0 otherwise
%     row1..row4  1-by-count rows of words 0 to 3 of each entry (0 to 65535), in arrival order
%
%   ok 0 means a set-up write failed, the entries did not all arrive in time (the console shows
%   "Timeout during hipfifo." and the bytes that had arrived), the read failed or delivered fewer
%   bytes than asked (the console gives the counts), or Ctrl-C ended the wait; the rows are then
%   all zeros. A count below 0 or above 8191 is refused with a console line before anything
%   is sent; ok is 0 and the rows are empty. A count of 0 gives ok 1 and empty rows.
%   Bytes already waiting in the bridge, or still arriving from an earlier exchange, are
%   discarded before the set-up ("Bytes in buffer"): they never come back as entries.
%
%   Time limit: the wait allows 500 polls of 1 ms. At the 230,400 baud that hipopen sets the
%   bridge moves about 23,000 bytes a second, so about 1,400 entries can arrive in that time;
%   8,191 entries (65,528 bytes, about 2.8 s) cannot. The bridge's fast mode, set with hippins,
%   brings them in time:
%     ok = hippins(h, 255, 64);
%     [ok, w0, w1, w2, w3] = hipfifo(h, 65539, 8191);
%
%   Example
%     [ok, h, description] = hipopen('Single RS232-HS', 0);
%     [ok, w0, w1, w2, w3] = hipfifo(h, 65539, 100);
%     if ok, plot([w0; w1; w2; w3]'); end
%     hipshut(h);
%
%   See also HIPOPEN, HIPBLOCK, HIPPUT, HIPSHUT.
