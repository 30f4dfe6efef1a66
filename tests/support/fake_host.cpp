// The fake host of fake_host.h.
#include "fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "faults.h"

namespace fakehost {
namespace {

struct FakeArray {
    mxClassID classId = mxDOUBLE_CLASS;
    size_t rows = 0;
    size_t columns = 0;
    std::vector<double> reals;    // double arrays
    std::vector<uint16_t> words;  // uint16 arrays
    std::string text;             // char arrays
    // The same characters as the host's mxGetChars gives them: 16-bit code units where the host is
    // MATLAB (FTBRIDGE_HOST_CHAR16), the bytes of text otherwise.
    std::vector<uint16_t> units;
    // Struct arrays: the field names, and each element's values, field by field.
    std::vector<std::string> fieldNames;
    std::vector<FakeArray *> fieldValues;
};

// The host error that mexErrMsgIdAndTxt raises; it unwinds the command back to Call.
struct HostError {
    std::string identifier;
};

// An interrupt at the prompt: the host leaves the command without returning into it, so only a
// catch-all in the command could stop it on the way to Call.
struct HostInterrupt {};

struct Session {
    std::set<FakeArray *> arrays;       // every live array the host reclaims, inputs included
    std::set<FakeArray *> persistent;   // live arrays the host no longer reclaims
    std::set<FakeArray *> inputs;       // the running call's inputs, which it does not own
    std::set<void *> memory;            // live mxCalloc and mxArrayToString blocks
    std::set<void *> persistentMemory;  // live blocks the host no longer reclaims
    std::deque<double> answers;
    bool interruptAfterAnswers = false;
    PromptSource promptSource = nullptr;
    std::string console;
    std::vector<std::string> prompts;
    size_t strayDestroys = 0;
    int locks = 0;
    void (*atExit)() = nullptr;
    long interruptAfterQueries = -1;
    long interruptQueries = 0;
};

Session session;

// A host that runs out of memory: far beyond what any test or fuzz case should ask for.
constexpr size_t kHostMemoryLimit = size_t{256} << 20;
// So many live arrays (a struct of millions of elements, say) exhaust the host: MATLAB then ends
// the plug-in with its out-of-memory error, which Call reports.
constexpr size_t kHostArrayLimit = size_t{1} << 20;

FakeArray *Of(const mxArray *array)
{
    return static_cast<FakeArray *>(const_cast<mxArray *>(array));
}

FakeArray *NewArray(mxClassID classId, size_t rows, size_t columns)
{
    if (columns != 0 && rows > kHostMemoryLimit / sizeof(double) / columns) {
        return nullptr;
    }
    if (session.arrays.size() >= kHostArrayLimit) {
        throw HostError{"MATLAB:nomem"};
    }
    FakeArray *array = new FakeArray;
    array->classId = classId;
    array->rows = rows;
    array->columns = columns;
    size_t count = rows * columns;
    if (classId == mxDOUBLE_CLASS) {
        array->reals.assign(count, 0.0);
    } else if (classId == mxUINT16_CLASS) {
        array->words.assign(count, 0);
    }
    session.arrays.insert(array);
    return array;
}

// What a host leaves in memory it does not initialise: here every byte 0xA5 (as a double about
// -1.6e-130, as a 16-bit word 42405), which no command writes by chance, so an element the command
// left unwritten shows in its output.
constexpr unsigned char kUninitialisedByte = 0xA5;

FakeArray *NewUninitArray(mxClassID classId, size_t rows, size_t columns)
{
    FakeArray *array = NewArray(classId, rows, columns);
    if (array == nullptr) {
        return nullptr;
    }
    for (double &real : array->reals) {
        std::memset(&real, kUninitialisedByte, sizeof real);
    }
    for (uint16_t &word : array->words) {
        std::memset(&word, kUninitialisedByte, sizeof word);
    }
    return array;
}

// An array goes with the values of its fields, which it owns.
void Destroy(FakeArray *array)
{
    session.arrays.erase(array);
    for (FakeArray *value : array->fieldValues) {
        if (value != nullptr) {
            Destroy(value);
        }
    }
    delete array;
}

// The slot of a struct element's field, or nullptr when the array has no such field.
FakeArray **FieldSlot(const mxArray *array, size_t index, const char *name)
{
    FakeArray *fake = Of(array);
    size_t fields = fake->fieldNames.size();
    for (size_t f = 0; f < fields && index < fake->rows * fake->columns; ++f) {
        if (fake->fieldNames[f] == name) {
            return &fake->fieldValues[index * fields + f];
        }
    }
    return nullptr;
}

void *Remember(void *block)
{
    if (block != nullptr) {
        session.memory.insert(block);
    }
    return block;
}

// A char array's text; for a struct, "Field=text;" for each char field of each element.
std::vector<std::string> FieldTexts(const FakeArray *array)
{
    std::vector<std::string> texts;
    for (const FakeArray *value : array->fieldValues) {
        if (value != nullptr && value->classId == mxCHAR_CLASS) {
            texts.push_back(value->text);
        }
    }
    return texts;
}

std::string OutputText(const FakeArray *array)
{
    if (array->classId != mxSTRUCT_CLASS) {
        return array->text;
    }
    std::string text;
    size_t fields = array->fieldNames.size();
    for (size_t slot = 0; slot < array->fieldValues.size(); ++slot) {
        const FakeArray *value = array->fieldValues[slot];
        if (value != nullptr && value->classId == mxCHAR_CLASS) {
            text += array->fieldNames[slot % fields] + "=" + value->text + ";";
        }
    }
    return text;
}

}  // namespace

mxArray *Number(double value)
{
    FakeArray *array = NewArray(mxDOUBLE_CLASS, 1, 1);
    array->reals[0] = value;
    return array;
}

mxArray *Text(const std::string &text)
{
    FakeArray *array = NewArray(mxCHAR_CLASS, 1, text.size());
    array->text = text;
    for (char c : text) {
        array->units.push_back(static_cast<unsigned char>(c));
    }
    return array;
}

mxArray *Empty() { return NewArray(mxDOUBLE_CLASS, 0, 0); }

void AnswerPrompts(const std::vector<double> &answers)
{
    session.answers.assign(answers.begin(), answers.end());
    session.interruptAfterAnswers = false;
    session.promptSource = nullptr;
}

void AnswerPromptsFrom(PromptSource source) { session.promptSource = source; }

const std::string &Console() { return session.console; }

size_t HostBlocksHeld() { return session.memory.size() + session.persistentMemory.size(); }

size_t PersistentBlocks() { return session.persistentMemory.size(); }

void Reset()
{
    session.console.clear();
    session.prompts.clear();
    session.answers.clear();
    session.interruptAfterAnswers = false;
    session.promptSource = nullptr;
    session.strayDestroys = 0;
    InterruptPendingAfter(-1);
    for (void *block : session.memory) {
        std::free(block);
    }
    for (void *block : session.persistentMemory) {
        std::free(block);
    }
    session.memory.clear();
    session.persistentMemory.clear();
    for (FakeArray *array : std::set<FakeArray *>(session.arrays)) {
        Destroy(array);
    }
    for (FakeArray *array : session.persistent) {
        delete array;
    }
    session.persistent.clear();
}

void InterruptAfterAnswers() { session.interruptAfterAnswers = true; }

bool Locked() { return session.locks > 0; }

void InterruptPendingAfter(long queries)
{
    session.interruptAfterQueries = queries;
    session.interruptQueries = 0;
}

long InterruptQueries() { return session.interruptQueries; }

void RunAtExit()
{
    if (session.atExit != nullptr) {
        session.atExit();
    }
}

Outcome Call(MexFunction command, int nlhs, std::vector<mxArray *> inputs)
{
    session.console.clear();
    session.prompts.clear();
    session.strayDestroys = 0;
    session.inputs.clear();
    for (mxArray *input : inputs) {
        session.inputs.insert(Of(input));
    }
    std::set<FakeArray *> before = session.arrays;
    std::vector<mxArray *> plhs(static_cast<size_t>(nlhs < 1 ? 1 : nlhs), nullptr);
    std::vector<const mxArray *> prhs(inputs.begin(), inputs.end());
    Outcome outcome;
    try {
        command(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    } catch (const HostError &error) {
        outcome.errorId = error.identifier;
    } catch (const HostInterrupt &) {
        outcome.interrupted = true;
    }
    session.inputs.clear();
    for (mxArray *slot : plhs) {
        FakeArray *array = Of(slot);
        bool live = array != nullptr && session.arrays.count(array) != 0;
        outcome.filled.push_back(live);
        std::vector<double> values = live ? array->reals : std::vector<double>{};
        StructOutput fields;
        if (live) {
            if (array->classId == mxUINT16_CLASS) {
                values.assign(array->words.begin(), array->words.end());
            }
            // A 1x1 struct's numeric (double, logical) and char fields.
            for (size_t f = 0;
                 array->classId == mxSTRUCT_CLASS && array->rows * array->columns == 1 &&
                 f < array->fieldNames.size() && f < array->fieldValues.size();
                 ++f) {
                const FakeArray *value = array->fieldValues[f];
                if (value == nullptr) {
                    continue;
                }
                if (value->classId == mxCHAR_CLASS) {
                    fields.texts[array->fieldNames[f]] = value->text;
                } else if (!value->reals.empty()) {
                    fields.numbers[array->fieldNames[f]] = value->reals[0];
                }
            }
        }
        outcome.outputs.push_back(values);
        outcome.structs.push_back(fields);
        outcome.texts.push_back(live ? OutputText(array) : std::string{});
        outcome.elements.push_back(live ? array->rows * array->columns : 0);
        outcome.fieldTexts.push_back(live ? FieldTexts(array) : std::vector<std::string>{});
        outcome.classes.push_back(live ? array->classId : mxUNKNOWN_CLASS);
        outcome.rows.push_back(live ? array->rows : 0);
        outcome.columns.push_back(live ? array->columns : 0);
        if (live) {
            Destroy(array);
        }
    }
    for (mxArray *input : inputs) {
        Destroy(Of(input));
    }
    // What is left was made by the command and neither returned nor destroyed: the host's.
    for (FakeArray *array : std::set<FakeArray *>(session.arrays)) {
        if (before.count(array) == 0) {
            ++outcome.unreleasedArrays;
            Destroy(array);
        }
    }
    for (void *block : session.memory) {
        outcome.unreleasedMemory.push_back(block);
        std::free(block);
    }
    session.memory.clear();
    outcome.console = session.console;
    outcome.prompts = session.prompts;
    outcome.strayDestroys = session.strayDestroys;
    return outcome;
}

}  // namespace fakehost

using fakehost::FakeArray;
using fakehost::Of;
using fakehost::session;

extern "C" {

int mexPrintf(const char *format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    session.console += text;
    return length;
}

void mexErrMsgIdAndTxt(const char *identifier, const char *, ...)
{
    throw fakehost::HostError{identifier};
}

mxArray *mexCallMATLABWithTrap(int nargout, mxArray *argout[], int nargin, mxArray *argin[],
                               const char *name)
{
    if (std::strcmp(name, "input") != 0 || nargout != 1 || nargin != 1) {
        std::fprintf(stderr, "fake host: only input(prompt) is modelled, not %s\n", name);
        std::abort();
    }
    session.prompts.push_back(Of(argin[0])->text);
    fakehost::PromptAnswer answer;
    if (session.promptSource != nullptr) {
        answer = session.promptSource();
    } else if (!session.answers.empty()) {
        answer.kind = fakehost::PromptAnswer::kNumber;
        answer.number = session.answers.front();
        session.answers.pop_front();
    } else if (session.interruptAfterAnswers) {
        session.interruptAfterAnswers = false;
        answer.kind = fakehost::PromptAnswer::kInterrupt;
    }
    switch (answer.kind) {
    case fakehost::PromptAnswer::kInterrupt:
        throw fakehost::HostInterrupt{};
    case fakehost::PromptAnswer::kTrappedError:
        // The host hands back the error it trapped, and no output.
        return fakehost::Text("trapped error");
    case fakehost::PromptAnswer::kNumber:
        argout[0] = fakehost::Number(answer.number);
        break;
    case fakehost::PromptAnswer::kText:
        argout[0] = fakehost::Text("text");
        break;
    default:
        argout[0] = fakehost::Empty();
        break;
    }
    return nullptr;
}

void *mxCalloc(size_t n, size_t size)
{
    if (size != 0 && n > fakehost::kHostMemoryLimit / size) {
        return nullptr;
    }
    return fakehost::Remember(std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size));
}

void mxFree(void *memory)
{
    if (memory == nullptr) {
        return;
    }
    // The plug-ins make a block persistent to keep it for good (a driver may still write into
    // it); one that is not the host's would corrupt the heap if freed.
    if (session.persistentMemory.count(memory) != 0) {
        support::ReportFault("mxFree of a block made persistent");
        return;
    }
    if (session.memory.erase(memory) == 0) {
        support::ReportFault("mxFree of a block mxCalloc did not give, or gave back already");
        return;
    }
    std::free(memory);
}

// Persistent memory and arrays outlive the call: the host no longer reclaims or counts them.
void mexMakeMemoryPersistent(void *memory)
{
    if (session.memory.erase(memory) == 0) {
        support::ReportFault("mexMakeMemoryPersistent of a block mxCalloc did not give");
        return;
    }
    session.persistentMemory.insert(memory);
}

void mexMakeArrayPersistent(mxArray *array)
{
    if (session.arrays.erase(Of(array)) != 0) {
        session.persistent.insert(Of(array));
    }
}

char *mxArrayToString(const mxArray *array)
{
    const FakeArray *fake = Of(array);
    if (fake->classId != mxCHAR_CLASS) {
        return nullptr;
    }
    char *copy = static_cast<char *>(fakehost::Remember(std::calloc(fake->text.size() + 1, 1)));
    std::memcpy(copy, fake->text.c_str(), fake->text.size() + 1);
    return copy;
}

mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity)
{
    return fakehost::NewArray(mxDOUBLE_CLASS, static_cast<size_t>(rows),
                              static_cast<size_t>(columns));
}

mxArray *mxCreateDoubleScalar(double value) { return fakehost::Number(value); }

mxArray *mxCreateNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity)
{
    if (classId != mxDOUBLE_CLASS && classId != mxUINT16_CLASS) {
        std::fprintf(stderr, "fake host: class %d is not modelled\n", static_cast<int>(classId));
        std::abort();
    }
    return fakehost::NewArray(classId, static_cast<size_t>(rows), static_cast<size_t>(columns));
}

mxArray *mxCreateUninitNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity)
{
    if (classId != mxDOUBLE_CLASS && classId != mxUINT16_CLASS) {
        std::fprintf(stderr, "fake host: class %d is not modelled\n", static_cast<int>(classId));
        std::abort();
    }
    return fakehost::NewUninitArray(classId, static_cast<size_t>(rows),
                                    static_cast<size_t>(columns));
}

mxArray *mxCreateString(const char *text) { return fakehost::Text(text); }

void mexLock() { ++session.locks; }
void mexUnlock() { --session.locks; }

// Declared by no header of the host; exported by MATLAB's libut.
bool utIsInterruptPending(void)
{
    ++session.interruptQueries;
    return session.interruptAfterQueries >= 0 &&
           session.interruptQueries > session.interruptAfterQueries;
}
int mexAtExit(void (*function)())
{
    session.atExit = function;
    return 0;
}

mxArray *mxCreateLogicalScalar(mxLogical value)
{
    FakeArray *array = fakehost::NewArray(mxLOGICAL_CLASS, 1, 1);
    array->reals.assign(1, value ? 1.0 : 0.0);
    return array;
}

mxArray *mxCreateStructMatrix(mwSize rows, mwSize columns, int fields, const char **names)
{
    FakeArray *array =
        fakehost::NewArray(mxSTRUCT_CLASS, static_cast<size_t>(rows), static_cast<size_t>(columns));
    for (int f = 0; f < fields; ++f) {
        array->fieldNames.emplace_back(names[f]);
    }
    array->fieldValues.assign(array->rows * array->columns * array->fieldNames.size(), nullptr);
    return array;
}

// The struct takes the value over: it is no longer the command's to return or destroy.
void mxSetField(mxArray *array, mwIndex index, const char *name, mxArray *value)
{
    FakeArray **slot = fakehost::FieldSlot(array, static_cast<size_t>(index), name);
    if (slot == nullptr) {
        return;
    }
    if (*slot != nullptr) {
        fakehost::Destroy(*slot);
    }
    *slot = Of(value);
    if (value != nullptr) {
        session.arrays.erase(Of(value));
    }
}

mxArray *mxGetField(const mxArray *array, mwIndex index, const char *name)
{
    FakeArray **slot = fakehost::FieldSlot(array, static_cast<size_t>(index), name);
    return slot == nullptr ? nullptr : *slot;
}

int mxGetNumberOfFields(const mxArray *array)
{
    return static_cast<int>(Of(array)->fieldNames.size());
}

const char *mxGetFieldNameByNumber(const mxArray *array, int field)
{
    const FakeArray *fake = Of(array);
    if (field < 0 || static_cast<size_t>(field) >= fake->fieldNames.size()) {
        return nullptr;
    }
    return fake->fieldNames[static_cast<size_t>(field)].c_str();
}

mxChar *mxGetChars(const mxArray *array)
{
    FakeArray *fake = Of(array);
    if (fake->classId != mxCHAR_CLASS) {
        return nullptr;
    }
#ifdef FTBRIDGE_HOST_CHAR16
    return reinterpret_cast<mxChar *>(fake->units.data());
#else
    return fake->text.data();
#endif
}

void mxDestroyArray(mxArray *array)
{
    FakeArray *fake = Of(array);
    if (fake == nullptr) {
        return;
    }
    // An input belongs to the caller and a destroyed array is gone: a command that destroys either
    // is at fault, which is reported and leaves the array alone.
    bool owned = session.arrays.count(fake) != 0 || session.persistent.count(fake) != 0;
    if (!owned || session.inputs.count(fake) != 0) {
        ++session.strayDestroys;
        return;
    }
    session.persistent.erase(fake);
    fakehost::Destroy(fake);
}

mxClassID mxGetClassID(const mxArray *array) { return Of(array)->classId; }

void *mxGetData(const mxArray *array)
{
    FakeArray *fake = Of(array);
    if (fake->classId == mxUINT16_CLASS) {
        return fake->words.data();
    }
    if (fake->classId == mxCHAR_CLASS) {
        return mxGetChars(array);
    }
    return fake->reals.data();
}

double *mxGetPr(const mxArray *array) { return Of(array)->reals.data(); }

// Only full arrays are modelled.
mwIndex *mxGetIr(const mxArray *) { return nullptr; }
mwIndex *mxGetJc(const mxArray *) { return nullptr; }
bool mxIsSparse(const mxArray *) { return false; }

size_t mxGetM(const mxArray *array) { return Of(array)->rows; }

size_t mxGetNumberOfElements(const mxArray *array) { return Of(array)->rows * Of(array)->columns; }

double mxGetScalar(const mxArray *array)
{
    const FakeArray *fake = Of(array);
    bool real = fake->classId == mxDOUBLE_CLASS || fake->classId == mxLOGICAL_CLASS;
    if (real && !fake->reals.empty()) {
        return fake->reals[0];
    }
    return 0.0;
}

bool mxIsChar(const mxArray *array) { return Of(array)->classId == mxCHAR_CLASS; }
bool mxIsDouble(const mxArray *array) { return Of(array)->classId == mxDOUBLE_CLASS; }
bool mxIsUint8(const mxArray *array) { return Of(array)->classId == mxUINT8_CLASS; }
bool mxIsStruct(const mxArray *array) { return Of(array)->classId == mxSTRUCT_CLASS; }
// Only real arrays are modelled.
bool mxIsComplex(const mxArray *) { return false; }
bool mxIsEmpty(const mxArray *array) { return mxGetNumberOfElements(array) == 0; }
bool mxIsLogical(const mxArray *array) { return Of(array)->classId == mxLOGICAL_CLASS; }
bool mxIsNumeric(const mxArray *array)
{
    mxClassID id = Of(array)->classId;
    return id == mxDOUBLE_CLASS || id == mxUINT16_CLASS;
}

}  // extern "C"
