%SUPFLOW Arm an acquisition on a USB 3 bridge and stream its entries at once.
%   [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
%
%   Writes register 618 (bits 16-31 of setup), 617 (bits 0-15) and the start code to 616,
%   leaving the entry count register 619 as it is, then sends the stream request and reads
%   count entries with one overlapped transfer. There is no level wait and no checksum: ok
%   reflects the transfer alone, and the transfer is made even when a set-up write failed.
%
%   Inputs
%     handle  the handle returned by supopen
%     setup   32-bit acquisition set-up value
%     count   number of FIFO entries to fetch, 0 to 536870911 (bounded by host memory)
%
%   Outputs
%     ok              1 when the transfer completed, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535
%
%   ok 0 means the stream request, the overlapped set-up or the transfer failed; the console
%   says which, and the rows are all zeros. A negative count, or one whose transfer would not
%   fit a 32-bit length, is refused before anything is sent, with empty rows.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supflow(h, 3932160, 100000);
%     supshut(h);
%
%   See also SUPFIFO, SUPBLOCK, SUPOPEN, SUPSHUT.
