%SUPFIFO Arm a FIFO acquisition on a USB 3 bridge and fetch the captured entries.
%   [ok, w0, w1, w2, w3] = supfifo(handle, setup, count)
%
%   Writes the acquisition set-up registers (617 and 618: bits 0-15 and 16-31 of setup, 619: the
%   low 16 bits of count, then the start code to 616), reads the device's status until its FIFO
%   holds at least count entries, reads count entries in one block and accepts them only when
%   the host's FIFO checksum equals the device's.
%
%   Inputs
%     handle  the handle returned by supopen
%     setup   32-bit acquisition set-up value
%     count   number of FIFO entries to fetch, 0 to 65535
%
%   Outputs
%     ok              1 when the entries were read and verified, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535
%
%   ok 0 means a set-up write or a status read failed, the FIFO did not reach count entries
%   within 30,000 status reads (at least 90 s) or Ctrl-C ended that wait, the block read failed
%   or delivered fewer bytes than asked (the console gives the counts), or the checksums differ;
%   the console says which, and the rows are all zeros. A count below 0 or above 65535 (more than
%   the FIFO level can report) is refused before anything is sent, with empty rows. A count of
%   0 only arms the device: ok 1 and empty rows once the four writes succeeded.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supfifo(h, 3932160, 1000);
%     if ok, plot([w0; w1; w2; w3]'); end
%     supshut(h);
%
%   See also SUPFLOW, SUPBLOCK, SUPOPEN, SUPSHUT.
