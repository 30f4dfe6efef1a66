%SUPFIFO  Arm a FIFO acquisition on a USB 3 bridge and fetch the captured entries.
%   [ok, w0, w1, w2, w3] = supfifo(handle, setup, count)
%
%   Writes the acquisition set-up registers (617: bits 0-15 of SETUP, 618: bits 16-31, 619:
%   COUNT, then the start code 39293 to 616, stopping at the first failed write), reads the
%   device's status register about every 3 ms until its FIFO holds at least COUNT entries,
%   reads COUNT entries of four 16-bit words in one block and accepts them only when every
%   byte arrived and the host's FIFO checksum equals the device's.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle  the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     setup   acquisition set-up value; its low 32 bits are used (what they select is the
%             device's business; on the bench see simbench('pattern', ...))
%     count   number of FIFO entries to fetch, 0 to 65535
%
%   Outputs (all five are required)
%     ok              1 when the entries were read and verified, otherwise 0
%     w0, w1, w2, w3  1 x count rows: word 0 to word 3 of each entry, 0 to 65535, in FIFO
%                     order; all zeros when ok is 0
%
%   ok is 0 when a set-up write or a status read failed (the link's lines say which), the FIFO
%   did not reach COUNT entries within 30,000 status reads ("Timeout in supfifo: FIFO level
%   ...") or Ctrl-C ended that wait ("supfifo: interrupted by the user (Ctrl-C)!"), the block
%   read failed ("Transfer ERROR in supfifo during ReadFifo!") or delivered fewer bytes than
%   COUNT x 8, whatever the driver's status ("supfifo: only n of m bytes arrived!"; the
%   checksum of a short block can match by chance, so it is never accepted), or the checksums
%   differ ("FIFO CRC ERROR in supfifo during ReadFifo!"). A count below 0 or above
%   65535 (more than the FIFO level word can report) is refused with a console line before
%   anything is sent, with ok 0 and empty rows. A count of 0 only arms the device: ok 1 and
%   empty rows once the four writes succeeded. No error is raised, so a script can test ok.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 3 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 5 outputs
%     supfifo:notNumeric, supfifo:complexInput, supfifo:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: 65,535 entries per call; the level wait gives up after 30,000 reads (at least
%   90 s), and Ctrl-C ends it within milliseconds with ok 0. On Linux and macOS each register
%   transfer waits at most 1 s in the driver and the block read 1 s plus 1 ms per KiB (1.5 s
%   for 65,535 entries; on Windows the driver's pipe time-out applies); a time-out is status
%   19, and the pipe is aborted before the call returns. Memory: about 40 bytes per entry
%   (the four rows of doubles and, above 512 entries, an 8-byte-per-entry buffer); Octave
%   copies the rows as it takes them, 32 bytes per entry more.
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supfifo(h, 3932160, 1000);
%     if ok, plot([w0; w1; w2; w3]'); end
%     ok = supshut(h);
%
%   See also SUPFLOW, SUPBLOCK, SUPOPEN, SUPSHUT, SUPBRIDGE, HIPFIFO.
