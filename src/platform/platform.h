// The operating-system seam: every OS service the module uses, and nothing
// else. windows.cpp implements it with the Windows API; the native build gets
// a stand-in from sim/ that the simulator drives. No other file of the module
// includes a platform header.
//
// Paths are UTF-8 text with backslash separators, as the module builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/lib/compiler.h"
#include "src/lib/entity.h"

namespace wk::platform {

// --- modules and process ----------------------------------------------------

// The handle of an already loaded module (GetModuleHandleW), or null. Never loads.
void* loaded_module(const char16_t* name);

// An export of a loaded module (GetProcAddress), or null.
void* module_export(void* module, const char* name);

// Loads a library of the system folder by its full path (GetSystemDirectoryW,
// then LoadLibraryW on the folder and the file name), never from the game's
// folder or the search path. Null when it is not there or does not load. The
// library stays loaded for the process's life.
void* load_system_library(const char16_t* file_name);

// DisableThreadLibraryCalls.
void disable_thread_library_calls(void* module);

// GetModuleFileNameW into buf (cap units). Returns the number of units written.
size_t module_file_name(void* module, char16_t* buf, size_t cap);

// GetCurrentProcessId.
uint32_t current_process_id();

// CreateMutexW(no security, not owned, name). handle is null when creation
// failed; already_existed is GetLastError() == ERROR_ALREADY_EXISTS.
struct MutexResult {
    void* handle = nullptr;
    bool already_existed = false;
};
MutexResult create_named_mutex(const char16_t* name);

// CloseHandle.
void close_handle(void* handle);

// --- memory -----------------------------------------------------------------

// ReadProcessMemory on the own process. Returns the bytes read (0 on failure).
size_t read_own_memory(uint64_t address, void* out, size_t len);

// VirtualQuery with a 48-byte MEMORY_BASIC_INFORMATION. Empty when the query
// returned zero. State and Protect carry the Windows values.
struct PageInfo {
    uint32_t state = 0;
    uint32_t protect = 0;
};
std::optional<PageInfo> query_page(uint64_t address);

// --- input ------------------------------------------------------------------

// GetAsyncKeyState.
int16_t async_key_state(int virtual_key);

// The asynchronous state of n keys (n at most 32) in one question: bit i set
// when async_key_state(codes[i]) says codes[i] is down. A frame's sample of
// its keys.
uint32_t keys_down(const uint8_t* codes, size_t n);

// The process of the window in the foreground (GetForegroundWindow, then
// GetWindowThreadProcessId); 0 when no window, or the desktop itself, is in
// the foreground.
uint32_t foreground_process_id();

// --- windows ----------------------------------------------------------------

using WindowHandle = void*;
// Returns true to go on enumerating.
using WindowCallback = bool (*)(WindowHandle window, void* context);

// EnumWindows over the top-level windows.
void enum_windows(WindowCallback callback, void* context);
// GetWindowThreadProcessId.
uint32_t window_process_id(WindowHandle window);
// IsWindowVisible.
bool window_visible(WindowHandle window);
// GetClassNameW into buf (cap units). Returns the number of units written.
size_t window_class_name(WindowHandle window, char16_t* buf, size_t cap);
// GetClientRect; false when it failed.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool window_client_rect(WindowHandle window, Rect* out);

// --- sound ------------------------------------------------------------------

// PlaySoundW(data, no module, flags) with the bytes of a WAV image in memory.
bool play_sound_memory(const void* data, uint32_t flags);

// --- time -------------------------------------------------------------------

// The one monotonic clock.
TimePoint monotonic_now();

// Wall-clock time in microseconds since 1970-01-01 UTC, for log timestamps.
int64_t utc_now_micros();

// --- files ------------------------------------------------------------------

// Reads a whole file. Empty when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path);

// How a piece-by-piece read ended.
enum class FileRead : uint8_t {
    done,     // every byte was handed over
    missing,  // no such file (nor folder on its way)
    failed,   // the file is there but could not be opened or read to its end
};
// Hands the file's bytes to sink in order, a bounded piece at a time, so that
// reading costs no memory of its own beyond one piece. On `failed` the pieces
// handed over so far are not the whole file.
using PieceSink = void (*)(void* context, std::string_view piece);
FileRead read_file_pieces(const std::string& path, PieceSink sink, void* context);

// Writes a whole file, creating it or truncating it.
bool write_file(const std::string& path, std::string_view bytes);

// Like write_file, and the bytes are on the disk (FlushFileBuffers) before
// it returns true.
bool write_file_flushed(const std::string& path, std::string_view bytes);

// Hands over the next bytes to write in *piece; false when there are none
// left. The piece stays valid until the next call.
using PieceSource = bool (*)(void* context, std::string_view* piece);
// Like write_file_flushed, with the bytes taken from source a piece at a
// time, so that a large file needs no buffer of its size.
bool write_file_flushed(const std::string& path, PieceSource source, void* context);

// Replaces `to` by `from` in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). False when refused;
// both files are then as they were.
bool replace_file(const std::string& from, const std::string& to);

// Deletes a file; false when it could not.
bool remove_file(const std::string& path);

// When the file at path was last written (GetFileAttributesExW's
// ftLastWriteTime: 100 ns units since 1601). A replace keeps the time of the
// file moved. Empty when there is no such file or the time cannot be told.
std::optional<int64_t> last_write_time(const std::string& path);

// A file's size and last-write time (as last_write_time), read from the
// folder entry: also for a file another program holds open without sharing.
// Empty when there is no such file.
struct FileStamp {
    uint64_t size = 0;
    int64_t time = 0;
};
std::optional<FileStamp> file_stamp(const std::string& path);

// Whether a file (not a folder) exists at path.
bool is_file(const std::string& path);

// Creates a folder and its missing parents. True when the folder exists after.
bool create_folders(const std::string& path);

// The log file: opened for writing only, created or truncated, shared for
// read, write and delete. Null when it cannot be opened.
void* open_log_file(const std::string& path);

// One write to the log file. False when the write failed or was short.
bool append_to_file(void* file, const char* data, size_t len);

// Closes the log file (CloseHandle).
void close_log_file(void* file);

// A short note on the process's standard error stream.
void write_stderr(std::string_view text);

}  // namespace wk::platform
