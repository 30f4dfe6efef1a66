// The D2XX driver's answers made of fuzzer input (fuzz_drivers.h).
#include "d2xx_api.h"
#include "fuzz_drivers.h"
#include "fuzz_input.h"

namespace fuzz {

using scripted::Call;
using scripted::Step;

// Builds the answer to one driver call by matching the call's name and drawing its status and
// results from the fuzzer input, so the order of draws here fixes how an input is read. Device
// listing, opening and reading go through helpers shared with the D3XX source, and an unlisted
// name ends in Unknown, which aborts.
Step D2xxStep(const Call &call)
{
    const std::string &fn = call.fn;
    if (fn == "FT_CreateDeviceInfoList") {
        return DeviceCount(call);
    }
    if (fn == "FT_GetDeviceInfoList") {
        return DeviceList(call, sizeof(D2xxDeviceRecord));
    }
    if (fn == "FT_Open") {
        return Opened(call);
    }
    if (fn == "FT_GetDriverVersion") {
        uint32_t status = Status();
        return {fn.c_str(), status, {}, -1, 1, Word32()};
    }
    if (fn == "FT_GetLatencyTimer") {
        uint8_t latency = Byte();
        return {fn.c_str(), Status(), {}, -1, 1, latency};
    }
    if (fn == "FT_GetQueueStatus") {
        uint32_t status = Status();
        // One byte picks the size class: 57 claims 57 waiting bytes, 210 draws a 16-bit count and
        // 250 a 32-bit one.
        uint8_t b = Byte();
        uint32_t count = b < 200 ? b : (b < 240 ? Word16() : Word32());
        return {fn.c_str(), status, {}, count};
    }
    if (fn == "FT_Read") {
        return Delivered(call, Status());
    }
    if (fn == "FT_Write") {
        uint32_t status = Status();
        return {fn.c_str(), status, {}, ReportedCount(call.length)};
    }
    if (fn == "FT_SetLatencyTimer" || fn == "FT_ResetDevice" || fn == "FT_CyclePort" ||
        fn == "FT_ResetPort" || fn == "FT_Close" || fn == "FT_SetBaudRate" ||
        fn == "FT_SetDataCharacteristics" || fn == "FT_SetBitMode") {
        return {fn.c_str(), Status()};
    }
    return Unknown(call);
}

}  // namespace fuzz
