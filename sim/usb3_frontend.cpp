// The device's USB 3 frame decoder and IN-pipe producer (usb3_frontend.h).
#include "usb3_frontend.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace simbench {

namespace {

uint16_t WordAt(const uint8_t *bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

void PutWords(Usb3Link &link, std::initializer_list<uint16_t> words)
{
    if (link.pendingEnd + 2 * words.size() > Usb3Link::kPendingBytes)
        return;
    for (uint16_t word : words) {
        link.pending[link.pendingEnd++] = static_cast<uint8_t>(word & 0xFF);
        link.pending[link.pendingEnd++] = static_cast<uint8_t>(word >> 8);
    }
}

// Decodes one 8-byte frame.
void RegisterFrame(Bench &bench, DeviceSlot &slot, const uint8_t *frame, Clock::time_point now)
{
    uint16_t w[4];
    for (size_t i = 0; i < 4; ++i)
        w[i] = WordAt(frame, i);
    if (CheckWord(0xFFFF, w, 3) != w[3])
        return;
    DeviceModel &model = slot.model;
    switch (w[0]) {
    case kCommandRead: {
        if (w[2] != 0)
            return;
        uint16_t data = model.ReadRegister(w[1], now);
        uint16_t level = static_cast<uint16_t>(model.Level(now));
        uint16_t checksum = static_cast<uint16_t>(
            model.Checksum(now) ^ static_cast<uint16_t>(bench.settings.checksumError));
        PutWords(slot.usb3, {level, static_cast<uint16_t>(Rotl16(w[3]) ^ data), data, checksum});
        break;
    }
    case kCommandWrite:
        model.WriteRegister(w[1], w[2], now, bench.settings.Acquisition());
        PutWords(slot.usb3, {kWriteAcknowledge, kCommandWrite, w[1], w[2]});
        break;
    case kCommandFifo:
        if (w[1] == 0 && w[2] == 0)
            slot.usb3.source = PipeSource::Fifo;
        break;
    case kCommandStream:
        if (w[1] == 0 && w[2] == 0) {
            slot.usb3.source = PipeSource::Stream;
            model.Stream(now);
        }
        break;
    default:
        break;
    }
}

void BlockFrame(Bench &bench, DeviceSlot &slot, const uint8_t *frame, Clock::time_point now)
{
    uint16_t w[6];
    for (size_t i = 0; i < 6; ++i)
        w[i] = WordAt(frame, i);
    if (CheckWord(0xFFFF, w, 5) != w[5])
        return;
    uint16_t ack = static_cast<uint16_t>(bench.settings.blockAck);
    PutWords(slot.usb3, {ack});
    // A device that does not accept the request leaves its FIFO as it was.
    if (ack == kWriteAcknowledge)
        slot.model.StartBlock(w[1], w[2], w[3], w[4], now, bench.settings.Acquisition());
}

// CPU seconds of the calling thread (where the system has no such clock, the wall time).
double ThreadSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
#else
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
#endif
}

// Hands `count` bytes the device sent to the read: those within its keep go to the buffer.
void Put(Usb3Read *read, const uint8_t *bytes, size_t count)
{
    if (read->done < read->keep) {
        size_t n = std::min<size_t>(count, read->keep - read->done);
        std::memcpy(read->buffer + read->done, bytes, n);
    }
    read->done += static_cast<uint32_t>(count);
}

// Moves whole entries from the FIFO head into the read, straight into its buffer while they fall
// within its keep; returns how many came.
size_t PutEntries(DeviceModel &model, Usb3Read *read, size_t entries, Clock::time_point now)
{
    size_t moved = 0;
    while (moved < entries) {
        size_t n;
        if (read->done >= read->keep) {
            n = model.TakeBytes(nullptr, entries - moved, now);
        } else if (read->keep - read->done >= 8) {
            size_t room = (read->keep - read->done) / 8;
            n = model.TakeBytes(read->buffer + read->done, std::min(room, entries - moved), now);
        } else {
            uint8_t entry[8];
            n = model.TakeBytes(entry, 1, now);
            if (n)
                std::memcpy(read->buffer + read->done, entry, read->keep - read->done);
        }
        read->done += static_cast<uint32_t>(8 * n);
        moved += n;
        if (n == 0)
            break;
    }
    return moved;
}

}  // namespace

void Usb3Receive(Bench &bench, DeviceSlot &slot, const uint8_t *bytes, size_t count,
                 Clock::time_point now)
{
    slot.usb3.Drop();
    slot.usb3.source = PipeSource::Answer;
    size_t offset = 0;
    while (count - offset >= 8) {
        if (WordAt(bytes + offset, 0) == kCommandBlock) {
            if (count - offset < 12)
                break;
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
                     Usb3Read *read, Clock::time_point now, bool wait)
{
    for (bool first = true;; first = false) {
        DeviceSlot *slot = bench.FindOpen(Family::Usb3, handle);
        if (!slot)
            return kStatusIoError;
        Usb3Link &link = slot->usb3;
        DeviceModel &model = slot->model;
        bool bulk = link.source != PipeSource::Answer;
        if (!read->started) {
            // A FIFO or stream transfer ends short by what the device withholds.
            read->target = bulk
                               ? static_cast<uint32_t>(bench.settings.AfterShortBlock(read->length))
                               : read->length;
            read->started = true;
        }
        if (!first)
            now = Clock::now();
        uint32_t doneBefore = read->done;
        size_t fromPending = std::min<size_t>(link.Pending(), read->target - read->done);
        Put(read, link.pending + link.pendingAt, fromPending);
        link.pendingAt += fromPending;
        if (link.Pending() == 0)
            link.Drop();
        uint32_t missing = read->target - read->done;
        if (bulk && missing > 0) {
            double cpuBefore = ThreadSeconds();
            uint32_t doneBulk = read->done;
            // The read takes each entry as it is made, so the FIFO fills only beyond it.
            model.PostRead((missing + 7) / 8, now);
            PutEntries(model, read, missing / 8, now);
            missing = read->target - read->done;
            if (missing > 0 && missing < 8) {
                // The read ends inside an entry: the rest of it stays for the next read.
                uint8_t entry[8];
                if (model.TakeBytes(entry, 1, now)) {
                    Put(read, entry, missing);
                    std::memcpy(link.pending, entry + missing, 8 - missing);
                    link.pendingAt = 0;
                    link.pendingEnd = 8 - missing;
                }
            }
            missing = read->target - read->done;
            link.sentEntries += (read->done - doneBulk + 7) / 8;
            link.sentSeconds += ThreadSeconds() - cpuBefore;
        }
        if (read->done != doneBefore) {
            // The pipe time-out counts from the last byte that came: a transfer longer than the
            // time-out goes on for as long as the device keeps sending.
            read->deadline =
                now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::milli>(bench.settings.pipeTimeoutMs));
        }
        bool overflowEnded = bulk && link.source == PipeSource::Stream && model.Overflowed(now) &&
                             model.Level(now) == 0;
        if (missing == 0 || overflowEnded || !wait || now >= read->deadline || now >= read->until) {
            if (bulk)
                model.PostRead(0, now);
            return missing == 0 || overflowEnded ? 0 : kStatusTimeout;
        }
        Clock::time_point wake = std::min(read->deadline, read->until);
        Clock::time_point due;
        if (bulk && model.WhenLevel((missing + 7) / 8, &due))
            wake = std::min(wake, due);
        WaitUntil(lock, wake);
    }
}

}  // namespace simbench
