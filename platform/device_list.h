// Reading a driver's device list, the same way for both families: the list-building call gives
// the count, a zeroed array of that many records comes from the host's allocator, and the
// list-fetching call fills it. Every command that reads the list (the open commands, the list
// commands, the bridge objects' open by index and handle check) goes through here, so none
// reads past the records the array holds. Nothing is printed: each command has its own lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conversions.h"
#include "device_menu.h"
#include "host.h"
#include "host_output.h"

// Where the read stopped. kListRead with reported 0 means no device is attached (no array is
// made and the fetch is not called).
enum DeviceListStep : int {
    kListRead = 0,
    kListBuildFailed,
    kListAllocationFailed,
    kListFetchFailed,
};

struct DeviceListRead {
    DeviceListStep step;
    uint32_t ftStatus;  // the failed call's status; 0 when both calls succeeded
    uint32_t reported;  // the count the list-building call gave (0 when it failed)
    uint32_t count;     // records that are valid and held by the array; 0 unless step is kListRead
};

// build(&count) and fetch(records, &count) are the family's two list calls. *records receives
// the array (from mxCalloc, so the host reclaims it however the call ends; release it with
// mxFree) or nullptr. A fetch that reports more records than the array was made for yields only
// those the array holds.
template <typename Record, typename Build, typename Fetch>
DeviceListRead ReadDeviceList(Build build, Fetch fetch, Record **records)
{
    *records = nullptr;
    DeviceListRead read{kListRead, 0, 0, 0};
    uint32_t count = 0;
    read.ftStatus = build(&count);
    if (read.ftStatus != 0) {
        read.step = kListBuildFailed;
        return read;
    }
    read.reported = count;
    if (count == 0) {
        return read;
    }
    if (count <= SIZE_MAX / sizeof(Record)) {
        *records = static_cast<Record *>(mxCalloc(count, sizeof(Record)));
    }
    if (*records == nullptr) {
        read.step = kListAllocationFailed;
        return read;
    }
    uint32_t fetched = count;
    read.ftStatus = fetch(*records, &fetched);
    if (read.ftStatus != 0) {
        read.step = kListFetchFailed;
        return read;
    }
    read.count = fetched < count ? fetched : count;
    return read;
}

// The line a command prints when the list could not be read (nothing for a list that was read).
inline void PrintDeviceListFailure(const char *command, const DeviceListRead &read)
{
    if (read.step == kListBuildFailed) {
        mexPrintf(
            "%s: the driver's device list could not be built (FT_CreateDeviceInfoList = %d).\n",
            command, static_cast<int>(read.ftStatus));
    } else if (read.step == kListAllocationFailed) {
        mexPrintf("%s: no memory for the list of %u devices.\n", command,
                  static_cast<unsigned>(read.reported));
    } else if (read.step == kListFetchFailed) {
        mexPrintf(
            "%s: the driver's device list could not be fetched (FT_GetDeviceInfoList = %d).\n",
            command, static_cast<int>(read.ftStatus));
    }
}

// Whether a record shows its device open: the opened flag (bit value 1 in both families' Flags)
// or a handle that this process holds for it.
template <typename Record> bool RecordShowsOpen(const Record &record)
{
    return (record.Flags & 1u) != 0 || record.ftHandle != 0;
}

// Whether a record's serial number is serial, byte for byte (the field may be full, with no
// terminating zero).
template <typename Record> bool RecordHasSerial(const Record &record, const char *serial)
{
    char listed[sizeof(Record::SerialNumber) + 1];
    CopyTextField(listed, record.SerialNumber, sizeof(record.SerialNumber));
    return std::strcmp(listed, serial) == 0;
}

// The one of the count records whose handle is handle (not 0), or nullptr: the driver still holds
// that handle for the device the record describes.
template <typename Record>
const Record *RecordHoldingHandle(const Record *records, uint32_t count, uint64_t handle)
{
    for (uint32_t i = 0; i < count && handle != 0; ++i) {
        if (records[i].ftHandle == handle) {
            return &records[i];
        }
    }
    return nullptr;
}

// A text field of a record as a host character row, up to its first zero byte and never past
// the field (the driver may fill it with no terminating zero).
template <size_t fieldBytes> mxArray *CreateFieldString(const char (&field)[fieldBytes])
{
    char copy[fieldBytes + 1];
    CopyTextField(copy, field, fieldBytes);
    return mxCreateString(copy);
}

// The list as the list commands return it: a 1 x count struct array with the fields Index
// (0-based, as the driver numbers the records), Flags, Type, ID, LocId, SerialNumber,
// Description and IsOpen (logical); 1 x 0 with the same fields for count 0.
template <typename Record> mxArray *CreateDeviceListStruct(const Record *records, uint32_t count)
{
    const char *fields[] = {"Index", "Flags",        "Type",        "ID",
                            "LocId", "SerialNumber", "Description", "IsOpen"};
    mxArray *list = mxCreateStructMatrix(1, count, 8, fields);
    for (uint32_t i = 0; i < count; ++i) {
        const Record &record = records[i];
        mxSetField(list, i, "Index", mxCreateDoubleScalar(static_cast<double>(i)));
        mxSetField(list, i, "Flags", mxCreateDoubleScalar(static_cast<double>(record.Flags)));
        mxSetField(list, i, "Type", mxCreateDoubleScalar(static_cast<double>(record.Type)));
        mxSetField(list, i, "ID", mxCreateDoubleScalar(static_cast<double>(record.ID)));
        mxSetField(list, i, "LocId", mxCreateDoubleScalar(static_cast<double>(record.LocId)));
        mxSetField(list, i, "SerialNumber", CreateFieldString(record.SerialNumber));
        mxSetField(list, i, "Description", CreateFieldString(record.Description));
        mxSetField(list, i, "IsOpen", mxCreateLogicalScalar(RecordShowsOpen(record)));
    }
    return list;
}

// The list commands' work once their argument counts are checked: output 1 ok (1 when the list
// was read), output 2 the list (CreateDeviceListStruct; empty after a failure, which prints its
// line).
template <typename Record, typename Build, typename Fetch>
void ReturnDeviceList(const char *command, Build build, Fetch fetch, mxArray *plhs[])
{
    double *ok = CreateDoubleRow(&plhs[0], 1);
    Record *records = nullptr;
    DeviceListRead read = ReadDeviceList(build, fetch, &records);
    PrintDeviceListFailure(command, read);
    ok[0] = read.step == kListRead ? 1.0 : 0.0;
    plhs[1] = CreateDeviceListStruct(records, read.count);
    if (records != nullptr) {
        mxFree(records);
    }
}

// The handle checks' work once their inputs are read: output 1 ok (1 when the list was read),
// output 2 whether a record shows handle, and, when serial is not nullptr, has that serial
// number: a driver that gives a closed handle's value to another device does not pass it off as
// the bridge it was opened for (logical; false after a failure, which prints its line).
template <typename Record, typename Build, typename Fetch>
void ReturnHandleHeld(const char *command, Build build, Fetch fetch, uint64_t handle,
                      const char *serial, mxArray *plhs[])
{
    double *ok = CreateDoubleRow(&plhs[0], 1);
    Record *records = nullptr;
    DeviceListRead read = ReadDeviceList(build, fetch, &records);
    PrintDeviceListFailure(command, read);
    ok[0] = read.step == kListRead ? 1.0 : 0.0;
    const Record *holder = RecordHoldingHandle(records, read.count, handle);
    plhs[1] = mxCreateLogicalScalar(holder != nullptr &&
                                    (serial == nullptr || RecordHasSerial(*holder, serial)));
    if (records != nullptr) {
        mxFree(records);
    }
}

// After an open by index with a serial number: whether the list, read again, shows the new handle
// on a record with that serial number. The list may have changed between the read that chose the
// index and the open (a board unplugged moves the others up), so the record checked before the
// open says nothing certain about the device opened. Prints why when it does not.
template <typename Record, typename Build, typename Fetch>
bool OpenedHasSerial(const char *command, Build build, Fetch fetch, uint64_t handle,
                     const char *serial)
{
    Record *records = nullptr;
    DeviceListRead read = ReadDeviceList(build, fetch, &records);
    PrintDeviceListFailure(command, read);
    const Record *opened = RecordHoldingHandle(records, read.count, handle);
    bool matches = opened != nullptr && RecordHasSerial(*opened, serial);
    if (opened != nullptr && !matches) {
        char listed[sizeof(Record::SerialNumber) + 1];
        CopyTextField(listed, opened->SerialNumber, sizeof(opened->SerialNumber));
        mexPrintf("%s: the bridge opened has serial number '%s', not '%s'; it is closed again.\n",
                  command, listed, serial);
    } else if (!matches) {
        mexPrintf("%s: the list shows no bridge under the new handle, so its serial number "
                  "cannot be checked for '%s'; it is closed again.\n",
                  command, serial);
    }
    if (records != nullptr) {
        mxFree(records);
    }
    return matches;
}

// The open-by-index commands' work once their inputs are read: the list is read, the record at
// index (0-based) is opened with the family's open (open(record, index + 1, &handle), which
// prints its own lines), the serial number of the bridge opened is printed, and the outputs are
// an open command's: ok, the handle as a double and the Description, or 0, 0 and "<none>" when
// nothing was opened. An index with no record gets one line, and so does a list that cannot be
// read. With serial (not nullptr) the open selects that board or none: a record at index with
// another serial number is left alone (not even closed), with a line naming both, and a device
// opened that the list then does not show with that serial number is closed again (close).
template <typename Record, typename Build, typename Fetch, typename Close>
void ReturnOpenedByIndex(const char *command, Build build, Fetch fetch,
                         bool (*open)(const Record &, uint32_t, void **), Close close,
                         int64_t index, const char *serial, mxArray *plhs[])
{
    Record *records = nullptr;
    DeviceListRead read = ReadDeviceList(build, fetch, &records);
    PrintDeviceListFailure(command, read);
    bool opened = false;
    void *handle = nullptr;
    char description[sizeof(Record::Description) + 1] = "";
    if (read.step == kListRead) {
        if (index < 0 || index >= static_cast<int64_t>(read.count)) {
            mexPrintf("%s: no bridge at index %lld; %u attached.\n", command,
                      static_cast<long long>(index), static_cast<unsigned>(read.count));
        } else {
            const Record &record = records[index];
            char listed[sizeof(Record::SerialNumber) + 1];
            CopyTextField(listed, record.SerialNumber, sizeof(record.SerialNumber));
            if (serial != nullptr && std::strcmp(listed, serial) != 0) {
                mexPrintf("%s: the bridge at index %lld has serial number '%s', not '%s'; "
                          "nothing was opened.\n",
                          command, static_cast<long long>(index), listed, serial);
            } else {
                opened = open(record, static_cast<uint32_t>(index) + 1, &handle);
            }
            if (opened && serial != nullptr &&
                !OpenedHasSerial<Record>(command, build, fetch, DriverHandleValue(handle),
                                         serial)) {
                uint32_t closeStatus = close(handle);
                if (closeStatus != 0) {
                    mexPrintf("\t FT_Close = %d \n", static_cast<int>(closeStatus));
                }
                opened = false;
                handle = nullptr;
            }
            if (opened) {
                mexPrintf("\t Serial number = %s\n", listed);
                CopyTextField(description, record.Description, sizeof(record.Description));
            }
        }
    }
    SetOpenOutputs(plhs, opened, DriverHandleValue(handle), description);
    if (records != nullptr) {
        mxFree(records);
    }
}
