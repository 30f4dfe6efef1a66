// The device's USB 3 frame decoder and IN-pipe producer (usb3_frontend.h).
#include "usb3_frontend.h"

#include <algorithm>

namespace simbench {

namespace {

uint16_t WordAt(const uint8_t *bytes, size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

void PutWord(std::deque<uint8_t> *out, uint16_t word) {
    out->push_back(static_cast<uint8_t>(word & 0xFF));
    out->push_back(static_cast<uint8_t>(word >> 8));
}

void PutEntry(std::deque<uint8_t> *out, const FifoEntry &entry) {
    for (uint16_t word : entry.w) PutWord(out, word);
}

void Answer(DeviceSlot &slot, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
    PutEntry(&slot.usb3.pending, FifoEntry{{w0, w1, w2, w3}});
}

// Decodes one 8-byte frame.
void RegisterFrame(Bench &bench, DeviceSlot &slot, const uint8_t *frame, Clock::time_point now) {
    uint16_t w[4];
    for (size_t i = 0; i < 4; ++i) w[i] = WordAt(frame, i);
    if (CheckWord(0xFFFF, w, 3) != w[3]) return;
    DeviceModel &model = slot.model;
    switch (w[0]) {
        case kCommandRead: {
            if (w[2] != 0) return;
            uint16_t data = model.ReadRegister(w[1], now);
            uint16_t level = static_cast<uint16_t>(model.Level(now));
            uint16_t checksum = static_cast<uint16_t>(
                model.Checksum(now) ^ static_cast<uint16_t>(bench.settings.checksumError));
            Answer(slot, level, static_cast<uint16_t>(Rotl16(w[3]) ^ data), data, checksum);
            break;
        }
        case kCommandWrite:
            model.WriteRegister(w[1], w[2], now, bench.settings.Acquisition());
            Answer(slot, kWriteAcknowledge, kCommandWrite, w[1], w[2]);
            break;
        case kCommandFifo:
            if (w[1] == 0 && w[2] == 0) slot.usb3.source = PipeSource::Fifo;
            break;
        case kCommandStream:
            if (w[1] == 0 && w[2] == 0) slot.usb3.source = PipeSource::Stream;
            break;
        default:
            break;
    }
}

void BlockFrame(Bench &bench, DeviceSlot &slot, const uint8_t *frame, Clock::time_point now) {
    uint16_t w[6];
    for (size_t i = 0; i < 6; ++i) w[i] = WordAt(frame, i);
    if (CheckWord(0xFFFF, w, 5) != w[5]) return;
    uint16_t ack = static_cast<uint16_t>(bench.settings.blockAck);
    PutWord(&slot.usb3.pending, ack);
    // A device that does not accept the request leaves its FIFO as it was.
    if (ack == kWriteAcknowledge)
        slot.model.StartBlock(w[1], w[2], w[3], w[4], now, bench.settings.Acquisition());
}

}  // namespace

void Usb3Receive(Bench &bench, DeviceSlot &slot, const uint8_t *bytes, size_t count,
                 Clock::time_point now) {
    slot.usb3.pending.clear();
    slot.usb3.source = PipeSource::Answer;
    size_t offset = 0;
    while (count - offset >= 8) {
        if (WordAt(bytes + offset, 0) == kCommandBlock) {
            if (count - offset < 12) break;
            BlockFrame(bench, slot, bytes + offset, now);
            offset += 12;
        } else {
            RegisterFrame(bench, slot, bytes + offset, now);
            offset += 8;
        }
    }
    bench.changed.notify_all();
}

uint32_t Usb3Deliver(Bench &bench, std::unique_lock<std::mutex> &lock, uint64_t handle,
                     uint32_t length, Clock::time_point deadline, std::vector<uint8_t> *delivered) {
    delivered->clear();
    uint32_t target = length;
    bool first = true;
    for (;;) {
        DeviceSlot *slot = bench.FindOpen(Family::Usb3, handle);
        if (!slot) return kStatusIoError;
        Usb3Link &link = slot->usb3;
        bool bulk = link.source != PipeSource::Answer;
        if (first) {
            // A FIFO or stream transfer ends short by what the device withholds.
            if (bulk) target = static_cast<uint32_t>(bench.settings.AfterShortBlock(length));
            first = false;
        }
        Clock::time_point now = Clock::now();
        if (bulk && link.pending.size() < target - delivered->size()) {
            // Whole entries from the FIFO head; a part of an entry the read does not take stays
            // for the next read. The FIFO never holds more than its capacity, so a huge read
            // needs no larger scratch than that.
            size_t missing = target - delivered->size() - link.pending.size();
            std::vector<FifoEntry> entries(std::min<size_t>((missing + 7) / 8, kFifoCapacity));
            size_t taken = slot->model.TakeEntries(entries.data(), entries.size(), now);
            for (size_t i = 0; i < taken; ++i) PutEntry(&link.pending, entries[i]);
        }
        size_t n = std::min<size_t>(link.pending.size(), target - delivered->size());
        delivered->insert(delivered->end(), link.pending.begin(),
                          link.pending.begin() + static_cast<std::ptrdiff_t>(n));
        link.pending.erase(link.pending.begin(),
                           link.pending.begin() + static_cast<std::ptrdiff_t>(n));
        if (delivered->size() == target) return 0;
        if (now >= deadline) return kStatusTimeout;
        Clock::time_point wake = deadline;
        Clock::time_point due;
        uint32_t wanted = static_cast<uint32_t>((target - delivered->size() + 7) / 8);
        if (bulk && slot->model.WhenLevel(wanted, &due)) wake = std::min(wake, due);
        WaitUntil(lock, wake);
    }
}

void ApplyTamper(const Tamper &tamper, std::vector<uint8_t> *bytes) {
    if (tamper.truncate) {
        if (bytes->size() > tamper.bytes) bytes->resize(tamper.bytes);
        return;
    }
    size_t at = 2 * size_t{tamper.word};
    if (at < bytes->size()) (*bytes)[at] ^= static_cast<uint8_t>(tamper.mask & 0xFF);
    if (at + 1 < bytes->size()) (*bytes)[at + 1] ^= static_cast<uint8_t>(tamper.mask >> 8);
}

}  // namespace simbench
