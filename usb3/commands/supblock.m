%SUPBLOCK  Fetch a window of samples from a USB 3 bridge with one block request.
%   [ok, samples] = supblock(handle, parameter0, first, last, parameter3)
%
%   Sends the 12-byte block request (parameter 0, first, last and parameter 3, each as 16
%   bits, and a check word), checks the device's acknowledgement (0xCCCC), reads the device's
%   status (at most 100 times, about 3 ms each) until its FIFO holds exactly the window's
%   floor(count / 4) entries, reads them and accepts them only when every byte arrived and
%   the FIFO checksums agree.
%   count = last - first + 1.
%
%   Inputs (real numbers of any numeric class; element 1 of each is used, truncated toward
%   zero, NaN counts as 0)
%     handle      the handle returned by supopen, taken whole (a uint64 keeps all 64 bits)
%     parameter0  request word 1, passed to the device; its low 16 bits are used
%     first       first position of the window, 0 to 65535
%     last        last position of the window (inclusive), 0 to 65535 and at least first + 3,
%                 or first - 1 for an empty window
%     parameter3  request word 4, passed to the device; its low 16 bits are used
%
%   Outputs (both are required)
%     ok       1 when the window was read and verified, otherwise 0
%     samples  1 x count row of samples, 0 to 65535; when count is not a multiple of 4 the
%              last 1 to 3 samples lie beyond the entries read and are 0; all zeros when ok
%              is 0
%
%   ok is 0 when the request failed ("Transmission ERROR in FT_ReadPipe!") or was not
%   acknowledged ("CRC ERROR in supget during FT_ReadPipe!" and the words), a status read
%   failed, the FIFO did not reach the window's entries within 100 reads (nothing is printed
%   then), Ctrl-C ended that wait ("supblock: interrupted by the user (Ctrl-C)!"), the FIFO
%   holds more entries than the window ("supblock: the FIFO holds ..."), the block read failed
%   ("Transfer ERROR in supblok during ReadFifo!") or delivered fewer bytes than the window's
%   entries, whatever the driver's status ("supblock: only n of m bytes arrived!"), or the
%   checksums differ ("FIFO CRC ERROR in supblok during ReadFifo!"). Windows of 1 to 3
%   samples (no whole entry), with a position outside 0 to 65535 (the request carries 16-bit
%   positions) or with last below first - 1 are refused with a console line before anything
%   is sent, with ok 0 and an empty row. last = first - 1 is an empty window: ok 1 and an
%   empty row once the device has acknowledged the request. No error is raised, so a script
%   can test ok.
%
%   Errors (raised before anything is sent)
%     MATLAB:yprime:invalidNumInputs    not exactly 5 inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly 2 outputs
%     supblock:notNumeric, supblock:complexInput, supblock:emptyInput
%                                       an input that is text (or a cell, a struct),
%                                       complex or empty
%
%   Limits: at most 65,536 samples per window; the wait gives up after 100 status reads
%   (about 0.3 s), and Ctrl-C ends it sooner. On Linux and macOS each request, acknowledgement
%   and status transfer waits at most 1 s in the driver and the block read 1 s plus 1 ms per
%   KiB (1.1 s for 65,536 samples; on Windows the driver's pipe time-out applies); a time-out
%   is status 19, and the pipe is aborted before the call returns. Memory: about 10 bytes per sample (18 under
%   Octave, which copies the row as it takes it).
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, s] = supblock(h, 2, 0, 2047, 31);
%     if ok, plot(0:2047, s); end
%     ok = supshut(h);
%
%   See also SUPFIFO, SUPFLOW, SUPOPEN, SUPSHUT, SUPBRIDGE, HIPBLOCK.
