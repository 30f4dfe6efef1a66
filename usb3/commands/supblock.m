%SUPBLOCK Fetch a window of samples from a USB 3 bridge with one block request.
%   [ok, samples] = supblock(handle, parameter0, first, last, parameter3)
%
%   Sends the 12-byte block request (parameter 0, first, last and parameter 3, each as its low
%   16 bits), checks the device's acknowledgement, reads the device's status (at most 100
%   times) until its FIFO holds exactly the window's floor(count / 4) entries, reads them and
%   accepts them only when the FIFO checksums agree. count = last - first + 1.
%
%   Inputs
%     handle      the handle returned by supopen
%     parameter0  request word 1, passed to the device
%     first       first position of the window
%     last        last position of the window (inclusive)
%     parameter3  request word 4, passed to the device
%
%   Outputs
%     ok       1 when the window was read and verified, otherwise 0
%     samples  1 x count row of samples, 0 to 65535; when count is not a multiple of 4 the
%              last 1 to 3 samples lie beyond the entries read and are 0
%
%   ok 0 means the request failed or was not acknowledged, a status read failed, the FIFO did
%   not reach the window's entries within 100 reads (nothing is printed then), the FIFO holds
%   more entries than the window, Ctrl-C ended the wait, the block read failed or delivered
%   fewer bytes than asked (the console gives the counts), or the checksums differ; samples is
%   then all zeros. Windows of 1 to 3 samples (no whole entry), with a position outside 0 to
%   65535 (the request carries 16-bit positions) or with last below first - 1 are refused
%   before anything is sent, with an empty row. last = first - 1 is an empty window: ok 1 and an empty
%   row once the device has acknowledged the request.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, s] = supblock(h, 2, 0, 2047, 31);
%     if ok, plot(s); end
%     supshut(h);
%
%   See also SUPFIFO, SUPFLOW, SUPOPEN, SUPSHUT.
