// Creating the commands' outputs: real double rows, zero-filled by the host, whose data the
// command then fills.
#pragma once

#include <cstdint>

#include "host.h"

// Creates a 1 x columns real double row (zero-filled by the host) and returns its data.
double *CreateDoubleRow(mxArray **slot, uint32_t columns);

// Creates rowCount such rows in consecutive output slots; rows[k] receives the data of slot k.
void CreateDoubleRows(mxArray *slots[], uint32_t rowCount, uint32_t columns, double *rows[]);
