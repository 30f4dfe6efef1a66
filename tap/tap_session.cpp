// The shared part of the driver-call taps: loading the target, the recording file, the payload
// budget. Portable to Windows (LoadLibrary, the temporary folder from GetTempPath).
#include "tap_session.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// The shared library that holds the code at `address`; null when there is none.
const void *ModuleOf(const void *address)
{
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
#else
    Dl_info info;
    if (!dladdr(address, &info))
        return nullptr;
    return info.dli_fbase;
#endif
}

// A target that is this tap (its path given for the driver's by mistake) would forward every call
// to itself, without end.
bool IsThisTap(void *function)
{
    void (*own)(const TapNames &, const std::string &) = &Say;
    const void *ownAddress;
    std::memcpy(&ownAddress, &own, sizeof ownAddress);
    const void *ownModule = ModuleOf(ownAddress);
    return ownModule && ModuleOf(function) == ownModule;
}

// An environment variable's value; empty when it is not set. On Windows it is read from the
// process's environment itself: a host that sets it during the session (MATLAB's setenv) changes
// that, not the copy a C runtime took when it started.
std::string Variable(const char *name)
{
#ifdef _WIN32
    char small[512];
    DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
    if (n < sizeof small)
        return std::string(small, n);
    std::string value(n, '\0');
    n = GetEnvironmentVariableA(name, &value[0], n);
    value.resize(n < value.size() ? n : 0);
    return value;
#else
    const char *value = std::getenv(name);
    return value ? value : "";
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

// The recording named by the file variable, replaced, and held so that no other tap writes it
// too: the other family's tap named to the same file would otherwise write over this one's lines.
// Null with the reason in *why when it cannot be had.
FILE *OpenNamedFile(const std::string &path, std::string *why)
{
    const char *otherTap = "another tap is writing it";
#ifdef _WIN32
    // Shared for reading only: a second writer's open fails before it can empty the file.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *why = error == ERROR_SHARING_VIOLATION ? otherTap : "error " + std::to_string(error);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        *why = std::strerror(errno);
        return nullptr;
    }
    FILE *file = _fdopen(fd, "wb");
    if (!file) {
        *why = std::strerror(errno);
        _close(fd);
    }
    return file;
#else
    // Locked before it is emptied, so that a second writer empties nothing.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    // A file system that cannot lock at all (ENOLCK, EINVAL) still takes the recording.
    struct stat info;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        *why = otherTap;
    } else if (fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) {
        *why = std::strerror(errno);
    } else if (FILE *file = fdopen(fd, "wb")) {
        return file;
    } else {
        *why = std::strerror(errno);
    }
    close(fd);
    return nullptr;
#endif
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
    std::string libraryPath = Variable(names.libraryVariable);
    if (libraryPath.empty()) {
        Say(names, std::string(names.libraryVariable) + " is not set" + failing);
        return false;
    }
    uint64_t budget = kDefaultPayloadBudget;
    std::string budgetText = Variable(names.budgetVariable);
    if (!budgetText.empty()) {
        char *end = nullptr;
        errno = 0;
        unsigned long long value = std::strtoull(budgetText.c_str(), &end, 10);
        // Digits only: strtoull itself skips blanks and takes a sign, so " -5" would wrap.
        if (*end || errno || budgetText.find_first_not_of("0123456789") != std::string::npos) {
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
    if (names.callCount > 0 && IsThisTap(session.functions[0])) {
        Say(names, std::string(names.libraryVariable) + " '" + libraryPath +
                       "' is this tap, not the driver" + failing);
        return false;
    }

    auto now = std::chrono::system_clock::now();
    session.start = SteadyClock::now();
    std::string filePath = Variable(names.fileVariable);
    bool named = !filePath.empty();
    if (named) {
        session.path = filePath;
        session.file = OpenNamedFile(filePath, &why);
    } else {
        session.file = OpenDefaultFile(names, now, &session.path);
        if (!session.file)
            why = std::strerror(errno);
    }
    recording::Header header;
    header.family = names.family;
    header.library = libraryPath;
    header.host = HostName();
    header.start = StartTime(now);
    header.payloadBudget = budget;
    if (session.file && !WriteLine(session.file, recording::EncodeHeader(header)))
        why = std::strerror(errno);
    if (!session.file || !why.empty()) {
        Say(names, "cannot write the recording '" + session.path + "' (" + why + ")" + failing);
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
