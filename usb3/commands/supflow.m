%SUPFLOW  Arm an acquisition on a USB 3 bridge and stream its entries at once.
%   [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
%
%   Writes register 618 (bits 16-31 of SETUP), 617 (bits 0-15) and the start code 39293 to
%   616, leaving the entry count register 619 as it is, then sends the stream request and
%   reads COUNT entries of four 16-bit words with one overlapped transfer. There is no level
%   wait and no checksum: ok reflects the transfer alone, and the transfer is made even when a
%   set-up write failed (that write's own lines are printed).
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle  the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     setup   acquisition set-up value; its low 32 bits are used
%     count   number of FIFO entries to fetch, 0 to 536870911
%
%   Outputs (all five are required)
%     ok              1 when the transfer completed, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535, in arrival
%                     order; all zeros when ok is 0
%
%   ok is 0 when the stream request failed ("SetStream failed!"), the overlapped transfer
%   could not be set up ("FT_InitializeOverlapped Failed!") or the transfer failed; each ends
%   with "Transfer ERROR in supflow during ReadFifo!". A negative count, or one whose transfer
%   would not fit a 32-bit byte length, is refused with a console line before anything is
%   sent, with ok 0 and empty rows; so is a count the host has no memory for ("supflow: no
%   memory for ... entries!"). No error is raised, so a script can test ok.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 5 outputs
%     supflow:notNumeric, supflow:complexInput, supflow:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: the transfer waits, without a bound and without reacting to Ctrl-C, until the
%   driver reports it finished; the driver's own time-out ends a transfer the device does not
%   complete. Memory: about 40 bytes per entry (8 for the transfer buffer, 32 for the four
%   rows of doubles), so 10 million entries need about 400 MB. The simulated device's FIFO
%   holds 65,535 entries.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supflow(h, 3932160, 10000);
%     ok = supshut(h);
%
%   See also SUPFIFO, SUPBLOCK, SUPOPEN, SUPSHUT, SUPBRIDGE.
