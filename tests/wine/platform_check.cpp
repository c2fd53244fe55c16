// The Windows OS seam against the real API (under Wine): files, the log
// file's sharing, memory reads and page queries, the named mutex, modules,
// the clocks. usage: wardkeep-platform-check.exe <empty work folder>
// Prints one line per check and closes with "N passed, M failed".
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "src/platform/platform.h"

namespace p = wk::platform;

namespace {

// Both counters are changed only in check(), and wmain turns them into the closing line and the
// exit code.
int g_passed = 0;
int g_failed = 0;

// A failed check is printed and counted but does not stop the run. Later checks that build on the
// failed one may then fail as well, so read the first "not ok" line first.
void check(bool ok, const std::string& what) {
    std::printf("%s - %s\n", ok ? "ok" : "not ok", what.c_str());
    ++(ok ? g_passed : g_failed);
}

// Converts in two calls: the first, with no output buffer, returns the byte count, and the second
// fills a string of that size. The input length is passed explicitly, so no terminator is counted
// or stored. Empty input gives n = 0 and an empty string.
std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The inverse of utf8(), with the same two calls. The checks use it to call Windows directly on a
// path they also gave to the platform functions, so the result is seen from both sides.
std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

// Asks Windows directly instead of the platform layer. The invalid value has all bits set, the
// folder bit included, so it must be ruled out before the bit is tested.
bool is_folder(const std::string& path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes a relative argument absolute against the current folder, so the checks do not depend on
// how the work folder was typed.
std::string full_path(const wchar_t* path) {
    wchar_t buf[1024];
    DWORD n = GetFullPathNameW(path, 1024, buf, nullptr);
    return utf8(std::wstring(buf, n));
}

// The checks run in sequence on shared names, so their order matters: a.txt is created,
// overwritten, emptied, replaced and at last deleted. The "missing" checks need a folder without
// missing.txt. The non-ASCII file, the nested folders, plain and older.txt are left behind.
void files(const std::string& root) {
    const std::string file = root + "\\a.txt";
    check(p::write_file(file, "first version"), "write_file creates a file");
    check(p::read_file(file) == std::optional<std::string>("first version"), "read_file gives the bytes back");
    check(p::write_file(file, "short") && p::read_file(file) == std::optional<std::string>("short"),
          "write_file truncates a longer file");
    // Tells an optional holding "" from an empty optional. A reader that took zero bytes for a
    // failure would fail here.
    check(p::write_file(file, "") && p::read_file(file) == std::optional<std::string>(""),
          "an empty file reads as empty, not as missing");
    check(!p::read_file(root + "\\missing.txt"), "read_file of a missing file is empty");
    check(!p::read_file(root), "read_file of a folder is empty");
    check(p::is_file(file) && !p::is_file(root) && !p::is_file(root + "\\missing.txt"),
          "is_file: true for a file, false for a folder or nothing");

    const std::string from = root + "\\b.tmp";
    // The terms run left to right and stop at the first failure. The last two show that the target
    // has the new text and that the source name is gone, so this was a move and not a copy.
    check(p::write_file(file, "old") && p::write_file(from, "new") && p::replace_file(from, file) &&
              p::read_file(file) == std::optional<std::string>("new") && !p::is_file(from),
          "replace_file puts the new file in place of an existing one");
    check(!p::replace_file(root + "\\missing.txt", file), "replace_file of a missing file fails");
    // The second remove_file must return false, since the name no longer exists by then.
    check(p::remove_file(file) && !p::is_file(file) && !p::remove_file(file), "remove_file deletes once");

    // Non-ASCII names go to Windows as UTF-16.
    const std::wstring wide_name = L"\\caf\u00e9 \u65e5\u672c.txt";
    // The file is created through the UTF-8 path and looked up through the UTF-16 one. If the
    // bytes were read in the ANSI code page, the file would get another name and the lookup would
    // miss it.
    check(p::write_file(root + utf8(wide_name), "x") &&
              GetFileAttributesW((wide(root) + wide_name).c_str()) != INVALID_FILE_ATTRIBUTES,
          "UTF-8 names reach Windows as the same UTF-16 name");

    const std::string deep = root + "\\one\\two\\three";
    check(p::create_folders(deep) && is_folder(deep), "create_folders makes the missing parents");
    // The trailing backslash leaves an empty last path component, which must not count as a
    // failure.
    check(p::create_folders(deep) && p::create_folders(deep + "\\"), "create_folders of an existing folder is true");
    check(p::write_file(root + "\\plain", "x") && !p::create_folders(root + "\\plain\\below"),
          "create_folders under a file fails");

    // Last-write times: what a load compares a save with its temporary by.
    const std::string older = root + "\\older.txt", newer = root + "\\newer.txt";
    check(!p::last_write_time(root + "\\missing.txt") && !p::last_write_time(root),
          "last_write_time of a missing file or a folder is empty");
    // FILETIME counts steps of 100 ns, so an hour is 3600 * 10,000,000 = 36,000,000,000 of them.
    // The two 32-bit halves are joined before subtracting so that a borrow can cross between them.
    const int64_t an_hour_ago = [] {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 36000000000;
    }();
    bool set = p::write_file(older, "old");
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. The share mode is 0, so the handle
    // has to be closed before other code opens the file.
    HANDLE h = CreateFileW(wide(older).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Splits the 64-bit time back into its low and high halves, in the order of the FILETIME
    // fields.
    FILETIME t{DWORD(uint64_t(an_hour_ago)), DWORD(uint64_t(an_hour_ago) >> 32)};
    set = set && h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &t);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Exact equality also fixes the unit: last_write_time has to return raw FILETIME steps, not
    // seconds or Unix time.
    check(set && p::last_write_time(older) == std::optional<int64_t>(an_hour_ago),
          "last_write_time reads the file's last-write time");
    const bool wrote = p::write_file(newer, "new");
    // A missing time becomes 0, which is below an_hour_ago, so the next check fails instead of
    // reading an empty optional.
    const int64_t written = p::last_write_time(newer).value_or(0);
    check(wrote && written > an_hour_ago, "a file written now is newer");
    // older.txt was an hour old. After the move it must show the time noted for newer.txt, neither
    // its own earlier time nor the time of the move.
    check(p::replace_file(newer, older) && p::last_write_time(older) == std::optional<int64_t>(written),
          "replace_file keeps the moved file's last-write time");
}

void log_file(const std::string& root) {
    const std::string path = root + "\\Wardkeep.log";
    // Old content has to be there first, or the check that opening empties the file would prove
    // nothing.
    p::write_file(path, "left over from last time\n");
    void* log = p::open_log_file(path);
    check(log != nullptr, "open_log_file opens");
    // The remaining checks need an open log, so they are skipped and not counted when opening
    // fails.
    if (log == nullptr) return;
    check(p::read_file(path) == std::optional<std::string>(""), "open_log_file empties the file");
    check(p::append_to_file(log, "one\n", 4) && p::append_to_file(log, "two\n", 4), "append_to_file writes");
    // Others may read the log while it is open, since we share read and write.
    check(p::read_file(path) == std::optional<std::string>("one\ntwo\n"), "the open log reads back whole");
    void* again = p::open_log_file(path);
    check(again != nullptr, "a second opener is let in (write sharing)");
    if (again != nullptr) p::close_handle(again);
    // This must come before close_handle(log), since it is about deleting a file that still has an
    // open handle.
    check(p::remove_file(path), "the open log can be deleted (delete sharing)");
    p::close_handle(log);
    check(p::open_log_file(root + "\\no such folder\\Wardkeep.log") == nullptr,
          "open_log_file in a missing folder is null");
}

void memory() {
    const char bytes[] = "readable";
    char out[sizeof bytes] = {};
    // sizeof counts the terminator too, so 9 bytes are copied and out can be read as a C string.
    check(p::read_own_memory(uint64_t(uintptr_t(bytes)), out, sizeof bytes) == sizeof bytes &&
              std::string(out) == "readable",
          "read_own_memory reads our own bytes");

    // Above 8 GiB: Wine keeps the low and the top-down ranges mapped for
    // itself, and there released pages still read as zeros.
    const SIZE_T size = 1 << 16;
    void* region = nullptr;
    // Tries fixed addresses 1 GiB apart, from 8 GiB up to 63 GiB. VirtualAlloc returns null where
    // the range is taken, and the loop then goes on to the next address.
    for (uint64_t want = uint64_t(8) << 30; region == nullptr && want < (uint64_t(64) << 30); want += 1 << 30)
        region = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(want)), size, MEM_RESERVE, PAGE_NOACCESS);
    check(region != nullptr, "a region to query was reserved");
    if (region == nullptr) return;
    const uint64_t at = uint64_t(uintptr_t(region));
    std::optional<p::PageInfo> reserved = p::query_page(at);
    check(reserved && reserved->state == MEM_RESERVE, "query_page: a reserved page");
    // Commits just the first 4096 bytes of the 64 KiB reservation. The queried address lies in
    // that page, so its state changes from reserved to committed.
    VirtualAlloc(region, 4096, MEM_COMMIT, PAGE_READWRITE);
    std::optional<p::PageInfo> committed = p::query_page(at);
    check(committed && committed->state == MEM_COMMIT && committed->protect == PAGE_READWRITE,
          "query_page: a committed read-write page");
    // MEM_RELEASE needs the base address and a size of 0, and it gives back the whole reservation.
    // From here on the address may only be queried or read through the platform calls.
    VirtualFree(region, 0, MEM_RELEASE);
    std::optional<p::PageInfo> freed = p::query_page(at);
    check(freed && freed->state == MEM_FREE, "query_page: a released page is free");
    check(p::read_own_memory(at, out, 8) == 0, "read_own_memory of released memory fails");
    // Bit 63 is set, which puts the address far above the user range, so no page information can
    // come back.
    check(!p::query_page(uint64_t(1) << 63), "query_page of a kernel address is empty");
}

// A named mutex exists as long as any handle to it is open. Both handles must therefore be closed
// before the third create, or that one would report already_existed.
void mutexes() {
    const char16_t name[] = u"Local\\Wardkeep-platform-check";
    p::MutexResult a = p::create_named_mutex(name);
    p::MutexResult b = p::create_named_mutex(name);
    check(a.handle != nullptr && !a.already_existed, "the first named mutex is new");
    check(b.handle != nullptr && b.already_existed, "the second one with that name already existed");
    p::close_handle(b.handle);
    p::close_handle(a.handle);
    p::MutexResult c = p::create_named_mutex(name);
    check(c.handle != nullptr && !c.already_existed, "once all handles are closed the name is free again");
    p::close_handle(c.handle);
}

void modules() {
    void* kernel = p::loaded_module(u"kernel32.dll");
    check(kernel != nullptr, "loaded_module finds kernel32.dll");
    check(p::module_export(kernel, "GetProcAddress") != nullptr && p::module_export(kernel, "NoSuchExport") == nullptr,
          "module_export finds an export and misses a made-up one");
    // Passes only while nothing has brought a module of this name into the process.
    check(p::loaded_module(u"ViceHook.dll") == nullptr, "loaded_module never loads");

    char16_t buf[520];
    size_t n = p::module_file_name(nullptr, buf, 520);
    // wchar_t is 16 bits wide on Windows, so the buffer can be viewed as wide text. The returned
    // length is used, not a terminator.
    std::wstring exe(reinterpret_cast<const wchar_t*>(buf), n);
    check(n > 0 && exe.size() > 4 && exe.substr(exe.size() - 4) == L".exe", "module_file_name gives our .exe path");
    // A result equal to the buffer size is how a caller learns that the path was cut.
    check(p::module_file_name(nullptr, buf, 5) == 5, "a path that does not fit is cut at the buffer size");
    check(p::current_process_id() == GetCurrentProcessId() && p::current_process_id() != 0, "current_process_id");
}

void clocks() {
    wk::TimePoint a = p::monotonic_now();
    Sleep(50);
    wk::TimePoint b = p::monotonic_now();
    wk::Duration d = b.ns - a.ns;
    // Sleep(50) should give about 50,000,000 ns. The lower bound leaves room for timer granularity
    // and the upper one for a busy machine, while a clock counting microseconds would give about
    // 50,000 and fail.
    check(d >= wk::ms(40) && d < wk::seconds(5), "monotonic_now counts nanoseconds: " + std::to_string(d));
    int64_t utc = p::utc_now_micros();
    int64_t now = int64_t(std::time(nullptr)) * 1000000;
    // std::time drops the fraction of a second, so utc may be nearly 1,000,000 ahead even when
    // both clocks agree. Five seconds either way covers that and still exposes a wrong unit or
    // epoch.
    check(utc - now > -5000000 && utc - now < 5000000, "utc_now_micros is Unix time in microseconds");
}

}  // namespace

// Takes the folder as UTF-16, so its name need not fit the ANSI code page. The exit code is 0 when
// all checks passed, 1 when any failed and 2 for wrong usage.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: wardkeep-platform-check.exe <empty work folder>\n", stderr);
        return 2;
    }
    std::string root = full_path(argv[1]);
    files(root);
    log_file(root);
    memory();
    mutexes();
    modules();
    clocks();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
