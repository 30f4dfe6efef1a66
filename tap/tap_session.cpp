// The shared part of the driver-call taps: loading the target, the recording file, the payload
// budget. Portable to Windows (LoadLibrary, the temporary folder from GetTempPath).
#include "tap_session.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tap {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One line on stderr, flushed, so it is seen even if the host dies next.
void Say(const TapNames &names, const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", names.tapName, text.c_str());
    std::fflush(stderr);
}

void *LoadTarget(const std::string &path, std::string *why)
{
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        *why = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(module);
#else
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        *why = dlerror();
    return library;
#endif
}

void *TargetSymbol(void *library, const char *name)
{
#ifdef _WIN32
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    void *symbol;
    std::memcpy(&symbol, &address, sizeof symbol);
    return symbol;
#else
    return dlsym(library, name);
#endif
}

std::string TemporaryFolder()
{
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH)
        return ".\\";
    return std::string(folder, n);
#else
    const char *folder = std::getenv("TMPDIR");
    std::string text = folder && *folder ? folder : "/tmp";
    if (text.back() != '/')
        text.push_back('/');
    return text;
#endif
}

std::string HostName()
{
#ifdef _WIN32
    char name[256];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return "";
    return std::string(name, size);
#else
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
#endif
}

long ProcessId()
{
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

std::tm UtcTime(std::time_t seconds)
{
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    return utc;
}

// ISO 8601 UTC time of `now` with microseconds.
std::string StartTime(std::chrono::system_clock::time_point now)
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
    std::time_t seconds = static_cast<std::time_t>(micros.count() / 1000000);
    std::tm utc = UtcTime(seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long>(micros.count() % 1000000));
    return text;
}

// A new file in the temporary folder, named after the tap, the time and the process.
FILE *OpenDefaultFile(const TapNames &names, std::chrono::system_clock::time_point now,
                      std::string *path)
{
    std::tm utc = UtcTime(std::chrono::system_clock::to_time_t(now));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string base =
        TemporaryFolder() + names.tapName + "-" + stamp + "-" + std::to_string(ProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = base + (attempt ? "-" + std::to_string(attempt) : "") + ".jsonl";
#ifdef _WIN32
        FILE *file = std::fopen(path->c_str(), "rb");
        if (file) {
            std::fclose(file);
            continue;
        }
        file = std::fopen(path->c_str(), "wb");
#else
        // "x": never write over a file that is already there.
        FILE *file = std::fopen(path->c_str(), "wbx");
        if (!file && errno == EEXIST)
            continue;
#endif
        return file;
    }
    return nullptr;
}

bool WriteLine(FILE *file, const std::string &line)
{
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size())
        return false;
    if (std::fputc('\n', file) == EOF)
        return false;
    return std::fflush(file) == 0;
}

#ifdef _WIN32
// A host that unloads its plug-ins must not unload the tap, whose next load would start the
// recording anew over the old one (on Linux the tap is linked with -z nodelete instead).
void PinTap()
{
    HMODULE module;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&TemporaryFolder), &module);
}
#endif

// The whole of what the tap needs; false (with the reason on stderr) when something is missing.
bool Start(Session &session, const TapNames &names)
{
#ifdef _WIN32
    PinTap();
#endif
    const char *failing = "; every driver call fails";
    const char *libraryPath = std::getenv(names.libraryVariable);
    if (!libraryPath || !*libraryPath) {
        Say(names, std::string(names.libraryVariable) + " is not set" + failing);
        return false;
    }
    uint64_t budget = kDefaultPayloadBudget;
    const char *budgetText = std::getenv(names.budgetVariable);
    if (budgetText && *budgetText) {
        char *end = nullptr;
        errno = 0;
        unsigned long long value = std::strtoull(budgetText, &end, 10);
        if (*end || errno || budgetText[0] == '-') {
            Say(names, std::string(names.budgetVariable) +
                           " must be a whole number of bytes, not '" + budgetText + "'" + failing);
            return false;
        }
        budget = value;
    }
    std::string why;
    void *library = LoadTarget(libraryPath, &why);
    if (!library) {
        Say(names, std::string("cannot load ") + names.libraryVariable + " '" + libraryPath +
                       "': " + why + failing);
        return false;
    }
    session.functions.assign(names.callCount, nullptr);
    for (size_t i = 0; i < names.callCount; ++i) {
        session.functions[i] = TargetSymbol(library, names.calls[i]);
        if (!session.functions[i]) {
            Say(names,
                std::string("'") + libraryPath + "' does not export " + names.calls[i] + failing);
            return false;
        }
    }

    auto now = std::chrono::system_clock::now();
    session.start = SteadyClock::now();
    const char *filePath = std::getenv(names.fileVariable);
    bool named = filePath && *filePath;
    if (named) {
        session.path = filePath;
        session.file = std::fopen(filePath, "wb");
    } else {
        session.file = OpenDefaultFile(names, now, &session.path);
    }
    recording::Header header;
    header.family = names.family;
    header.library = libraryPath;
    header.host = HostName();
    header.start = StartTime(now);
    header.payloadBudget = budget;
    if (!session.file || !WriteLine(session.file, recording::EncodeHeader(header))) {
        Say(names, "cannot write the recording '" + session.path + "' (" + std::strerror(errno) +
                       ")" + failing);
        if (session.file)
            std::fclose(session.file);
        session.file = nullptr;
        return false;
    }
    if (!named)
        Say(names, "recording to " + session.path);
    session.budgetLeft = budget;
    return true;
}

// Keeps the first bytes of `bytes` that the budget still allows.
void Spend(Session &session, std::vector<uint8_t> *bytes)
{
    uint64_t keep = std::min<uint64_t>(bytes->size(), session.budgetLeft);
    bytes->resize(static_cast<size_t>(keep));
    session.budgetLeft -= keep;
}

}  // namespace

bool Ready(Session &session, const TapNames &names)
{
    std::lock_guard<std::mutex> lock(session.mutex);
    if (!session.started) {
        session.started = true;
        session.working = Start(session, names);
    }
    return session.working;
}

int64_t OverlappedId(Session &session, const void *overlapped)
{
    if (!overlapped)
        return 0;
    std::lock_guard<std::mutex> lock(session.mutex);
    auto it = session.overlappedIds.find(overlapped);
    if (it != session.overlappedIds.end())
        return it->second;
    int64_t id = session.nextOverlappedId++;
    session.overlappedIds[overlapped] = id;
    return id;
}

void ForgetOverlapped(Session &session, const void *overlapped)
{
    std::lock_guard<std::mutex> lock(session.mutex);
    session.overlappedIds.erase(overlapped);
    session.queuedReads.erase(overlapped);
}

void QueueRead(Session &session, const void *overlapped, const uint8_t *buffer)
{
    std::lock_guard<std::mutex> lock(session.mutex);
    session.queuedReads[overlapped] = buffer;
}

const uint8_t *TakeQueuedRead(Session &session, const void *overlapped)
{
    std::lock_guard<std::mutex> lock(session.mutex);
    auto it = session.queuedReads.find(overlapped);
    if (it == session.queuedReads.end())
        return nullptr;
    const uint8_t *buffer = it->second;
    session.queuedReads.erase(it);
    return buffer;
}

bool Append(Session &session, const TapNames &names, recording::Call *call)
{
    std::lock_guard<std::mutex> lock(session.mutex);
    if (!session.working)
        return false;
    call->seq = session.nextSeq++;
    Spend(session, &call->out);
    Spend(session, &call->in);
    if (WriteLine(session.file, recording::EncodeCall(*call)))
        return true;
    Say(names, "cannot write the recording '" + session.path + "' (" + std::strerror(errno) +
                   "); this call and every later one fail");
    session.working = false;
    return false;
}

TapCall Begin(const Session &session, const char *fn, const void *handle)
{
    TapCall call;
    call.entered = SteadyClock::now();
    call.record.fn = fn;
    call.record.handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    call.record.timeUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(call.entered - session.start)
            .count());
    return call;
}

uint32_t Finish(Session &session, const TapNames &names, TapCall *call, uint32_t status,
                uint32_t failure)
{
    call->record.status = status;
    call->record.durationUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - call->entered)
            .count());
    return Append(session, names, &call->record) ? status : failure;
}

std::vector<uint8_t> Bytes(const void *bytes, size_t count)
{
    if (!bytes)
        return {};
    const uint8_t *first = static_cast<const uint8_t *>(bytes);
    return std::vector<uint8_t>(first, first + count);
}

}  // namespace tap
