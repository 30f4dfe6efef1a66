// The shared part of the driver-call taps: loading the target, the recording file, the payload
// budget, the lines. Portable to Windows (LoadLibrary, the temporary folder from GetTempPath).
#include "tap_session.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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
    // A target named by its folder finds the DLLs it needs in that folder first, as it would
    // beside the program it came with; the flag asks for a full path.
    DWORD flags =
        path.find_first_of("\\/") != std::string::npos ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, flags);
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

// A name nobody can guess: 64 random bits as hexadecimal digits.
std::string RandomPart()
{
    uint64_t value = 0;
    try {
        std::random_device source;
        value = (static_cast<uint64_t>(source()) << 32) ^ source();
    } catch (const std::exception &) {
        // No source of randomness: the name is still never one that is already there.
        value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The recording's file is mapped and written a chunk at a time; the room of a chunk is reserved
// in the file first, so that a full disk is an error here and never a fault at a later copy.
bool MapNextChunk(RecordingFile &file)
{
    file.chunkStart += file.chunkSize;
    file.chunkSize = 0;
#ifdef _WIN32
    if (file.chunk)
        UnmapViewOfFile(file.chunk);
    file.chunk = nullptr;
    // A mapping larger than the file extends it, its room allocated.
    uint64_t end = file.chunkStart + file.chunkBytes;
    HANDLE mapping =
        CreateFileMappingA(static_cast<HANDLE>(file.handle), nullptr, PAGE_READWRITE,
                           static_cast<DWORD>(end >> 32), static_cast<DWORD>(end), nullptr);
    void *chunk =
        mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, static_cast<DWORD>(file.chunkStart >> 32),
                                static_cast<DWORD>(file.chunkStart), file.chunkBytes)
                : nullptr;
    if (mapping)
        CloseHandle(mapping);  // the view keeps it
    if (!chunk) {
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return false;
    }
#else
    if (file.chunk)
        munmap(file.chunk, file.chunkSize);
    file.chunk = nullptr;
    int error = posix_fallocate(file.fd, static_cast<off_t>(file.chunkStart),
                                static_cast<off_t>(file.chunkBytes));
    if (error != 0) {
        errno = error;
        return false;
    }
    void *chunk = mmap(nullptr, file.chunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd,
                       static_cast<off_t>(file.chunkStart));
    if (chunk == MAP_FAILED) {
        // A file system that cannot map files (some FUSE and network ones) takes each line
        // written directly instead; the room just reserved is given back.
        file.mapped = false;
        return ftruncate(file.fd, static_cast<off_t>(file.length)) == 0;
    }
#endif
    file.chunk = static_cast<char *>(chunk);
    file.chunkSize = file.chunkBytes;
    return true;
}

// Writes at the end of the lines, once the file is no longer mapped.
bool WriteDirectly(RecordingFile &file, const char *bytes, size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(file.length);
        DWORD part = static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), written = 0;
        if (!SetFilePointerEx(static_cast<HANDLE>(file.handle), at, nullptr, FILE_BEGIN) ||
            !WriteFile(static_cast<HANDLE>(file.handle), bytes, part, &written, nullptr) ||
            written == 0) {
            errno = EIO;
            return false;
        }
#else
        ssize_t written = pwrite(file.fd, bytes, size, static_cast<off_t>(file.length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            errno = written == 0 ? EIO : errno;
            return false;
        }
#endif
        bytes += written;
        size -= static_cast<size_t>(written);
        file.length += static_cast<uint64_t>(written);
    }
    return true;
}

// The file opened for the recording becomes the session's (its chunk size kept).
#ifdef _WIN32
std::string Adopt(Session &session, HANDLE handle)
#else
std::string Adopt(Session &session, int fd)
#endif
{
    RecordingFile file;
    file.chunkBytes = session.file.chunkBytes;
    session.file = file;
#ifdef _WIN32
    session.file.handle = handle;
#else
    session.file.fd = fd;
#endif
    session.file.owner = ProcessId();
    return "";
}

#ifndef _WIN32
// The user's own folder in the temporary folder, created private (0700). A folder another user
// owns or may write in is refused: they could read the recordings or put files in their place.
int OpenPrivateFolder(std::string *folder, std::string *why)
{
    // Named without a trailing slash, which would have a link at the name followed.
    std::string name = TemporaryFolder() + "ftbridge-" + std::to_string(geteuid());
    *folder = name + "/";
    if (mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::strerror(errno);
        return -1;
    }
    int dir = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (dir < 0)
        *why = errno == ELOOP || errno == ENOTDIR ? "not a folder but a link or a file"
                                                  : std::strerror(errno);
    else if (fstat(dir, &info) != 0)
        *why = std::strerror(errno);
    else if (info.st_uid != geteuid())
        *why = "the folder belongs to another user";
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        *why = "other users may write in the folder";
    else
        return dir;
    if (dir >= 0)
        close(dir);
    return -1;
}
#endif

}  // namespace

std::string OpenDefaultRecording(Session &session, const TapNames &names,
                                 std::chrono::system_clock::time_point now)
{
    std::tm utc = UtcTime(std::chrono::system_clock::to_time_t(now));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string why;
#ifdef _WIN32
    // The user's temporary folder is the user's own: its access list admits nobody else.
    std::string folder = TemporaryFolder();
#else
    std::string folder;
    int dir = OpenPrivateFolder(&folder, &why);
    if (dir < 0) {
        session.path = folder;
        return why;
    }
#endif
    // A name taken already is passed over; with a random part, nobody can take them all first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(names.tapName) + "-" + stamp + "-" +
                           std::to_string(ProcessId()) + "-" + RandomPart() + ".jsonl";
        session.path = folder + name;
#ifdef _WIN32
        HANDLE handle =
            CreateFileA(session.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (handle == INVALID_HANDLE_VALUE)
            return "error " + std::to_string(GetLastError());
        return Adopt(session, handle);
#else
        int fd =
            openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        why = fd < 0 ? std::strerror(errno) : Adopt(session, fd);
        close(dir);
        return why;
#endif
    }
#ifndef _WIN32
    close(dir);
#endif
    return "no free name";
}

std::string OpenNamedRecording(Session &session, const std::string &path)
{
    session.path = path;
    const char *otherTap = "another tap is writing it";
    const char *link = "it is a symbolic link";
    // A file with another name (a hard link to it) is another file too: emptying it through
    // this name would empty that one.
    const char *hardLink = "it is a hard link (the file has another name)";
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return link;
    // Shared for reading only: a second writer's open fails before it can empty the file. It is
    // opened as it is and emptied only once its links are counted.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION ? otherTap : "error " + std::to_string(error);
    }
    BY_HANDLE_FILE_INFORMATION information;
    std::string why;
    if (!GetFileInformationByHandle(handle, &information))
        why = "error " + std::to_string(GetLastError());
    else if (information.nNumberOfLinks > 1)
        why = hardLink;
    else if (!SetEndOfFile(handle))
        why = "error " + std::to_string(GetLastError());
    else
        return Adopt(session, handle);
    CloseHandle(handle);
    return why;
#else
    // Locked before it is emptied, so that a second writer empties nothing; a link at the path
    // is refused, not followed to a file it would empty.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ELOOP ? link : std::strerror(errno);
    struct stat info;
    std::string why;
    if (fstat(fd, &info) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "not a regular file";
    else if (info.st_nlink > 1)
        why = hardLink;
    // A file system that cannot lock at all (ENOLCK, EINVAL) still takes the recording.
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        why = otherTap;
    else if (((info.st_mode & 077) && fchmod(fd, 0600) != 0) || ftruncate(fd, 0) != 0)
        why = std::strerror(errno);
    else
        return Adopt(session, fd);
    close(fd);
    return why;
#endif
}

bool WriteRecording(RecordingFile &file, const char *bytes, size_t size)
{
    while (size > 0) {
        if (!file.mapped)
            return WriteDirectly(file, bytes, size);
        uint64_t room = file.chunkStart + file.chunkSize - file.length;
        if (room == 0) {
            if (!MapNextChunk(file))
                return false;
            continue;
        }
        size_t part = static_cast<size_t>(std::min<uint64_t>(size, room));
        std::memcpy(file.chunk + (file.length - file.chunkStart), bytes, part);
        bytes += part;
        size -= part;
        file.length += part;
    }
    return true;
}

void CloseRecording(RecordingFile &file)
{
    if (!file.mapped || file.owner != ProcessId())
        return;
    file.mapped = false;
    // Should the cut fail, the zero bytes stay, and a reader skips them.
#ifdef _WIN32
    if (file.chunk)
        UnmapViewOfFile(file.chunk);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(file.length);
    if (file.handle && SetFilePointerEx(static_cast<HANDLE>(file.handle), at, nullptr, FILE_BEGIN))
        SetEndOfFile(static_cast<HANDLE>(file.handle));
#else
    if (file.chunk)
        munmap(file.chunk, file.chunkSize);
    if (file.fd >= 0 && ftruncate(file.fd, static_cast<off_t>(file.length)) != 0)
        errno = 0;
#endif
    file.chunk = nullptr;
}

namespace {

// Gives up a recording that could not be started.
void Release(RecordingFile &file)
{
#ifdef _WIN32
    if (file.chunk)
        UnmapViewOfFile(file.chunk);
    if (file.handle)
        CloseHandle(static_cast<HANDLE>(file.handle));
#else
    if (file.chunk)
        munmap(file.chunk, file.chunkSize);
    if (file.fd >= 0)
        close(file.fd);
#endif
    file = RecordingFile();
}

// The sessions whose files are cut to their lines when the host exits (one per tap library).
Session *sessionsToClose[4];

void CloseSessions()
{
    for (Session *session : sessionsToClose)
        if (session) {
            std::lock_guard<std::mutex> lock(session->mutex);
            CloseRecording(session->file);
        }
}

void CloseAtExit(Session *session)
{
    for (Session *&slot : sessionsToClose)
        if (!slot) {
            slot = session;
            static bool registered = false;
            if (!registered)
                std::atexit(CloseSessions);
            registered = true;
            return;
        }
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
    why = named ? OpenNamedRecording(session, filePath) : OpenDefaultRecording(session, names, now);
    recording::Header header;
    header.family = names.family;
    header.library = libraryPath;
    header.host = HostName();
    header.start = StartTime(now);
    header.payloadBudget = budget;
    std::string line = recording::EncodeHeader(header) + "\n";
    if (why.empty() && !WriteRecording(session.file, line.data(), line.size()))
        why = std::strerror(errno);
    if (!why.empty()) {
        Say(names, "cannot write the recording '" + session.path + "' (" + why + ")" + failing);
        Release(session.file);
        return false;
    }
    if (!named)
        Say(names, "recording to " + session.path);
    session.budgetLeft = budget;
    CloseAtExit(&session);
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
    session.line.clear();
    EncodeCallLine(*call, &session.line);
    uint64_t lineStart = session.file.length;
    if (WriteRecording(session.file, session.line.data(), session.line.size()))
        return true;
    // What part of the line got in is given up: the file ends with the last whole line.
    session.file.length = lineStart;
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

namespace {

// A line is written through a cursor into room made for the longest text the record can give, so
// that no piece checks for room of its own. The pieces are written as nlohmann's dump writes them
// (recording.cpp), so that the text is the same whichever side wrote it; a test holds the two to
// each other.
struct LineWriter {
    char *at;

    template <size_t N> void Raw(const char (&text)[N])
    {
        std::memcpy(at, text, N - 1);
        at += N - 1;
    }
    void Raw(const std::string &text)
    {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    void Unsigned(uint64_t value)
    {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (count > 0)
            *at++ = digits[--count];
    }
    void Signed(int64_t value)
    {
        if (value < 0) {
            *at++ = '-';
            Unsigned(0 - static_cast<uint64_t>(value));
        } else {
            Unsigned(static_cast<uint64_t>(value));
        }
    }
    // Bytes as a JSON string whose characters are the bytes (0 to 255, in UTF-8), escaped as JSON
    // escapes them: at most 6 characters a byte.
    void Text(const std::string &bytes)
    {
        static const char digits[] = "0123456789abcdef";
        *at++ = '"';
        for (unsigned char b : bytes) {
            const char *escape = nullptr;
            switch (b) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                break;
            }
            if (escape) {
                *at++ = escape[0];
                *at++ = escape[1];
            } else if (b < 0x20) {
                Raw("\\u00");
                *at++ = digits[b >> 4];
                *at++ = digits[b & 15];
            } else if (b < 0x80) {
                *at++ = static_cast<char>(b);
            } else {
                *at++ = static_cast<char>(0xC0 | (b >> 6));
                *at++ = static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        *at++ = '"';
    }
    void Hex(const std::vector<uint8_t> &bytes)
    {
        static const char digits[] = "0123456789abcdef";
        *at++ = '"';
        for (uint8_t b : bytes) {
            *at++ = digits[b >> 4];
            *at++ = digits[b & 15];
        }
        *at++ = '"';
    }
    // Bytes with their length: ,"<name>_len":<length>,"<name>":"<hex>".
    void Payload(const char *name, uint64_t length, const std::vector<uint8_t> &bytes)
    {
        size_t size = std::strlen(name);
        Raw(",\"");
        std::memcpy(at, name, size);
        at += size;
        Raw("_len\":");
        Unsigned(length);
        Raw(",\"");
        std::memcpy(at, name, size);
        at += size;
        Raw("\":");
        Hex(bytes);
    }
    // An open call's new handle is a pointer-sized value, so it is written unsigned.
    void Values(const recording::Values &values)
    {
        *at++ = '{';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i)
                *at++ = ',';
            *at++ = '"';
            Raw(values[i].first);
            Raw("\":");
            if (values[i].first == "handle")
                Unsigned(static_cast<uint64_t>(values[i].second));
            else
                Signed(values[i].second);
        }
        *at++ = '}';
    }
};

// The most characters a record's line can take.
size_t LongestLine(const recording::Call &call)
{
    const size_t number = 20, names = 160;
    size_t most = names + 10 * number + 6 * call.fn.size() + 2 * (call.out.size() + call.in.size());
    for (const recording::Values *values : {&call.args, &call.results})
        for (const auto &value : *values)
            most += value.first.size() + 5 + number;
    for (const recording::DeviceEntry &d : call.devices)
        most += 120 + 5 * number + 6 * (d.SerialNumber.size() + d.Description.size());
    return most;
}

}  // namespace

void EncodeCallLine(const recording::Call &call, std::string *line)
{
    size_t start = line->size();
    line->resize(start + LongestLine(call));
    LineWriter w{&(*line)[start]};
    w.Raw("{\"seq\":");
    w.Unsigned(call.seq);
    w.Raw(",\"t_us\":");
    w.Unsigned(call.timeUs);
    w.Raw(",\"dur_us\":");
    w.Unsigned(call.durationUs);
    w.Raw(",\"fn\":");
    w.Text(call.fn);
    w.Raw(",\"handle\":");
    w.Unsigned(call.handle);
    w.Raw(",\"args\":");
    w.Values(call.args);
    w.Raw(",\"status\":");
    w.Unsigned(call.status);
    if (call.hasOut)
        w.Payload("out", call.outLength, call.out);
    if (call.hasIn)
        w.Payload("in", call.inLength, call.in);
    w.Raw(",\"results\":");
    w.Values(call.results);
    if (call.hasDevices) {
        w.Raw(",\"devices\":[");
        for (size_t i = 0; i < call.devices.size(); ++i) {
            const recording::DeviceEntry &d = call.devices[i];
            w.Raw(i ? ",{\"Flags\":" : "{\"Flags\":");
            w.Unsigned(d.Flags);
            w.Raw(",\"Type\":");
            w.Unsigned(d.Type);
            w.Raw(",\"ID\":");
            w.Unsigned(d.ID);
            w.Raw(",\"LocId\":");
            w.Unsigned(d.LocId);
            w.Raw(",\"SerialNumber\":");
            w.Text(d.SerialNumber);
            w.Raw(",\"Description\":");
            w.Text(d.Description);
            w.Raw(",\"ftHandle\":");
            w.Unsigned(d.ftHandle);
            w.Raw("}");
        }
        w.Raw("]");
    }
    w.Raw("}\n");
    line->resize(static_cast<size_t>(w.at - line->data()));
}

}  // namespace tap
