// The C control interface of the bench (simbench.h), over the shared bench state.
#include "simbench.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "bench.h"

using simbench::Bench;
using simbench::Family;

namespace {

// Fail writes this and simbench_last_error reads it. Each thread has its own copy, so a caller
// must ask for the reason on the thread whose call failed. A call that succeeds leaves the text
// alone, so it means something only straight after a -1.
thread_local std::string lastError;

// Stores the reason and yields the -1 that the control calls return, so a refusal fits in one
// return statement.
int Fail(const std::string &why)
{
    lastError = why;
    return -1;
}

// Runs a control call so that no C++ exception leaves the C interface.
template <typename Body> int Safe(Body body)
{
    // Body must return int on every path. A lock taken inside it is released while the exception
    // unwinds, before either handler below runs, so a failed call does not leave the bench locked.
    try {
        return body();
    } catch (const std::exception &e) {
        return Fail(std::string("internal error: ") + e.what());
    } catch (...) {
        return Fail("internal error");
    }
}

// Leaves *out unset when the number is neither constant, so callers must test the result before
// they use the family.
bool ToFamily(int family, Family *out)
{
    if (family == SIMBENCH_USB3)
        *out = Family::Usb3;
    else if (family == SIMBENCH_USB2)
        *out = Family::Usb2;
    else
        return false;
    return true;
}

void CopyText(char *out, size_t room, const std::string &text)
{
    // Cuts text that is too long and keeps one byte for the terminator: a 40-byte field takes at
    // most 39 characters. room must be at least 1, or room - 1 would wrap round to a huge size.
    size_t n = std::min(room - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int ArmTamper(const simbench::Tamper &tamper)
{
    // k is unsigned, so this refuses exactly 0. The check comes before the lock because it needs
    // nothing from the bench.
    if (tamper.k < 1)
        return Fail("k counts reads from 1");
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    bench.ArmTamper(tamper);
    return 0;
}

// Runs `access` on the model of the device a register call names, under the bench lock.
template <typename Access>
int OnRegister(int family, size_t device, uint32_t address, Access access)
{
    Family f;
    if (!ToFamily(family, &f))
        return Fail("unknown family");
    // Must come before the narrowing cast below: address 65536 would turn into 0 there and reach
    // the wrong register.
    if (address > 0xFFFF)
        return Fail("register addresses run from 0 to 65535");
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    simbench::DeviceSlot *slot = bench.Device(f, device);
    if (!slot)
        return Fail("no " + std::string(simbench::FamilyName(f)) + " device " +
                    std::to_string(device));
    // Runs with the bench mutex held, so access must not take that mutex again or call another
    // control function that does.
    access(slot->model, static_cast<uint16_t>(address));
    return 0;
}

}  // namespace

extern "C" {

// The pointer looks into this thread's string, so it holds only until the next failing call on the
// same thread. Copy the text to keep it longer.
const char *simbench_last_error(void) { return lastError.c_str(); }

void simbench_reset(void)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    bench.Reset();
}

void simbench_device_defaults(int family, size_t k, simbench_device *device)
{
    // With no return value to refuse by, any family number other than SIMBENCH_USB2 gets the USB 3
    // defaults.
    Family f = family == SIMBENCH_USB2 ? Family::Usb2 : Family::Usb3;
    simbench::DeviceLayout layout = simbench::DefaultLayout(f, k);
    // Clears the whole record first. The open flag is not filled from the layout below, so it
    // stays 0, and the text fields are zero after their last character.
    std::memset(device, 0, sizeof *device);
    CopyText(device->description, sizeof device->description, layout.description);
    CopyText(device->serial_number, sizeof device->serial_number, layout.serialNumber);
    device->flags = layout.flags;
    device->type = layout.type;
    device->id = layout.id;
    device->loc_id = layout.locId;
}

int simbench_devices(int family, const simbench_device *devices, size_t count)
{
    return Safe([&] {
        Family f;
        if (!ToFamily(family, &f))
            return Fail("unknown family");
        std::vector<simbench::DeviceLayout> layouts(count);
        for (size_t i = 0; i < count; ++i) {
            // strnlen stops at the end of the array, so a description that uses all 65 bytes
            // without a terminator is taken whole and nothing beyond the field is read.
            const simbench_device &d = devices[i];
            layouts[i].description.assign(d.description,
                                          strnlen(d.description, sizeof d.description));
            layouts[i].serialNumber.assign(d.serial_number,
                                           strnlen(d.serial_number, sizeof d.serial_number));
            layouts[i].flags = d.flags;
            layouts[i].type = d.type;
            layouts[i].id = d.id;
            layouts[i].locId = d.loc_id;
            layouts[i].open = d.open != 0;
        }
        // The layouts are complete before the lock is taken, so the bench is held only while the
        // list is exchanged.
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        std::string why = bench.SetDevices(f, layouts);
        return why.empty() ? 0 : Fail(why);
    });
}

int simbench_set(const char *name, double value)
{
    return Safe([&] {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        std::string why = bench.Set(name, value);
        return why.empty() ? 0 : Fail(why);
    });
}

// *value is meant to be read only after a return of 0; an unknown name gives -1 with the name in
// the reason.
int simbench_get(const char *name, double *value)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    if (!simbench::GetSetting(bench.settings, name, value))
        return Fail(std::string("unknown setting '") + name + "'");
    return 0;
}

int simbench_fault(int family, const char *fname, uint64_t k, uint32_t status, int mode_always)
{
    return Safe([&] {
        Family f;
        if (!ToFamily(family, &f))
            return Fail("unknown family");
        // The name is resolved to the family's own call number, so a call of the other family is
        // refused here instead of arming a fault that could not match.
        int call = simbench::CallNumber(f, fname);
        if (call < 0)
            return Fail(std::string("'") + fname + "' is not a " + simbench::FamilyName(f) +
                        " driver call");
        if (k < 1)
            return Fail("k counts calls from 1");
        simbench::Fault fault;
        fault.family = f;
        fault.call = static_cast<uint8_t>(call);
        fault.k = k;
        fault.status = status;
        fault.always = mode_always != 0;
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        bench.ArmFault(fault);
        return 0;
    });
}

// An unknown family or call name gives 0, the same answer as a fault that has not fired. A caller
// that must tell a misspelt name apart has to check it first, as VerbFired does.
uint64_t simbench_fired(int family, const char *fname)
{
    Family f;
    if (!ToFamily(family, &f))
        return 0;
    int call = simbench::CallNumber(f, fname);
    if (call < 0)
        return 0;
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    return bench.Fired(f, static_cast<uint8_t>(call));
}

void simbench_clear_faults(void)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    bench.ClearFaults();
}

int simbench_tamper_read(int family, uint64_t k, int truncate, uint32_t nbytes_or_word,
                         uint16_t mask)
{
    simbench::Tamper tamper;
    if (!ToFamily(family, &tamper.family))
        return Fail("unknown family");
    tamper.k = k;
    tamper.truncate = truncate != 0;
    // One argument serves two purposes: truncate = 1 with 512 keeps 512 bytes, while truncate = 0
    // with 512 picks word 512. The field that is not chosen keeps its default.
    if (tamper.truncate)
        tamper.bytes = nbytes_or_word;
    else
        tamper.word = nbytes_or_word;
    tamper.mask = mask;
    return Safe([&] { return ArmTamper(tamper); });
}

int simbench_tamper_truncate(uint64_t k, uint32_t nbytes)
{
    // The mask of 0 is only a filler, since a truncation carries its number in bytes.
    return simbench_tamper_read(SIMBENCH_USB3, k, 1, nbytes, 0);
}

int simbench_tamper_xor(uint64_t k, uint32_t word, uint16_t mask)
{
    return simbench_tamper_read(SIMBENCH_USB3, k, 0, word, mask);
}

int simbench_reply(uint64_t k, const uint8_t *bytes, size_t count, int silent, int always)
{
    return Safe([&] {
        if (k < 1)
            return Fail("k counts read lines from 1");
        simbench::ReplyOverride reply;
        reply.k = k;
        reply.always = always != 0;
        // Three inputs mean the same thing: the silent flag, a null pointer and a count of 0.
        // Missing bytes are therefore a valid request for silence and not an error.
        reply.silent = silent != 0 || !bytes || count == 0;
        if (!reply.silent)
            reply.bytes.assign(bytes, bytes + count);
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        bench.ArmReply(reply);
        return 0;
    });
}

int simbench_stale(size_t device, const uint8_t *bytes, size_t count)
{
    return simbench_stale_at_rate(device, bytes, count, 0);
}

int simbench_stale_at_rate(size_t device, const uint8_t *bytes, size_t count,
                           double bytes_per_second)
{
    return Safe([&] {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        simbench::DeviceSlot *slot = bench.Device(Family::Usb2, device);
        if (!slot)
            return Fail("no USB 2 device " + std::to_string(device));
        slot->usb2.rx.Push(bytes, count, simbench::Clock::now(), bytes_per_second);
        bench.changed.notify_all();
        return 0;
    });
}

// *value is written only when the family, address and device are all accepted. The read is given
// the current time, while a write through PokeRegister is not.
int simbench_register_get(int family, size_t device, uint32_t address, uint16_t *value)
{
    return OnRegister(family, device, address, [&](simbench::DeviceModel &model, uint16_t at) {
        *value = model.PeekRegister(at, simbench::Clock::now());
    });
}

int simbench_register_set(int family, size_t device, uint32_t address, uint16_t value)
{
    return OnRegister(family, device, address, [&](simbench::DeviceModel &model, uint16_t at) {
        model.PokeRegister(at, value);
    });
}

void simbench_pattern(uint32_t setup, uint64_t first, size_t count, uint16_t *w0, uint16_t *w1,
                      uint16_t *w2, uint16_t *w3)
{
    uint16_t *rows[4] = {w0, w1, w2, w3};
    for (size_t i = 0; i < count; ++i) {
        simbench::FifoEntry entry = simbench::PatternEntry(setup, first + i);
        for (int k = 0; k < 4; ++k)
            if (rows[k])
                rows[k][i] = entry.w[k];
    }
}

void simbench_block_pattern(uint16_t p0, uint32_t first, size_t count, uint16_t p3,
                            uint16_t *samples)
{
    // The position wraps at 2^32 in the same way as in simbench_pattern. samples must have room
    // for count values.
    for (size_t i = 0; i < count; ++i)
        samples[i] = simbench::BlockSample(p0, p3, static_cast<uint32_t>(first + i));
}

int simbench_sent(size_t device, uint64_t *entries, double *cpu_seconds, uint64_t *made)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    simbench::DeviceSlot *slot = bench.Device(Family::Usb3, device);
    if (!slot)
        return Fail("no USB 3 device " + std::to_string(device));
    *entries = slot->usb3.sentEntries;
    *cpu_seconds = slot->usb3.sentSeconds;
    *made = slot->model.Made(simbench::Clock::now());
    return 0;
}

// *count is set only on success. The figure is a snapshot, which may be out of date as soon as the
// lock is released.
int simbench_queued(size_t device, size_t *count)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    simbench::DeviceSlot *slot = bench.Device(Family::Usb2, device);
    if (!slot)
        return Fail("no USB 2 device " + std::to_string(device));
    *count = slot->usb2.rx.Total();
    return 0;
}

int simbench_bridge(size_t device, simbench_bridge_config *config)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    simbench::DeviceSlot *slot = bench.Device(Family::Usb2, device);
    if (!slot)
        return Fail("no USB 2 device " + std::to_string(device));
    // A reference into the slot, valid only under the lock, so the fields are copied one by one
    // into the caller's record before returning.
    const simbench::BridgeConfig &b = slot->usb2.bridge;
    config->latency = b.latency;
    config->baud = b.baud;
    config->word_length = b.wordLength;
    config->stop_bits = b.stopBits;
    config->parity = b.parity;
    config->bit_mask = b.bitMask;
    config->bit_mode = b.bitMode;
    config->resets = b.resets;
    return 0;
}

size_t simbench_transcript_count(int family)
{
    Family f;
    // An unknown family reads as an empty transcript here, whereas simbench_transcript_entry
    // refuses it with a reason.
    if (!ToFamily(family, &f))
        return 0;
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    return bench.TranscriptOf(f).Size();
}

uint64_t simbench_dropped(int family)
{
    Family f;
    if (!ToFamily(family, &f))
        return 0;
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    return bench.TranscriptOf(f).Dropped();
}

int simbench_transcript_entry(int family, size_t index, simbench_call *call)
{
    return Safe([&] {
        Family f;
        if (!ToFamily(family, &f))
            return Fail("unknown family");
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        const simbench::Transcript &transcript = bench.TranscriptOf(f);
        // Elements are numbered from 0, unlike devices and the k of faults. The check sits under
        // the same lock as the read, so the transcript cannot shrink between them.
        if (index >= transcript.Size())
            return Fail("no transcript element " + std::to_string(index));
        const simbench::CallRecord &record = transcript.At(index);
        std::memset(call, 0, sizeof *call);
        CopyText(call->fn, sizeof call->fn, simbench::CallName(f, record.call));
        call->handle = record.handle;
        call->status = record.status;
        call->arg_count = record.argCount;
        // The destination has 8 places, so argCount must not exceed 8. Places beyond it stay 0
        // from the memset.
        std::copy(record.args, record.args + record.argCount, call->args);
        // These pointers lead into the transcript's own storage and are not copies. When Bytes
        // gives null, the count is set to 0 as well, so a null pointer never comes with a positive
        // count, while out_length still tells the full size.
        call->out = transcript.Bytes(record.outAt, record.outKept);
        call->out_count = call->out ? record.outKept : 0;
        call->in = transcript.Bytes(record.inAt, record.inKept);
        call->in_count = call->in ? record.inKept : 0;
        call->repeat = record.repeat;
        call->time_us = record.timeUs;
        call->out_length = record.outLength;
        call->in_length = record.inLength;
        return 0;
    });
}

void simbench_clear_transcript(void)
{
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    bench.ClearTranscript();
}

size_t simbench_wire(int family, uint8_t *out, size_t max)
{
    Family f;
    if (!ToFamily(family, &f))
        return 0;
    Bench &bench = simbench::TheBench();
    std::lock_guard<std::mutex> lock(bench.mutex);
    std::vector<uint8_t> wire = bench.Wire(f);
    // Copies no more than max bytes but returns the full size, so a caller can ask with out =
    // NULL, allocate, and call again. The wire may have changed between the two calls, so the
    // second result counts too.
    if (out)
        std::memcpy(out, wire.data(), std::min(max, wire.size()));
    return wire.size();
}

}  // extern "C"
