%SIMBENCH  Control the simulated bench that stands in for the bridges and the device.
%   simbench(verb, ...) / value = simbench(verb, ...)
%
%   The bench is a device model behind a stand-in D3XX library (the sup* commands) and a
%   stand-in D2XX library (the hip* commands). With nothing set up, and after
%   simbench('reset'), it holds one closed USB 3 bridge 'FTDI SuperSpeed-FIFO Bridge' and one
%   closed USB 2 bridge 'Single RS232-HS', no faults and the default settings. FAMILY is 'usb3'
%   or 'usb2'; DEVICE is a 1-based index into that family's device list.
%
%   Verbs in brief
%     simbench('reset')                          the default bench
%     simbench('devices', family, S)             replace a family's device list (struct array:
%                                                Description, SerialNumber, Flags, Type, ID,
%                                                LocId, Open)
%     simbench('set', name, value)               change a setting; v = simbench('get', name)
%                                                (fill_rate, which also changes a running
%                                                acquisition, 0 pausing it; level_cap, extra_entries,
%                                                checksum_error, block_ack, short_block,
%                                                pending_polls, pipe_timeout_ms,
%                                                reply_delay_polls, byte_rate, fast_byte_rate,
%                                                read_timeout_ms, usb3_handle_base,
%                                                usb2_handle_base; and what the transcript
%                                                keeps: transcript_records, transcript_bytes,
%                                                payload_bytes; changing the first two clears
%                                                the transcripts)
%     simbench('fault', family, fname, k, status, mode)
%                                                the k-th call of driver function fname returns
%                                                status ('once' or 'always')
%     n = simbench('fired', family, fname)       how many armed faults of fname fired
%     simbench('clear_faults')
%     simbench('tamper', 'usb3', k, ...)         truncate or corrupt the k-th FT_ReadPipe
%     simbench('reply', k, bytes)                answer the k-th USB 2 read line with bytes
%     simbench('stale', device, bytes)           leave bytes in a USB 2 receive queue
%     v = simbench('register', family, device, address)   read (or, with a value, set) a
%                                                device register
%     [w0, w1, w2, w3] = simbench('pattern', setup, first, count)
%                                                the entries the device acquires, from entry
%                                                (stream position) first, up to 2^53 as a
%                                                double, any 64-bit one as a uint64; set-up
%                                                bit 31 chooses the position pattern, whose
%                                                words 0-2 are the entry's position and word 3
%                                                their check word
%     s = simbench('sent', device)               entries a USB 3 device sent, made, and the
%                                                CPU seconds the bench spent on them
%     s = simbench('block_pattern', p0, first, count, p3)
%                                                the samples of a block request
%     n = simbench('queued', device)             bytes waiting in a USB 2 receive queue
%     s = simbench('bridge', device)             a USB 2 bridge's configuration
%     T = simbench('transcript', family)         every driver call since the last clear
%     simbench('clear_transcript')
%     n = simbench('dropped', family)            call records the transcript ring dropped
%     b = simbench('wire', family)               every byte written to the device
%
%   Recordings made in the lab with a driver-call tap (doc/recording.md)
%     [T, H] = simbench('load_recording', file)  a recording's calls as a transcript, and
%                                                the session it describes (H)
%     simbench('replay', family, file)           answer that family's calls from the
%     simbench('replay', family, file, options)  recording, not the device model; options
%                                                .honour_times = 1 keeps the recorded pace
%                                                (one answer waits at most 10 s, a longer
%                                                recorded gap is cut to that; Ctrl-C ends
%                                                the wait at once);
%                                                simbench('reset') ends every replay
%     S = simbench('replay_status', family)      active, records, answered, diverged and
%                                                where a call first left the recording
%
%   Every refusal is an error with an identifier: simbench:unknownVerb, simbench:badArgument,
%   simbench:badSetting, simbench:badDevice, simbench:noDevice, simbench:badRecording (a file
%   that is no recording, not a regular file, over 1 GiB or with a line over 256 MiB, a time
%   beyond 2^53 us, a count or length beyond 32 bits); a
%   failure of the bench itself gives simbench:outOfMemory or simbench:internal.
%
%   The full description of every verb, setting and fault is in doc/bench/CONTROL.md of the
%   toolbox folder; what the device answers and captures is in doc/bench/README.md and
%   doc/bench/README_usb2.md.
%
%   Example
%     simbench('reset');
%     simbench('set', 'fill_rate', Inf);
%     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
%     [ok, w0, w1, w2, w3] = supfifo(h, 70000, 16);
%     [e0, e1, e2, e3] = simbench('pattern', 70000, 0, 16);
%     same = isequal([w0; w1; w2; w3], [e0; e1; e2; e3]);
%     ok = supshut(h);
%
%   See also SUPOPEN, HIPOPEN.
