// The OS seam on Windows. This is the only file of the module that sees the
// Windows API; every function is a thin call with the conversions it needs.
// Windows 7 is the oldest system the DLL loads on: the headers offer nothing
// newer, and newer calls are looked up at run time (see utc_now_micros).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include <climits>
#include <memory>
#include <new>

#include "src/lib/recorder/platform_door.h"
#include "src/platform/platform.h"

namespace wk::platform {

namespace {

// Answers the seam's questions with Windows calls and translates at the border: UTF-8 paths become
// UTF-16, and failures become null, empty, zero or false. The raw_ functions are reached through
// the wrappers included at the end, while the others, such as the log file calls and the named
// mutex, are called directly. Files are opened through open_file, and the whole-file writers meet
// in one write_whole. The only lasting state is two static locals, the counter frequency and the
// chosen wall-clock function, each set at first use.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
// raw_query_page passes the size of this record to VirtualQuery. A 32-bit build, where the record
// is smaller, stops here.
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 48, "the 64-bit page query record");

// Nothing is copied: the result points at the caller's text and lives as long as that does. The
// cast depends on the equal sizes asserted above.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// UTF-8 to NUL-terminated UTF-16; bad bytes become U+FFFD.
std::wstring to_wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // MultiByteToWideChar takes the length as an int, so longer text is given up here instead of
    // being cut by the cast.
    if (text.size() > size_t(INT_MAX)) return std::wstring();
    int len = int(text.size());
    // The first call only measures. Since len is explicit, n counts no terminating NUL; the string
    // supplies its own.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), len, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), len, out.data(), n);
    return out;
}

// Failure is INVALID_HANDLE_VALUE, not null, and callers must test for that. The temporary wide
// string lives until CreateFileW has returned.
HANDLE open_file(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(to_wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// WriteFile takes 32-bit lengths; big buffers go in pieces.
bool write_all(HANDLE file, const char* data, size_t len) {
    while (len > 0) {
        // At most 1 GiB a call: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each write is complete.
        DWORD chunk = len > 0x40000000 ? 0x40000000 : DWORD(len);
        DWORD written = 0;
        // A call that succeeds but writes nothing counts as failure; otherwise len would never
        // shrink and the loop would not end.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        len -= written;
    }
    return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_folder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path
    // would pass as a folder without the first test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Carries two values through the single LPARAM of EnumWindows. It can live on the stack of
// raw_enum_windows because EnumWindows makes its callbacks before it returns.
struct EnumContext {
    WindowCallback callback;
    void* context;
};

BOOL CALLBACK enum_proc(HWND window, LPARAM param) {
    const EnumContext* c = reinterpret_cast<const EnumContext*>(param);
    return c->callback(window, c->context) ? TRUE : FALSE;
}

// The frequency is fixed while the system runs, so one query is enough. The fallback of 1 keeps
// raw_monotonic_now from dividing by zero.
int64_t counter_frequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? int64_t(f.QuadPart) : int64_t(1);
    }();
    return frequency;
}

}  // namespace

// --- modules and process ----------------------------------------------------

void* loaded_module(const char16_t* name) { return GetModuleHandleW(wide(name)); }

void* raw_module_export(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void* raw_load_system_library(const char16_t* file_name) {
    wchar_t folder[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
    // When the buffer is too small the call returns the size it needs and not a length written, so
    // a value above MAX_PATH means folder holds no usable path.
    if (n == 0 || n > MAX_PATH) return nullptr;
    std::wstring path(folder, n);
    // The system folder normally comes without a trailing backslash, but a root folder has one.
    if (path.back() != L'\\') path += L'\\';
    path += wide(file_name);
    return LoadLibraryW(path.c_str());
}

void disable_thread_library_calls(void* module) { DisableThreadLibraryCalls(static_cast<HMODULE>(module)); }

// A name that does not fit is cut, and the return value then equals the units offered; callers can
// tell a cut name by that.
size_t module_file_name(void* module, char16_t* buf, size_t cap) {
    if (cap == 0) return 0;
    DWORD units = cap > MAXDWORD ? MAXDWORD : DWORD(cap);
    return GetModuleFileNameW(static_cast<HMODULE>(module), reinterpret_cast<wchar_t*>(buf), units);
}

uint32_t raw_current_process_id() { return GetCurrentProcessId(); }

MutexResult create_named_mutex(const char16_t* name) {
    HANDLE handle = CreateMutexW(nullptr, FALSE, wide(name));
    // Read at once: the next call may overwrite the thread's last error.
    DWORD error = GetLastError();
    MutexResult result;
    result.handle = handle;
    // When the mutex exists already, CreateMutexW still returns a valid handle to it. Both fields
    // are then set, and the handle still needs close_handle.
    result.already_existed = handle != nullptr && error == ERROR_ALREADY_EXISTS;
    return result;
}

void close_handle(void* handle) { CloseHandle(handle); }

// --- memory -----------------------------------------------------------------

size_t raw_read_own_memory(uint64_t address, void* out, size_t len) {
    SIZE_T read = 0;
    const void* from = reinterpret_cast<const void*>(uintptr_t(address));
    // An unreadable address makes this call fail, where a plain read would fault the process. A
    // range readable only in part also returns 0, though some of out may have been written.
    if (!ReadProcessMemory(GetCurrentProcess(), from, out, len, &read)) return 0;
    return read;
}

std::optional<PageInfo> raw_query_page(uint64_t address) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(uintptr_t(address)), &info, sizeof info) == 0) return std::nullopt;
    return PageInfo{uint32_t(info.State), uint32_t(info.Protect)};
}

// --- input ------------------------------------------------------------------

int16_t raw_async_key_state(int virtual_key) { return GetAsyncKeyState(virtual_key); }

// The top bit of the key state means down, which makes the value negative; the lowest bit is
// ignored. With three codes of which the first and third are down, the result is binary 101, or 5.
// The bound of 32 keeps the shift within the width of the mask.
uint32_t raw_keys_down(const uint8_t* codes, size_t n) {
    uint32_t down = 0;
    for (size_t i = 0; i < n && i < 32; ++i)
        if (GetAsyncKeyState(codes[i]) < 0) down |= 1u << i;
    return down;
}

uint32_t raw_foreground_process_id() {
    HWND window = GetForegroundWindow();
    // The desktop itself is no program's window (a system without a visible
    // window shows it in front).
    if (window == nullptr || window == GetDesktopWindow()) return 0;
    // Stays 0 if the window is gone by the time its process is asked for.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// --- windows ----------------------------------------------------------------

void raw_enum_windows(WindowCallback callback, void* context) {
    EnumContext c{callback, context};
    // The result is ignored: EnumWindows also returns FALSE when the callback merely chose to
    // stop.
    EnumWindows(&enum_proc, reinterpret_cast<LPARAM>(&c));
}

uint32_t raw_window_process_id(WindowHandle window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(static_cast<HWND>(window), &pid);
    return pid;
}

bool raw_window_visible(WindowHandle window) { return IsWindowVisible(static_cast<HWND>(window)) != FALSE; }

// The count leaves out the terminating NUL, and a longer name is cut: a cap of 256 yields at most
// 255 units.
size_t raw_window_class_name(WindowHandle window, char16_t* buf, size_t cap) {
    if (cap == 0) return 0;
    int units = cap > size_t(INT_MAX) ? INT_MAX : int(cap);
    int n = GetClassNameW(static_cast<HWND>(window), reinterpret_cast<wchar_t*>(buf), units);
    return n > 0 ? size_t(n) : 0;
}

bool raw_window_client_rect(WindowHandle window, Rect* out) {
    RECT r;
    // On failure out is left untouched. On success left and top are 0, so right and bottom are the
    // client area's width and height.
    if (!GetClientRect(static_cast<HWND>(window), &r)) return false;
    *out = Rect{r.left, r.top, r.right, r.bottom};
    return true;
}

// --- sound ------------------------------------------------------------------

bool raw_play_sound_memory(const void* data, uint32_t flags) {
    // With SND_MEMORY among the flags the first argument is the WAV image itself and not a name,
    // hence the cast. With SND_ASYNC the call returns while the sound still plays, so the caller
    // must keep the image alive.
    return PlaySoundW(static_cast<const wchar_t*>(data), nullptr, flags) != FALSE;
}

// --- time -------------------------------------------------------------------

TimePoint raw_monotonic_now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t f = counter_frequency();
    // Whole seconds and the remainder apart, so ticks * 1e9 cannot overflow.
    const int64_t ticks = c.QuadPart;
    // With f = 10000000 and ticks = 25000003, the whole seconds give 2000000000 and the remainder
    // 5000003 gives 500000300, together 2500000300 ns.
    return TimePoint{ticks / f * 1000000000 + ticks % f * 1000000000 / f};
}

namespace {

using SystemTimeFunction = void(WINAPI*)(FILETIME*);

// GetSystemTimePreciseAsFileTime came with Windows 8; on Windows 7 the log's
// microseconds come from the coarser clock. kernel32 is always loaded, and
// neither call loads a module, so this is safe under the loader lock.
SystemTimeFunction system_time_function() {
    // The lookup runs once, at the first call; later calls reuse the pointer.
    static const SystemTimeFunction function = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC precise = kernel != nullptr ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
        return precise != nullptr ? reinterpret_cast<SystemTimeFunction>(reinterpret_cast<void*>(precise))
                                  : &GetSystemTimeAsFileTime;
    }();
    return function;
}

}  // namespace

int64_t utc_now_micros() {
    FILETIME ft;
    system_time_function()(&ft);
    const int64_t since_1601 = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);  // 100 ns units
    constexpr int64_t k1601To1970 = 116444736000000000;
    // Ten units of 100 ns make a microsecond; the division drops the rest, so 25 units past 1970
    // give 2.
    return (since_1601 - k1601To1970) / 10;
}

// --- files ------------------------------------------------------------------

namespace {

// Closes a file opened for reading on every way out, also when the string
// being filled or the caller's sink throws (a process short of memory).
struct ReadHandle {
    // Owned by this object: a copy would close the same handle twice, so both readers keep one
    // const local and borrow the handle from it.
    HANDLE file;
    ~ReadHandle() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

}  // namespace

std::optional<std::string> raw_read_file(const std::string& path) {
    // Sharing read, write and delete lets the open succeed beside a program that is writing the
    // file, and lets others rename or delete it meanwhile.
    const ReadHandle handle{
        open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING)};
    HANDLE file = handle.file;
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    LARGE_INTEGER size;
    // The size is only a hint that spares reallocations. The loop below reads until the end
    // whatever it says, so a file that grows, or reports no size, is still read on.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (int64_t(1) << 31))
        out.reserve(size_t(size.QuadPart));
    // Read straight into the string: the caller's stack may be a small
    // script fiber's.
    constexpr size_t kChunk = 65536;
    for (;;) {
        const size_t have = out.size();
        const size_t room = out.capacity() - have;
        // Fills the spare capacity first, then grows by kChunk. For a 100-byte file and a capacity
        // of exactly 100, the first read asks for 100, the second for 65536 and gets 0, and the
        // string shrinks back to 100.
        const DWORD want = DWORD(room > 0 && room < 0x40000000 ? room : kChunk);
        out.resize(have + want);
        DWORD n = 0;
        // An error midway drops what was read so far, so a caller never takes part of a file for
        // the whole.
        if (!ReadFile(file, out.data() + have, want, &n, nullptr)) return std::nullopt;
        out.resize(have + n);
        if (n == 0) break;
    }
    return out;
}

FileRead raw_read_file_pieces(const std::string& path, PieceSink sink, void* context) {
    const ReadHandle handle{
        open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING)};
    HANDLE file = handle.file;
    if (file == INVALID_HANDLE_VALUE) {
        // Taken before any other call can overwrite it. Only a missing file or folder counts as
        // missing; a sharing violation or denied access is failed.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::missing : FileRead::failed;
    }
    // On the heap: the script thread's frames stay small.
    constexpr DWORD kPiece = 65536;
    // Without memory for the buffer the result is failed and the loop is skipped, rather than an
    // exception thrown.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kPiece]);
    FileRead result = buf ? FileRead::done : FileRead::failed;
    while (buf) {
        DWORD n = 0;
        if (!ReadFile(file, buf.get(), kPiece, &n, nullptr)) {
            result = FileRead::failed;
            break;
        }
        if (n == 0) break;
        // The view points into buf, which the next read overwrites, so sink must use or copy the
        // bytes before it returns.
        sink(context, std::string_view(buf.get(), n));
    }
    return result;
}

namespace {

bool write_whole(const std::string& path, PieceSource source, void* context, bool flush) {
    // CREATE_ALWAYS empties an existing file at once, before source is first asked, so a later
    // failure leaves neither the old contents nor all the new. Other programs may read meanwhile,
    // but not write.
    HANDLE file = open_file(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::string_view piece;
    while (ok && source(context, &piece)) ok = write_all(file, piece.data(), piece.size());
    if (ok && flush) ok = FlushFileBuffers(file) != FALSE;
    // CloseHandle stands first so that it runs even when ok is false; the other way round a failed
    // write would leak the handle.
    return CloseHandle(file) && ok;
}

// The whole text as one piece.
bool once(void* context, std::string_view* piece) {
    auto* text = static_cast<std::string_view*>(context);
    // A null data pointer marks the text as handed over. The first call leaves a default view
    // behind, so the second returns false and ends the loop in write_whole.
    if (text->data() == nullptr) return false;
    *piece = *text;
    *text = std::string_view();
    return true;
}

bool write_whole(const std::string& path, std::string_view bytes, bool flush) {
    // An empty view may have a null pointer, which once reads as already delivered. Swapping in a
    // non-null empty text makes it one piece of length 0, and the file ends up empty.
    std::string_view left = bytes.data() != nullptr ? bytes : std::string_view("", 0);
    return write_whole(path, &once, &left, flush);
}

}  // namespace

bool raw_write_file(const std::string& path, std::string_view bytes) { return write_whole(path, bytes, false); }

bool raw_write_file_flushed(const std::string& path, std::string_view bytes) { return write_whole(path, bytes, true); }

bool raw_write_file_flushed(const std::string& path, PieceSource source, void* context) {
    return write_whole(path, source, context, true);
}

bool raw_replace_file(const std::string& from, const std::string& to) {
    // MOVEFILE_COPY_ALLOWED is not given, so a move to another volume is refused instead of being
    // done as a copy and a delete.
    return MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool raw_remove_file(const std::string& path) { return DeleteFileW(to_wide(path).c_str()) != FALSE; }

bool raw_is_file(const std::string& path) {
    DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileStamp> raw_file_stamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // Folders have attributes and times too; they are turned away so that a stamp always belongs
    // to a file.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    FileStamp stamp;
    // Windows gives the size as two 32-bit halves: high 1 and low 5 make 4294967301. The high half
    // must be widened before the shift.
    stamp.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.time = int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

std::optional<int64_t> raw_last_write_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
}

bool raw_create_folders(const std::string& path) {
    if (path.empty()) return true;  // the current directory
    // Every prefix that ends before a separator, then the whole path. Prefixes
    // that cannot be made (a drive "C:", a server "\\host") fail harmlessly:
    // whether the folder is there at the end decides.
    for (size_t i = 1; i <= path.size(); ++i) {
        // For C:\a\b the prefixes tried are C:, C:\a and C:\a\b, parents before children, since
        // CreateDirectoryW makes only the last level.
        if (i < path.size() && !is_separator(path[i])) continue;
        // Skips prefixes that end in a separator themselves, as doubled or trailing separators
        // produce; the folder before them was already tried.
        if (is_separator(path[i - 1])) continue;
        // Fails with ERROR_ALREADY_EXISTS for folders that are there already.
        CreateDirectoryW(to_wide(path.substr(0, i)).c_str(), nullptr);
    }
    return is_folder(to_wide(path));
}

void* open_log_file(const std::string& path) {
    HANDLE file = open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_ALWAYS);
    // Turns the Windows failure value into the null that the seam promises.
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool append_to_file(void* file, const char* data, size_t len) {
    // A length beyond 32 bits is refused and not split as in write_all, since one call here stands
    // for one write.
    if (len > MAXDWORD) return false;
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(file), data, DWORD(len), &written, nullptr) && written == len;
}

void close_log_file(void* file) { CloseHandle(static_cast<HANDLE>(file)); }

void write_stderr(std::string_view text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A process without a console may have no error stream, in which case the note is dropped. A
    // failed write is ignored as well.
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    write_all(err, text.data(), text.size());
}

#include "src/platform/recorded_seam.h"

}  // namespace wk::platform
