// What the commands that open a bridge (supopen, hipopen, supopenindex, hipopenindex) share
// once they hold the driver's device list: bounded copies of the records' text fields (the list
// commands use them too), the numbered menu that recognises a device by its Description and the
// prompt through the host's input function (supopen and hipopen only), and their three outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

// A record's text field up to its first zero byte. The driver may fill the whole field with no
// terminating zero, so the copy never reads past the field; copy holds fieldBytes + 1 bytes.
void CopyTextField(char *copy, const char *field, size_t fieldBytes);

// Prints the numbered menu "\t(k) <Description>" (or "\t(k) <blocked>" for an empty one) over
// count records and returns the number (from 1) of the last record whose Description equals
// text exactly, 0 when none does. The k-th Description starts recordBytes after the one before;
// each field holds fieldBytes bytes.
uint32_t RecogniseByDescription(const char *firstDescription, size_t recordBytes, size_t fieldBytes,
                                uint32_t count, const char *text);

// Shows the device prompt through the host's input function and returns the answer truncated
// toward zero. An input call that fails (its error is trapped, not passed on), an answer that is
// empty or not a number, and a negative answer or one past the 32-bit range all give 0, the
// answer that quits: taken modulo 2^32 such an answer could land on a list number.
uint32_t AskForDeviceNumber();

// The open commands' outputs: ok, the handle as a double and the Description when opened; 0, 0
// and "<none>" otherwise.
void SetOpenOutputs(mxArray *plhs[], bool opened, uint64_t handle, const char *description);
