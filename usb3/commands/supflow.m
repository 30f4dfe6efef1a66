%SUPFLOW Arm an acquisition on a USB 3 bridge and stream its entries at once.
%   [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
%
%   Writes register 618 (bits 16-31 of setup), 617 (bits 0-15) and the start code to 616,
%   leaving the entry count register 619 as it is, then sends the stream request and reads
%   count entries with one overlapped transfer. There is no level wait and no checksum: ok
%   says that the set-up was taken and that every byte of the stream arrived. A failed set-up
%   write ends the call (ok 0, nothing is read). The wait for the transfer is bounded: 10 s
%   plus 1 ms per entry; then, or at Ctrl-C, the transfer is aborted and ok is 0.
%
%   Inputs
%     handle  the handle returned by supopen
%     setup   32-bit acquisition set-up value
%     count   number of FIFO entries to fetch, 0 to 536870911 (bounded by host memory)
%
%   Memory: about 40 bytes per entry at the peak, the four rows (32) and the receive buffer (8),
%   which is released before the call returns; Octave copies the rows once more as it takes them,
%   so there the peak is about 64 bytes per entry (640 MB for 10,000,000 entries). The largest
%   count, 536870911, thus needs about 21.5 GB (34 GB under Octave).
%
%   Outputs
%     ok              1 when the transfer completed, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535
%
%   ok 0 means a set-up write, the stream request, the overlapped set-up or the transfer failed,
%   or fewer bytes arrived than asked; the console says which, and the rows are all zeros. A negative count, or one whose transfer would not
%   fit a 32-bit length, is refused before anything is sent, with empty rows.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supflow(h, 3932160, 100000);
%     supshut(h);
%
%   See also SUPFIFO, SUPBLOCK, SUPOPEN, SUPSHUT.
