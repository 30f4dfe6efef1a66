// The device's USB 3 side: it decodes the frames the host writes to pipe 0x02 and produces what
// the host reads from pipe 0x82, on the shared device model.
//
// Requests (16-bit little-endian words, check word = rotate-left-and-xor from 0xFFFF over the
// words before it):
//   R  {0x0052, address, 0, check}         -> {level, rotl16(check) ^ data, data, FIFO checksum}
//   W  {0x0057, address, data, check}      -> {0xCCCC, 0x0057, address, data}
//   F  {0x0046, 0, 0, 0xFEE7}              -> the IN pipe then delivers FIFO entries from the head
//   S  {0x0053, 0, 0, 0xFEB3}              -> the IN pipe then streams entries as they are made,
//      without end (device_model.h: streams and overflow)
//   YY {0x5959, p0, first, last, p3, check} (12 bytes) -> the 2-byte word `block_ack`; when that
//      is 0xCCCC the FIFO is cleared and captures the window (device_model.h)
// A frame with a wrong check word or an unknown command is ignored. Every transfer the host
// writes starts a new request, so answer bytes of the previous one that were never read are
// dropped. The level word counts the entries held; the FIFO checksum word is XORed with the
// `checksum_error` setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "bench.h"

namespace simbench {

constexpr uint16_t kCommandRead = 0x0052;
constexpr uint16_t kCommandWrite = 0x0057;
constexpr uint16_t kCommandFifo = 0x0046;
constexpr uint16_t kCommandStream = 0x0053;
constexpr uint16_t kCommandBlock = 0x5959;
constexpr uint16_t kWriteAcknowledge = 0xCCCC;
constexpr uint32_t kStatusTimeout = 19;
constexpr uint32_t kStatusIoError = 4;

// One transfer written to pipe 0x02.
void Usb3Receive(Bench &bench, DeviceSlot &slot, const uint8_t *bytes, size_t count,
                 Clock::time_point now);

// Moves what the device sends on pipe 0x82 of the device with `handle` into `read`'s buffer,
// straight from the device model, waiting (the lock released meanwhile) until the read's deadline
// for bytes not made yet; with `wait` false it takes only what is there now. Every byte that
// comes moves the deadline to one pipe time-out later; a read with a time-out of its own ends at
// `until` too. Returns 0 when the
// read is complete (all bytes came, or the device ended a FIFO or stream transfer short: by
// `short_block` bytes, or after an overflow once the FIFO is empty), 19 at the deadline (or, not
// waiting, while bytes are still to come), 4 when the device was closed meanwhile.
// `now` is the time of the call; later rounds read the clock again.
uint32_t Usb3Deliver(Bench &bench, std::unique_lock<std::mutex> &lock, uint64_t handle,
                     Usb3Read *read, Clock::time_point now, bool wait = true);

}  // namespace simbench
