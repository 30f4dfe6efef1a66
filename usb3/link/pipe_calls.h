// The USB 3 link's pipe calls, in the form of the system it is built for (d3xx_api.h): the one
// place that knows whether the driver takes an overlapped record or a time-out. Blocking calls
// carry a time-out on Linux and macOS (Windows applies the driver's own pipe time-out); queued
// reads go to FT_ReadPipe with a record on Windows and to FT_ReadPipeAsync on FIFO 0 elsewhere.
// A call that times out (status 19) leaves its pipe aborted, because the vendor's driver can hang
// the next transfer on a pipe that timed out unless it is aborted first (AN_412's procedure).
#pragma once

#include <cstdint>

#include "d3xx_api.h"

// Time-outs of the blocking calls, in milliseconds. A register frame, the block request and its
// acknowledgement, and the FIFO and stream requests are answered by the device within
// microseconds (the settling reads wait 3 ms before they read): 1 s is several hundred times
// that, and a device that has stopped costs a script at most 1 s per call.
constexpr uint32_t kFrameTimeoutMs = 1000;
// A FIFO block read is made once the level wait has seen the entries in the device's FIFO, so
// only the wire time is left: 1 s plus 1 ms per KiB, a floor of 1 MB/s, far below the slowest
// port a bridge runs on (USB 2 high speed). supfifo's largest block (65,535 entries, 512 KiB)
// gets 1.5 s, supblock's (16,384 entries) 1.1 s.
uint32_t BlockReadTimeoutMs(uint32_t length);

// Writes `length` bytes to pipe 0x02 and waits until they are sent or timeoutMs has passed.
uint32_t WritePipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length,
                           uint32_t *transferred, uint32_t timeoutMs);

// Reads up to `length` bytes from pipe 0x82 and waits until they are there or timeoutMs has
// passed. Status 0 may still come with fewer bytes, when the device ended the transfer early.
uint32_t ReadPipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                          uint32_t timeoutMs);

// Queues a read of `length` bytes on pipe 0x82 with an initialised record: 24 while pending
// (completed through FT_GetOverlappedResult), 0 when the driver completed it at once.
uint32_t QueuePipeRead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                       OVERLAPPED *overlapped);

// After a call on `pipe` ended with ftStatus: aborts the pipe when that was a time-out. Returns
// ftStatus unchanged.
uint32_t AbortPipeAfterTimeout(FT_HANDLE handle, uint8_t pipe, uint32_t ftStatus);
