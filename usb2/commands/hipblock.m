% HIPBLOCK  Fetch a window of 16-bit samples over an open USB 2 bridge with one block request.
%
%   [ok, samples] = hipblock(handle, p0, first, last, p3)
%
%   Sends the block request lines Y000 (P0), Y001 (FIRST), Y002 (LAST) and Y003 (P3), waits up
%   to about ten seconds until the bridge holds the LAST - FIRST + 1 sample words of the window,
%   reads them in one call and returns them as one row. Sending the request takes about 14 ms.
%
%   Inputs
%     handle  the handle returned by hipopen
%     p0      block parameter 0
%     first   first position of the window, 0 to 65535
%     last    last position of the window, 0 to 65535 and at least FIRST - 1
%     p3      block parameter 3
%
%   Outputs
%     ok       1 when the window was read, 0 otherwise
%     samples  1-by-(LAST - FIRST + 1) row of the sample words (0 to 65535), in arrival order
%
%   ok 0 means the request could not be sent, the window did not arrive in time, the read failed
%   or delivered fewer bytes than asked (the console gives the counts), or Ctrl-C ended the
%   wait; samples is then all zeros. A window with a position outside
%   0 to 65535 (the request lines carry four hexadecimal digits) or with LAST below FIRST - 1 is
%   refused with a console line before anything is sent; ok is 0 and samples is empty.
%   LAST = FIRST - 1 gives ok 1 and an empty row.
%   Bytes already waiting in the bridge, or still arriving from an earlier exchange, are
%   discarded before the request ("Bytes in buffer"): they never come back as samples.
%
%   Example
%     [ok, h, description] = hipopen('Single RS232-HS', 0);
%     [ok, s] = hipblock(h, 1, 16, 271, hex2dec('AB'));
%     if ok, plot(16:271, s); end
%     hipshut(h);
%
%   See also HIPOPEN, HIPFIFO, HIPSHUT.
