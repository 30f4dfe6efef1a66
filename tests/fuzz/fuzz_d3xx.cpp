// The D3XX driver's answers made of fuzzer input (fuzz_drivers.h).
#include "d3xx_api.h"
#include "fuzz_drivers.h"
#include "fuzz_input.h"

namespace fuzz {

using scripted::Call;
using scripted::Step;

Step D3xxStep(const Call &call)
{
    const std::string &fn = call.fn;
    if (fn == "FT_CreateDeviceInfoList") {
        return DeviceCount(call);
    }
    if (fn == "FT_GetDeviceInfoList") {
        return DeviceList(call, sizeof(D3xxDeviceRecord));
    }
    if (fn == "FT_Create") {
        return Opened(call);
    }
    if (fn == "FT_GetDriverVersion") {
        uint32_t status = Status();
        return {fn.c_str(), status, {}, -1, 1, Word32()};
    }
    // The pipe calls of both forms (d3xx_api.h): by pipe number or FIFO index, blocking or
    // queued on a record (FT_ReadPipe with one on Windows, FT_ReadPipeAsync elsewhere).
    if (fn == "FT_WritePipe" || fn == "FT_WritePipeEx" || fn == "FT_WritePipeAsync") {
        uint32_t status = Status();
        return {fn.c_str(), status, {}, ReportedCount(call.length)};
    }
    if (fn == "FT_ReadPipe" || fn == "FT_ReadPipeEx" || fn == "FT_ReadPipeAsync") {
        // A queued read is mostly pending, completed later through the overlapped result.
        if (call.overlapped != nullptr && Byte() < 200) {
            return {fn.c_str(), FT3_IO_PENDING, {}, 0};
        }
        return Delivered(call, Status());
    }
    if (fn == "FT_GetOverlappedResult") {
        // The overlapped read's buffer was handed over with FT_ReadPipe; nothing is filled late,
        // the result only reports.
        uint8_t b = Byte();
        if (b < 128 && !Exhausted()) {
            return {fn.c_str(), FT3_IO_INCOMPLETE};
        }
        uint32_t transferred = Word32();
        return {fn.c_str(), b < 200 ? 0 : Status(), {}, transferred};
    }
    if (fn == "FT_Close" || fn == "FT_InitializeOverlapped" || fn == "FT_ReleaseOverlapped" ||
        fn == "FT_AbortPipe") {
        return {fn.c_str(), Status()};
    }
    return Unknown(call);
}

}  // namespace fuzz
