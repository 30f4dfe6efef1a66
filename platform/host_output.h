// Creating the commands' outputs: real double rows whose data the command then fills.
//   CreateDoubleRow(s): rows the host fills with zeros, for outputs a command may leave unwritten.
//   CreateUninitDoubleRow(s): rows the host leaves as they come from its allocator, for the
//     acquisitions' data, where zero-filling a large row only to overwrite every element costs
//     as much again as the filling. The command must write every element on success, and on every
//     other path clear them with ZeroDoubleRows: a failure returns zero rows, never stale memory.
#pragma once

#include <cstdint>

#include "host.h"

// Creates a 1 x columns real double row (zero-filled by the host) and returns its data.
double *CreateDoubleRow(mxArray **slot, uint32_t columns);

// Creates rowCount such rows in consecutive output slots; rows[k] receives the data of slot k.
void CreateDoubleRows(mxArray *slots[], uint32_t rowCount, uint32_t columns, double *rows[]);

// The same, with the elements left uninitialised.
double *CreateUninitDoubleRow(mxArray **slot, uint32_t columns);
void CreateUninitDoubleRows(mxArray *slots[], uint32_t rowCount, uint32_t columns, double *rows[]);

// Sets every element of rowCount rows of the given length to 0.
void ZeroDoubleRows(double *rows[], uint32_t rowCount, uint32_t columns);

// Where the host's allocator is glibc's: blocks of up to 32 MiB come from memory the process
// already has, and up to 64 MiB freed is kept for the next ones, the limits glibc itself rises to
// once it has seen such blocks freed. Until then every large row is fresh memory that the kernel
// hands out page by page, and a stream to memory drained at the bridge's rate on a busy machine
// fell behind for good on its first rows. Elsewhere nothing changes.
void KeepLargeRowsInHeap();
