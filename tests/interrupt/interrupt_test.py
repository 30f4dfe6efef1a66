#!/usr/bin/env python3
"""Ctrl-C during the commands' long waits, typed into an interactive octave-cli in a
pseudo-terminal the way a user types it. Each wait must end soon after the key (well before its
own bound), print the command's interrupt line, leave the host at its prompt and leave the bench
usable: the next call of the same command succeeds. Ctrl-C at supopen's device prompt must leave
the host usable too. Prints the latency seen for each wait.

usage: interrupt_test.py OCTAVE_CLI MEX_DIR TEST_LIB_DIR
"""
import os
import pty
import re
import select
import signal
import sys
import time

OCTAVE, MEX_DIR, LIB_DIR = sys.argv[1:4]
# Waits that would last this long without the interrupt; the key must end them far sooner.
LATENCY_LIMIT_S = 2.0


class Session:
    def __init__(self):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp(OCTAVE, [OCTAVE, '--norc', '--no-history', '--no-window-system', '--quiet',
                               '--no-line-editing'])
        self.out = b''

    def read_until(self, pattern, timeout):
        """Reads until pattern (bytes regex) appears after what was read so far; returns the
        moment it appeared, or None."""
        start = len(self.out)
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.out[start:])
            if match:
                return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.02))
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    return None
                if not data:
                    return None
                self.out += data

    def send(self, line):
        os.write(self.fd, line.encode() + b'\n')

    def send_marked(self, statements, marker):
        """Sends statements followed by one that prints marker; the marker is built from two
        pieces so that the terminal's echo of the line never matches it."""
        half = len(marker) // 2
        self.send(f"{statements} disp(['{marker[:half]}' '{marker[half:]}'])")

    def ctrl_c(self):
        # The terminal's interrupt character: the line discipline sends SIGINT to the host.
        os.write(self.fd, b'\x03')
        return time.monotonic()

    def close(self):
        try:
            self.send('exit')
            time.sleep(0.5)
        finally:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)


def main():
    failures = []
    s = Session()
    s.send_marked(f"addpath('{MEX_DIR}'); addpath('{LIB_DIR}');", 'SESSION-READY')
    if s.read_until(rb'SESSION-READY', 30) is None:
        print(s.out.decode(errors='replace'))
        print('FAIL: octave-cli did not start')
        return 1

    # (name, set-up statements, the waiting call, the line the interrupt prints)
    cases = [
        ('supfifo level wait',
         "simbench('reset'); h = usb3_open_bridge(); simbench('set', 'level_cap', 0);",
         "[ok, w0, w1, w2, w3] = supfifo(h, 0, 100);", 'supfifo'),
        ('supblock level wait',
         "simbench('reset'); h = usb3_open_bridge(); simbench('set', 'level_cap', 0);",
         "[ok, s] = supblock(h, 0, 0, 2047, 0);", 'supblock'),
        ('supflow stream poll',
         "simbench('reset'); h = usb3_open_bridge(); simbench('set', 'fill_rate', Inf); "
         "simbench('set', 'pending_polls', 2^32 - 1);",
         "[ok, w0, w1, w2, w3] = supflow(h, 0, 100);", 'supflow'),
        # a stream still coming at the device's rate, far longer than the key's delay
        ('supflow stream at the device rate',
         "simbench('reset'); h = usb3_open_bridge(); simbench('set', 'fill_rate', 1e5); "
         "simbench('set', 'pipe_timeout_ms', 60000);",
         "[ok, w0, w1, w2, w3] = supflow(h, 0, 1e6);", 'supflow'),
        ('hipblock queue poll',
         "simbench('reset'); h = usb2_open_bridge('instant'); simbench('set', 'short_block', 1e9);",
         "[ok, s] = hipblock(h, 1, 16, 271, 171);", 'hipblock'),
        ('hipfifo queue poll',
         "simbench('reset'); h = usb2_open_bridge('instant'); simbench('set', 'short_block', 1e9);",
         "[ok, w0, w1, w2, w3] = hipfifo(h, 0, 100);", 'hipfifo'),
    ]
    # How long after the call starts the key is typed: hipfifo's whole wait is only 0.5 s.
    # How long after the call starts the key is typed: hipfifo's whole wait is only 0.5 s and
    # supblock's about 0.35 s.
    key_delay = {'hipfifo': 0.15, 'supblock': 0.1}
    for name, setup, call, command in cases:
        s.send_marked(setup, 'CASE-READY')
        if s.read_until(rb'CASE-READY', 30) is None:
            failures.append(f'{name}: set-up did not finish')
            continue
        s.send(f"disp(['CALL' 'ING']); {call} disp('CALL-RETURNED')")
        if s.read_until(rb'CALLING', 10) is None:
            failures.append(f'{name}: the call did not start')
            continue
        time.sleep(key_delay.get(command, 0.5))
        pressed = s.ctrl_c()
        line = f'---- {command}: interrupted by the user \\(Ctrl-C\\)! ----'.encode()
        seen = s.read_until(line, 30)
        if seen is None:
            failures.append(f'{name}: no interrupt line')
            continue
        latency = seen - pressed
        print(f'{name}: interrupt line {latency * 1000:.1f} ms after Ctrl-C')
        if latency > LATENCY_LIMIT_S:
            failures.append(f'{name}: the wait ended {latency:.2f} s after Ctrl-C')
        # The interrupt stays pending for the host, which stops the statement after the call.
        s.send_marked('', 'PROMPT-BACK')
        if s.read_until(rb'PROMPT-BACK', 10) is None:
            failures.append(f'{name}: the host did not come back to its prompt')
            continue
        # The same call again, without the condition that held it: it succeeds.
        s.send("simbench('set', 'level_cap', -1); simbench('set', 'short_block', 0); "
               "simbench('set', 'pending_polls', 0); simbench('set', 'fill_rate', Inf); "
               f"{call} printf('AGAIN-OK=%d\\n', ok)")
        if s.read_until(rb'AGAIN-OK=1', 30) is None:
            failures.append(f'{name}: the next call did not succeed')

    # Ctrl-C during a bridge object's record: the stream is stopped, the file keeps every entry
    # that arrived (as many as the side file says, the device's pattern from the first), the
    # host is back at its prompt and the object can stream again.
    s.send_marked("simbench('reset'); simbench('set', 'fill_rate', 2e5); b = SupBridge(1); "
                  "rec = [tempname() '.u16'];", 'RECORD-READY')
    if s.read_until(rb'RECORD-READY', 30) is None:
        failures.append('record: set-up did not finish')
    else:
        s.send("disp(['REC' 'ORDING']); s = b.record(70000, Inf, rec); disp('RECORD-RETURNED')")
        progress = rb'\.u16: [0-9]+ entries, [0-9.]+ MB/s, [0-9]+ s, 0 lost'
        if s.read_until(rb'RECORDING', 10) is None or s.read_until(progress, 5) is None:
            failures.append('record: no progress line')
        else:
            pressed = s.ctrl_c()
            s.send_marked('', 'RECORD-PROMPT')
            seen = s.read_until(rb'RECORD-PROMPT', 10)
            if seen is None:
                failures.append('record: the host did not come back to its prompt')
            else:
                print(f'record: prompt back {(seen - pressed) * 1000:.1f} ms after Ctrl-C')
                s.send("[w0, ~, ~, w3, info] = supload(rec); [p0, ~, ~, p3] = "
                       "simbench('pattern', 70000, 0, numel(w0)); printf('RECORD-FILE=%d %s %d %d\\n', "
                       "numel(w0) == info.entries && numel(w0) > 0, info.ended, "
                       "isequal(double([w0; w3]), [p0; p3]), b.StreamId);")
                if s.read_until(rb'RECORD-FILE=1 stopped 1 0', 10) is None:
                    failures.append('record: the file or its side file is not what arrived')
                s.send("b.startStream(70000, 10, ''); s = b.stopStream(); "
                       "printf('RECORD-AGAIN=%s\\n', s.ended); clear b; delete(rec); "
                       "delete([rec '.json']);")
                if s.read_until(rb'RECORD-AGAIN=(count|stopped)', 10) is None:
                    failures.append('record: the bridge could not stream again')

    # Ctrl-C while a replay that honours recorded times waits out a recorded minute before
    # supopen's open: the wait ends at once (the bench answers as recorded), supopen returns and
    # the host is back at its prompt, long before the 10 s an honoured wait lasts at most.
    recording = os.path.join(os.environ.get('TMPDIR', '/tmp'), f'idle_{os.getpid()}.jsonl')
    handle = 0x7F3A00001000
    records = [
        '{"format":"ftbridge-recording","version":1,"family":"usb3","library":"sim",'
        '"host":"test","start":"2027-01-01T00:00:00Z","payload_budget":67108864}',
        '{"seq":1,"t_us":0,"dur_us":1,"fn":"FT_CreateDeviceInfoList","handle":0,"args":{},'
        '"status":0,"results":{"count":1}}',
        '{"seq":2,"t_us":10,"dur_us":1,"fn":"FT_GetDeviceInfoList","handle":0,"args":{"room":1},'
        '"status":0,"results":{"count":1},"devices":[{"Flags":4,"Type":600,"ID":67330079,'
        '"LocId":1,"SerialNumber":"SIM30001","Description":"FTDI SuperSpeed-FIFO Bridge",'
        '"ftHandle":0}]}',
        f'{{"seq":3,"t_us":60000000,"dur_us":1,"fn":"FT_Create","handle":0,'
        f'"args":{{"arg":0,"flags":16}},"status":0,"results":{{"handle":{handle}}}}}',
        f'{{"seq":4,"t_us":60000010,"dur_us":1,"fn":"FT_GetDriverVersion","handle":{handle},'
        f'"args":{{}},"status":0,"results":{{"version":16973828}}}}',
    ]
    with open(recording, 'w') as f:
        f.write('\n'.join(records) + '\n')
    s.send_marked(f"simbench('reset'); simbench('replay', 'usb3', '{recording}', "
                  "struct('honour_times', 1));", 'REPLAY-READY')
    if s.read_until(rb'REPLAY-READY', 30) is None:
        failures.append('replay: set-up did not finish')
    else:
        s.send("disp(['REPLAY' 'ING']); [ok, h, d] = supopen('FTDI SuperSpeed-FIFO Bridge');")
        if s.read_until(rb'REPLAYING', 10) is None:
            failures.append('replay: the call did not start')
        else:
            time.sleep(0.5)
            pressed = s.ctrl_c()
            s.send_marked('', 'REPLAY-PROMPT')
            seen = s.read_until(rb'REPLAY-PROMPT', 10)
            if seen is None:
                failures.append('replay: the host did not come back to its prompt')
            else:
                latency = seen - pressed
                print(f'replay: prompt back {latency * 1000:.1f} ms after Ctrl-C')
                if latency > LATENCY_LIMIT_S:
                    failures.append(f'replay: the wait ended {latency:.2f} s after Ctrl-C')
    os.unlink(recording)

    # Ctrl-C at supopen's device prompt: the host leaves the command there; nothing is opened
    # and the next open works.
    s.send_marked("simbench('reset');", 'OPEN-READY')
    s.read_until(rb'OPEN-READY', 10)
    s.send("[ok, h, d] = supopen('no such bridge');")
    if s.read_until(rb'Please select device from list', 10) is None:
        failures.append('supopen: no prompt')
    else:
        time.sleep(0.3)
        s.ctrl_c()
        # the host's line reader drops the first line after the key: send an empty one
        time.sleep(0.5)
        s.send('')
        time.sleep(0.3)
        s.send("[ok, h, d] = supopen('FTDI SuperSpeed-FIFO Bridge'); printf('REOPEN=%d\\n', ok)")
        if s.read_until(rb'REOPEN=1', 10) is None:
            failures.append('supopen: the device could not be opened after the prompt')
    s.close()
    if failures:
        print(s.out.decode(errors='replace')[-4000:])
        for failure in failures:
            print('FAIL:', failure)
        return 1
    print('all waits ended at Ctrl-C')
    return 0


if __name__ == '__main__':
    sys.exit(main())
