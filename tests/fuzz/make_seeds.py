#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs (seeds/<target>/): for each target a few scripts of the
fake driver (fuzz_input.h) that walk a successful path, so the fuzzer starts from exchanges that
get deep into the code instead of failing at the first status. Run from tests/fuzz/ to
regenerate; the output is committed."""
import os
import struct


def rotl(h):
    return ((h << 1) | (h >> 15)) & 0xFFFF


def check(words):
    h = 0xFFFF
    for w in words:
        h = rotl(h) ^ w
    return h


def words(*ws):
    return b''.join(struct.pack('<H', w) for w in ws)


OK = b'\x00'           # status 0
HONEST = b'\x00'       # the count reported is the count delivered
FULL = b'\x00'         # deliver all that was asked


def write_pipe():
    return OK + HONEST


def read_pipe(payload):
    return OK + FULL + payload + HONEST


def read_answer(address, data, level=1, fifo=0x1234):
    request_check = check([0x52, address, 0])
    return read_pipe(words(level, rotl(request_check) ^ data, data, fifo))


def fifo_entries(n, seed=7):
    out = []
    for i in range(n):
        out.append(tuple((seed * (i + 1) * (k + 3)) & 0xFFFF for k in range(4)))
    return out


def fifo_checksum(entries):
    h = 0xFFFF
    for e in entries:
        h = rotl(h) ^ (e[0] ^ e[1] ^ e[2] ^ e[3])
    return h


def save(target, name, data):
    folder = os.path.join('seeds', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    no_interrupt = b'\x00'
    # USB 3 link: selector byte, then the operation's inputs and the driver's answers.
    save('fuzz_usb3_link', 'read_register', no_interrupt + b'\x00' + words(5) + b'\x00' +
         write_pipe() + read_answer(5, 0xBEEF))
    save('fuzz_usb3_link', 'write_register', no_interrupt + b'\x01' + words(616, 0x997D) +
         write_pipe() + read_pipe(words(0xCCCC, 0x57, 616, 0x997D)))
    entries = fifo_entries(3)
    block = b''.join(words(*e) for e in entries)
    save('fuzz_usb3_link', 'fifo_block', no_interrupt + b'\x02' + words(3) + write_pipe() + read_pipe(block))
    save('fuzz_usb3_link', 'stream', no_interrupt + b'\x03' + words(3) + b'\x10' + write_pipe() + OK +
         b'\x00' + b'\x80' + words(24, 0) + b'\x10' + OK)
    save('fuzz_usb3_link', 'level_wait', no_interrupt + b'\x04' + words(2) + b'\x05' + write_pipe() +
         read_answer(0, 0, level=1) + write_pipe() + read_answer(0, 0, level=2))

    # USB 2 link: a register read answered at once with 00FF and a carriage return.
    reply = b'00FF\r'
    read = (OK + b'\x00' +                     # drain: queue empty
            OK + b'\x09' +                     # line write
            OK + b'\x05' +                     # poll: 5 bytes waiting
            OK + FULL + reply + HONEST)        # reply read
    save('fuzz_usb2_link', 'read_register', no_interrupt + b'\x00' + words(0x268, 0) + read)
    save('fuzz_usb2_link', 'stale_bytes', no_interrupt + b'\x00' + words(5, 0) + OK + b'\x07' +
         OK + FULL + b'abcdefg' + HONEST + OK + HONEST + OK + b'\x05' + OK + FULL + reply + HONEST)
    save('fuzz_usb2_link', 'settle', no_interrupt + b'\x01' + OK + b'\x03' + OK + FULL + b'xyz' +
         HONEST + OK + b'\x02' + OK + FULL + b'uv' + HONEST + OK + b'\x00')

    # Open commands: a list of one record whose Description matches.
    d3 = struct.pack('<IIII16s32sQ', 4, 600, 0x0403601F, 1, b'SIM30001', b'FTDI SuperSpeed-FIFO Bridge', 0)
    save('fuzz_supopen', 'one_device', no_interrupt + b'\x00' + OK + b'\x01' + OK + d3 + HONEST +
         OK + b'\x40' + words(0x1000, 0x7F3A) + OK + words(0x0004, 0x0103))
    d2 = struct.pack('<IIII16s64sQ', 2, 8, 0x04036014, 1, b'SIM20001', b'Single RS232-HS', 0)
    save('fuzz_hipopen', 'one_device', no_interrupt + b'\x00' + b'\x00' + OK + b'\x01' + OK + d2 + HONEST +
         OK + b'\x40' + words(0x1000, 0x7F2B) + OK + words(0x1228, 0x0002) + OK * 6)
    # The open by index: index 1 of two records, the second shown open; the list commands: the
    # same two records.
    d3_open = struct.pack('<IIII16s32sQ', 5, 600, 0x0403601F, 2, b'SIM30002', b'FTDI SuperSpeed-FIFO Bridge',
                          0x7F3A00001000)
    d2_open = struct.pack('<IIII16s64sQ', 3, 8, 0x04036014, 2, b'SIM20002', b'Single RS232-HS', 0x7F2B00001000)
    save('fuzz_supopenindex', 'second_device_open', no_interrupt + b'\x01' + OK + b'\x02' + OK + d3 + d3_open +
         HONEST + OK + OK + b'\x40' + words(0x2000, 0x7F3A) + OK + words(0x0004, 0x0103))
    save('fuzz_hipopenindex', 'second_device_open', no_interrupt + b'\x01' + OK + b'\x02' + OK + d2 + d2_open +
         HONEST + OK + OK + b'\x40' + words(0x2000, 0x7F2B) + OK + words(0x1228, 0x0002) + OK * 6)
    save('fuzz_suplist', 'two_devices', no_interrupt + OK + b'\x02' + OK + d3 + d3_open + HONEST)
    save('fuzz_hiplist', 'two_devices', no_interrupt + OK + b'\x02' + OK + d2 + d2_open + HONEST)

    # supfifo: 2 entries, four acknowledged writes, one level read, the block.
    entries = fifo_entries(2)
    block = b''.join(words(*e) for e in entries)
    ack = lambda a, d: write_pipe() + read_pipe(words(0xCCCC, 0x57, a, d))
    setup = words(2) + b'\x00' + words(0x0003, 0x0001)
    fifo = (no_interrupt + setup + b'' + ack(0x269, 3) + ack(0x26A, 1) + ack(0x26B, 2) + ack(0x268, 0x997D) +
            write_pipe() + read_answer(0, 0, level=2, fifo=fifo_checksum(entries)) + write_pipe() + read_pipe(block))
    save('fuzz_supfifo', 'two_entries', fifo)
    flow = (no_interrupt + setup + ack(0x26A, 1) + ack(0x269, 3) + ack(0x268, 0x997D) + write_pipe() + OK +
            b'\xFF' + OK + FULL + block + HONEST + OK)
    save('fuzz_supflow', 'two_entries', flow)
    # supblock: window 0..7 (2 entries), acknowledged, level 2, the block.
    blk = (no_interrupt + words(0) + b'\x20' + words(4) + words(0) + words(0) + write_pipe() +
           read_pipe(words(0xCCCC)) + write_pipe() + read_answer(0, 0, level=2, fifo=fifo_checksum(entries)) +
           write_pipe() + read_pipe(block))
    save('fuzz_supblock', 'two_entries', blk)
    # hipfifo: 2 entries; hipblock: 4 samples.
    settle = OK + b'\x00' + OK + b'\x00'
    writes = (OK + HONEST) * 4
    save('fuzz_hipfifo', 'two_entries', no_interrupt + setup + settle + writes + OK + b'\x10' +
         OK + FULL + block + HONEST)
    save('fuzz_hipblock', 'four_samples', no_interrupt + words(0) + b'\x20' + words(0) + words(0) + words(0) +
         settle + (OK + HONEST) * 7 + OK + b'\x08' + OK + FULL + words(1, 2, 3, 4) + HONEST)


if __name__ == '__main__':
    main()
