%SUPFLOW  Arm an acquisition on a USB 3 bridge and stream its entries at once.
%   [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
%
%   Writes register 618 (bits 16-31 of SETUP), 617 (bits 0-15) and the start code 39293 to
%   616, leaving the entry count register 619 as it is, then sends the stream request and
%   reads COUNT entries of four 16-bit words with one overlapped transfer. There is no level
%   wait and no checksum: ok says that the set-up was taken and that every byte of the stream
%   arrived. The first failed set-up write ends the call (ok 0, that write's own lines are
%   printed, no stream is requested and nothing is read). The wait for the transfer is
%   bounded, and Ctrl-C ends it; either way the transfer is aborted before the call returns.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle  the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     setup   acquisition set-up value; its low 32 bits are used
%     count   number of FIFO entries to fetch, 0 to 536870911
%
%   Outputs (all five are required)
%     ok              1 when the set-up was taken and all COUNT entries arrived, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535, in arrival
%                     order; all zeros when ok is 0
%
%   ok is 0 when a set-up write failed (the link's lines say why; nothing more is printed);
%   when the stream request failed ("SetStream failed!"), the overlapped transfer could not be
%   set up ("FT_InitializeOverlapped Failed!"), or the transfer failed or did not end in time
%   ("supflow: the transfer did not end within ... ms; the read was aborted!"), each ending
%   with "Transfer ERROR in supflow during ReadFifo!"; when Ctrl-C ended the wait ("supflow:
%   interrupted by the user (Ctrl-C)!"); or when fewer bytes than COUNT x 8 arrived, whatever
%   the driver's status ("supflow: only n of m bytes arrived!"), for example from a device
%   that stopped early. A negative count, or one whose transfer would not fit a 32-bit byte
%   length, is refused with a console line before anything is sent, with ok 0 and empty rows;
%   so is a count the host has no memory for ("supflow: no memory for ... entries!"). No
%   error is raised, so a script can test ok.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 5 outputs
%     supflow:notNumeric, supflow:complexInput, supflow:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: each set-up write and the stream request wait at most 1 s in the driver on Linux
%   and macOS (the driver's pipe time-out on Windows; a time-out is status 19 and aborts the
%   pipe). The stream is read with one queued read (FT_ReadPipeAsync on FIFO 0 on Linux and
%   macOS), which carries no time-out of its own: the wait for the transfer lasts at most 10 s
%   plus 1 ms per entry (10.1 s for 100 entries, far longer than a working bridge needs); then,
%   or within milliseconds of Ctrl-C, the read is aborted and awaited, and ok is 0. Should the driver not end an aborted read
%   within 1 s more, its buffer is never released, so the driver cannot write into memory
%   that has gone to other data ("supflow: the driver did not end the aborted read; ...").
%   Memory at the peak: 32 bytes per entry, the four rows of doubles; the stream is received
%   into the memory of the fourth row and spread from there, with no buffer besides. Octave
%   copies the rows once more as it takes them, so there the peak is about 64 bytes per
%   entry. 10 million entries need 320 MB (640 MB under Octave); the largest count,
%   536,870,911, needs about 17.2 GB (34 GB under Octave). On the bench the stream goes on for as long as it
%   is read, so every count gets its entries.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supflow(h, 3932160, 10000);
%     ok = supshut(h);
%
%   See also SUPFIFO, SUPBLOCK, SUPOPEN, SUPSHUT, SUPBRIDGE.
