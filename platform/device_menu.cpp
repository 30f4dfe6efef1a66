// The open commands' device menu and prompt; see device_menu.h.
#include "device_menu.h"

#include <cstring>

#include "conversions.h"
#include "host.h"

namespace {

constexpr const char *kPrompt = "Please select device from list ('0') to quit):  ";

// Descriptions are at most 64 bytes in either driver's record.
constexpr size_t kLongestField = 64;

}  // namespace

void CopyTextField(char *copy, const char *field, size_t fieldBytes)
{
    size_t length = 0;
    // The bound is tested first, so a field without a zero byte stops the loop before the byte
    // after it is read.
    while (length < fieldBytes && field[length] != '\0') {
        ++length;
    }
    std::memcpy(copy, field, length);
    copy[length] = '\0';
}

uint32_t RecogniseByDescription(const char *firstDescription, size_t recordBytes, size_t fieldBytes,
                                uint32_t count, const char *text)
{
    char description[kLongestField + 1];
    // Keeps the copy and its terminator inside the 65-byte buffer; a longer field would be shown
    // and compared by its first 64 bytes.
    if (fieldBytes > kLongestField) {
        fieldBytes = kLongestField;
    }
    uint32_t choice = 0;
    for (uint32_t k = 1; k <= count; ++k) {
        CopyTextField(description, firstDescription + (k - 1) * recordBytes, fieldBytes);
        if (description[0] == '\0') {
            mexPrintf("\t(%d) <blocked>\n", static_cast<int>(k));
            // Skipping the comparison means a blocked record is never chosen, whatever text holds.
            continue;
        }
        mexPrintf("\t(%d) %s\n", static_cast<int>(k), description);
        if (std::strcmp(description, text) == 0) {
            mexPrintf("\t     --> Device recognized!\n");
            // The loop goes on so that the whole menu is printed, and a later match replaces this
            // one: matches at 1 and 3 return 3.
            choice = k;
        }
    }
    return choice;
}

uint32_t AskForDeviceNumber()
{
    mxArray *prompt = mxCreateString(kPrompt);
    mxArray *answer = nullptr;
    // The trap hands an error back as an array instead of leaving this function, so the clean-up
    // below still runs.
    mxArray *failure = mexCallMATLABWithTrap(1, &answer, 1, &prompt, "input");
    uint32_t choice = 0;
    if (failure == nullptr && answer != nullptr && (mxIsNumeric(answer) || mxIsLogical(answer)) &&
        !mxIsEmpty(answer)) {
        int64_t number = IntegerFromDouble(mxGetScalar(answer));
        // An answer of 2.9 has become 2 by here; -1 gives 0, and 4294967297 gives 0 rather than
        // wrapping to 1.
        choice = number >= 0 && number <= static_cast<int64_t>(UINT32_MAX) ? Low32(number) : 0;
    }
    if (failure != nullptr) {
        mxDestroyArray(failure);
    }
    if (answer != nullptr) {
        mxDestroyArray(answer);
    }
    mxDestroyArray(prompt);
    return choice;
}

// Fills three slots, which plhs must have room for. The handle and description are used only when
// opened is true.
void SetOpenOutputs(mxArray *plhs[], bool opened, uint64_t handle, const char *description)
{
    plhs[0] = mxCreateDoubleScalar(opened ? 1.0 : 0.0);
    plhs[1] = mxCreateDoubleScalar(opened ? HandleToDouble(handle) : 0.0);
    plhs[2] = mxCreateString(opened ? description : "<none>");
}
