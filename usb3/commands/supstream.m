%SUPSTREAM  Stream an acquisition of any length from a USB 3 bridge to a file or to memory.
%   [ok, id] = supstream('start', handle, setup, count, file)
%   [ok, id] = supstream('start', handle, setup, count, file, ringEntries)
%   s = supstream('status', id)
%   [ok, w0, w1, w2, w3] = supstream('read', id, n)
%   [ok, w0, w1, w2, w3, first] = supstream('read', id, n)
%   s = supstream('stop', id)
%
%   'start' arms the acquisition as supflow does (register 618, 617, then the start code 39293
%   to 616; 619 is left as it is), sends the stream request, queues the first reads and
%   returns at once. A worker thread then keeps 64 overlapped reads of 1 MiB queued on the
%   bridge's input pipe 0x82 (168 ms at the bridge's 400 MB/s, so that a worker the system keeps
%   waiting on a busy machine loses nothing), re-queuing each as it completes, until COUNT entries
%   have arrived (Inf: until stopped), the device ends the stream, or a failure ends it. The
%   prompt stays free meanwhile; run no other sup* command on the same handle while its stream
%   runs. One stream runs per bridge: 'start' on a handle whose stream runs gives ok 0 and a line,
%   and that stream goes on untouched.
%
%   With a file name, every entry is appended to FILE as it arrives (a writer thread writes each
%   read from its buffer, with 256 MiB of further buffers for reads waiting for the disk, so a
%   slow moment of the disk never holds back the bridge), and the side file FILE.json describes
%   it; see "File format" below. On Linux and macOS a regular file is written past the system's
%   page cache (whole reads; the last part of a stream goes through it): on a busy machine the
%   cached writes fell behind the bridge's rate, and the file's pages no longer fill the
%   machine's memory. Those buffers are then the only room for reads waiting for the disk: for a
%   disk that stalls for longer than they last, give a larger ringEntries. An existing FILE or FILE.json is never overwritten: 'start'
%   refuses it. A device or a named pipe is written to as it is, with no side file (a pipe must
%   have its reader: 'start' waits for one). With '' the entries go to a ring in memory that 'read' drains: by
%   default 33,554,432 entries (256 MiB, 0.67 s at the bridge's 400 MB/s); give ringEntries (131,072 to 536,870,912) for another size, for
%   example supstream('start', h, setup, Inf, '', 50e6) for 400 MB. When the ring is full,
%   entries that arrive are dropped and counted in s.lost; the stream goes on. Buffers and ring
%   are in place (touched) before the stream starts, and given back when it ends: a stream that
%   has ended keeps only its status and the entries not yet read. Under glibc (Linux), a start
%   to memory sets the allocator to serve blocks of up to 32 MiB from memory the process already
%   has and to keep up to 64 MiB freed (the limits glibc itself reaches once such blocks have been
%   freed): rows read as fresh pages cost three times as much, and a stream drained every 0.1 s
%   on a busy machine fell behind for good from its first reads.
%
%   Inputs (real numbers of any numeric class; element 1 is used, truncated toward zero)
%     handle       the handle returned by supopen (a uint64 keeps all 64 bits)
%     setup        acquisition set-up value; its low 32 bits are used
%     count        entries to acquire, 1 to 2^53 (in any class: uint64(2^53) + 1 is refused),
%                  or Inf (until 'stop')
%     file         a character row with no NUL: the data file, or '' for the ring in memory
%     ringEntries  the ring's size in entries (for a file, the ring before the disk)
%     id           what 'start' returned
%     n            'read' returns at most n entries (Inf: all there are)
%
%   Outputs
%     ok, id       'start': ok 1 and the stream's id (1, 2, ...) once the stream runs; ok 0 and
%                  id 0 when anything failed before it ran (a console line says why), and then
%                  nothing is left running and no file is left behind
%     s            'status' and 'stop': a struct with the fields
%                    running  true while the stream runs
%                    entries  entries arrived (for a file whose writing failed: entries in it)
%                    bytes    entries x 8
%                    seconds  since the stream request (until its end once it has ended)
%                    rate     entries / seconds
%                    ended    '' while running, then 'count' (all COUNT entries arrived),
%                             'stopped' (by 'stop', or the host's exit), 'short' (the device
%                             ended the stream: a read came back short, while reads were
%                             queued or with more entries than the device's FIFO holds),
%                             'timeout' (no entry
%                             within the driver's pipe time-out, or no read ended within 141 s),
%                             'error' (a driver failure, or the file could not be written) or
%                             'overrun' (the host fell behind: with no read queued, at the
%                             start or once every queued read had been filled, the device's
%                             FIFO overflowed, and a read then came back short with at most
%                             the FIFO's 65535 entries, all an overflowed device still sends;
%                             or a file's buffers stayed full for 5 s). A device that ends its
%                             stream with a read that short right then looks the same to the
%                             host and is reported as 'overrun' too
%                    status   the driver's status of the failure (0 otherwise; 257 when the
%                             worker's own wait for a read ran out)
%                    lost     entries dropped because the ring in memory was full
%                    file     FILE ('' for memory)
%     w0..w3       'read': 1 x k uint16 rows, word 0 to word 3 of the next k entries not yet
%                  read, in arrival order: k = min(n, the entries there are) up to a gap the
%                  full ring left (a read never spans one); ok is 0 (and the rows empty) for a
%                  stream to a file ("read it with supload") or a negative n
%     first        'read': the 0-based stream position of w0(1) (with no entries, of the next
%                  one); after a gap it shows how many entries were dropped
%
%   'status' and 'stop' print, once, the line that says why a stream ended other than by its
%   count or 'stop', for example "supstream: writing FILE failed (No space left on device);
%   the stream was ended!" or "supstream: the driver failed the stream (ftStatus: 1)!". 'stop'
%   aborts the pipe, waits for the worker, closes the file and returns the final status; on a
%   stream that has ended it returns that status. It returns within milliseconds (the worker
%   looks for it every 1 ms); a worker whose driver call never returns is left after 10 s,
%   with a line. Entries still in the ring can be read after 'stop'; every entry the driver
%   delivered before the stop is kept.
%
%   On Linux and macOS the set-up writes and the stream request wait at most 1 s each in the
%   driver (a time-out is status 19 and aborts the pipe; on Windows the driver's pipe time-out
%   applies), and the reads are queued with FT_ReadPipeAsync on FIFO 0, which carries no
%   time-out of its own: the worker's own 141 s per read bounds them.
%
%   Closing the bridge (supshut) while its stream runs ends the stream with 'error' (the
%   driver refuses the reads of a closed handle): stop the stream first. The plug-in stays
%   loaded while a stream runs (clear all does not end it) and stops every stream, closing its
%   file, when the host exits. 32 streams can be kept at once; a new one then takes the place
%   of the stream that ended longest ago, one whose entries have all been read before one with
%   entries left to read; while 32 run, 'start' gives ok 0 and a line.
%
%   File format: raw little-endian uint16, four words an entry in the order they came off the
%   wire (w0 w1 w2 w3 w0 w1 ...), nothing else. FILE.json, written at the start and again at the
%   end, holds format_version (1), setup, count (null for Inf), bridge.description,
%   bridge.serial_number, start_utc, end_utc, entries, seconds, ended and status. Read it back
%   with supload (also a range of a file larger than memory); in Python:
%     numpy.fromfile(file, '<u2').reshape(-1, 4)
%   See doc/stream-format.md in the toolbox folder (docs/ in the source tree).
%
%   Errors
%     MATLAB:yprime:invalidNumInputs    wrong number of inputs for the verb
%     MATLAB:yprime:invalidNumOutputs   'read' without 5 or 6 outputs
%     MATLAB:yprime:maxlhs              too many outputs
%     supstream:unknownVerb             the first input is not 'start', 'status', 'read', 'stop'
%     supstream:unknownId               no stream has this id
%     supstream:notText                 file is not a character row, or holds a NUL
%     supstream:notNumeric, supstream:complexInput, supstream:emptyInput
%                                       a numeric input that is text, complex or empty
%
%   Example
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     file = [tempname() '.u16'];
%     [ok, id] = supstream('start', h, 3932160, 200000, file);
%     pause(0.5);
%     s = supstream('stop', id);
%     [w0, w1, w2, w3, info] = supload(file);
%     ok = supshut(h);
%
%   See also SUPLOAD, SUPFLOW, SUPBRIDGE, SUPOPEN, SUPSHUT.
