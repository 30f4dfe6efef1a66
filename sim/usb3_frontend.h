// The device's USB 3 side: it decodes the frames the host writes to pipe 0x02 and produces what
// the host reads from pipe 0x82, on the shared device model.
//
// Requests (16-bit little-endian words, check word = rotate-left-and-xor from 0xFFFF over the
// words before it):
//   R  {0x0052, address, 0, check}         -> {level, rotl16(check) ^ data, data, FIFO checksum}
//   W  {0x0057, address, data, check}      -> {0xCCCC, 0x0057, address, data}
//   F  {0x0046, 0, 0, 0xFEE7}              -> the IN pipe then delivers FIFO entries from the head
//   S  {0x0053, 0, 0, 0xFEB3}              -> the IN pipe then streams entries as they are made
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
#include <vector>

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

// One read of pipe 0x82 by the device with `handle`: collects up to `length` bytes into
// `*delivered`, waiting (the lock released meanwhile) until `deadline` for bytes the device has
// not produced yet. Returns 0 when all bytes came (or the device ended a FIFO or stream transfer
// short by `short_block` bytes), 19 at the deadline, 4 when the device was closed meanwhile.
uint32_t Usb3Deliver(Bench &bench, std::unique_lock<std::mutex> &lock, uint64_t handle,
                     uint32_t length, Clock::time_point deadline, std::vector<uint8_t> *delivered);

// Applies a tamper entry to the bytes a read delivers.
void ApplyTamper(const Tamper &tamper, std::vector<uint8_t> *bytes);

}  // namespace simbench
