/* The simulated bench's control calls for C and C++ programs (unit tests, benchmarks), the
 * operations the control plug-in `simbench` offers the host (CONTROL.md). Families are
 * SIMBENCH_USB3 and SIMBENCH_USB2; devices are 1-based list positions. Calls that can refuse
 * their arguments return 0 on success and -1 otherwise, with the reason in
 * simbench_last_error(). */
#ifndef SIMBENCH_H
#define SIMBENCH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SIMBENCH_USB3 = 0, SIMBENCH_USB2 = 1 };

/* One device-list entry. Text fields are zero-terminated; a description as long as the record's
 * field (32 bytes USB 3, 64 USB 2) fills it with no terminating zero. */
typedef struct simbench_device {
    char description[65];
    char serial_number[17];
    uint32_t flags;
    uint32_t type;
    uint32_t id;
    uint32_t loc_id;
    int open;
} simbench_device;

typedef struct simbench_bridge_config {
    uint32_t latency;
    uint32_t baud;
    uint32_t word_length;
    uint32_t stop_bits;
    uint32_t parity;
    uint32_t bit_mask;
    uint32_t bit_mode;
    uint32_t resets;
} simbench_bridge_config;

/* One transcript element; the byte pointers stay valid until the bench next changes. out_count and
 * in_count are the bytes the transcript kept (within transcript_bytes), out_length and in_length
 * the bytes the call handed over and delivered. time_us: microseconds since the bench was reset
 * when the call was made (the first call of a merged repeat). */
typedef struct simbench_call {
    char fn[40];
    uint64_t handle;
    uint32_t status;
    double args[8];
    size_t arg_count;
    const uint8_t *out;
    size_t out_count;
    const uint8_t *in;
    size_t in_count;
    uint64_t repeat;
    int64_t time_us;
    size_t out_length;
    size_t in_length;
} simbench_call;

const char *simbench_last_error(void);

void simbench_reset(void);
void simbench_device_defaults(int family, size_t k, simbench_device *device);
int simbench_devices(int family, const simbench_device *devices, size_t count);

int simbench_set(const char *name, double value);
int simbench_get(const char *name, double *value);

/* mode_always 0 = once */
int simbench_fault(int family, const char *fname, uint64_t k, uint32_t status, int mode_always);
uint64_t simbench_fired(int family, const char *fname);
void simbench_clear_faults(void);
/* The k-th read of the family (FT_ReadPipe for USB 3, FT_Read for USB 2) from now: truncate keeps
 * only its first nbytes (the rest is lost), xor corrupts 16-bit word `word` with `mask`. */
int simbench_tamper_read(int family, uint64_t k, int truncate, uint32_t nbytes_or_word,
                         uint16_t mask);
int simbench_tamper_truncate(uint64_t k, uint32_t nbytes);         /* USB 3 */
int simbench_tamper_xor(uint64_t k, uint32_t word, uint16_t mask); /* USB 3 */
/* silent != 0, bytes == NULL or count 0 = no reply at all */
int simbench_reply(uint64_t k, const uint8_t *bytes, size_t count, int silent, int always);
int simbench_stale(size_t device, const uint8_t *bytes, size_t count);
/* The same bytes arriving one after another at bytes_per_second from now (0 or Inf: all at once),
 * as a device still sending an earlier acquisition delivers them. */
int simbench_stale_at_rate(size_t device, const uint8_t *bytes, size_t count,
                           double bytes_per_second);

int simbench_register_get(int family, size_t device, uint32_t address, uint16_t *value);
int simbench_register_set(int family, size_t device, uint32_t address, uint16_t value);
/* Entries first .. first + count - 1 (stream positions, any 64-bit value) of the pattern of
 * `setup`. Each of w0..w3 receives `count` words; any may be NULL. */
void simbench_pattern(uint32_t setup, uint64_t first, size_t count, uint16_t *w0, uint16_t *w1,
                      uint16_t *w2, uint16_t *w3);
void simbench_block_pattern(uint16_t p0, uint32_t first, size_t count, uint16_t p3,
                            uint16_t *samples);
int simbench_queued(size_t device, size_t *count);
/* What USB 3 device `device` has sent in FIFO and stream transfers since the bench was reset:
 * entries, and the CPU seconds the bench spent making them and moving them into the reads'
 * buffers (on the threads that called the driver); and the entries its last acquisition has
 * made so far. */
int simbench_sent(size_t device, uint64_t *entries, double *cpu_seconds, uint64_t *made);
int simbench_bridge(size_t device, simbench_bridge_config *config);

size_t simbench_transcript_count(int family);
int simbench_transcript_entry(int family, size_t index, simbench_call *call);
void simbench_clear_transcript(void);
/* Records the ring (transcript_records) has dropped since the last clear. */
uint64_t simbench_dropped(int family);
/* Copies up to `max` wire bytes into `out` (may be NULL) and returns how many there are. */
size_t simbench_wire(int family, uint8_t *out, size_t max);

#ifdef __cplusplus
}
#endif

#endif
