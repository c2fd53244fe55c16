// Control side of the native OS stand-in: the simulator sets the clock, the
// keys, the windows and the loaded modules here, and reads back what the
// module asked of the OS. Memory questions are answered from the real
// process memory; files are real files (backslashes become slashes).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "src/lib/entity.h"
#include "src/platform/platform.h"

namespace wk::sim {

// Windows values used by the page query.
inline constexpr uint32_t kMemCommit = 0x1000;
inline constexpr uint32_t kMemReserve = 0x2000;
inline constexpr uint32_t kMemFree = 0x10000;
inline constexpr uint32_t kPageNoAccess = 0x01;
inline constexpr uint32_t kPageReadOnly = 0x02;
inline constexpr uint32_t kPageReadWrite = 0x04;
inline constexpr uint32_t kPageExecuteRead = 0x20;
inline constexpr uint32_t kPageExecuteReadWrite = 0x40;
inline constexpr uint32_t kPageGuard = 0x100;

// --- loaded modules ---------------------------------------------------------

// Makes a module "loaded" under a name, answering export lookups through the
// given function (null result: missing export).
void register_module(const std::u16string& name, void* handle, std::function<void*(const char*)> exports);
void unregister_module(const std::u16string& name);
// What GetModuleFileNameW answers for a module handle.
void set_module_file_name(void* module, const std::u16string& path);

void set_process_id(uint32_t pid);

// A library of the system folder that load_system_library finds under its
// file name ("xinput1_4.dll"); its exports answer through the function. A
// null handle takes it away again.
void set_system_library(const std::u16string& file_name, void* handle, std::function<void*(const char*)> exports);
// The file names the module asked load_system_library for, in order.
std::vector<std::u16string> system_library_asks();

// Names of the named mutexes currently open.
std::vector<std::u16string> open_mutexes();

// Log files opened and not closed again.
int open_log_files();

// --- memory -----------------------------------------------------------------

// Declares how the page query answers for [address, address + size): the
// simulator uses this for guard pages and reserved ranges it made. Regions not
// declared are answered from /proc/self/maps.
void declare_region(uint64_t address, uint64_t size, uint32_t state, uint32_t protect);
void forget_region(uint64_t address);
// How many page queries the module made so far.
uint64_t page_queries();
// Makes every page query throw std::bad_alloc: an unexpected fault inside
// the code that asks (the game check's handler test).
void set_page_queries_throw(bool on);

// --- memory read overrides --------------------------------------------------
// In a real process ReadProcessMemory and an in-place read of one address see
// the same bytes, so a game image cannot be laid out in which they differ (an
// image size field that ReadProcessMemory reads differently, an e_lfanew that
// ReadProcessMemory cannot read). These overrides let read_own_memory answer
// otherwise than the memory does, for those game-check cases only.
// A read that starts exactly at address and asks for no more than bytes.size()
// bytes answers with them; empty bytes make every read starting there fail.
void override_memory_read(uint64_t address, std::vector<uint8_t> bytes);
void clear_memory_overrides();

// --- input, windows, sound --------------------------------------------------

void set_async_key(int virtual_key, bool down);

// The process whose window is in the foreground; 0 (the start) for none.
void set_foreground_process(uint32_t pid);

struct SimWindow {
    uint32_t pid = 0;
    bool visible = true;
    std::u16string class_name;
    platform::Rect client;
    bool client_rect_fails = false;
};
void set_windows(std::vector<SimWindow> windows);
uint64_t window_enumerations();

struct SoundPlay {
    const void* data;
    uint32_t flags;
};
std::vector<SoundPlay> sound_plays();

// --- clock ------------------------------------------------------------------

void set_now(TimePoint t);
void advance(Duration d);
TimePoint now();

// --- files ------------------------------------------------------------------

// The local path the stand-in uses for a module path.
std::string local_path(const std::string& path);

// Faults the file calls show to the module.
struct FileFaults {
    bool writes_fail = false;       // write_file and open_log_file fail
    bool replace_fails = false;     // replace_file is refused
    bool folders_fail = false;      // create_folders fails
    int64_t write_cut_after = -1;   // >= 0: write_file writes this many bytes, then fails
    bool log_appends_fail = false;  // append_to_file fails
    // Local paths that another program holds open without sharing: they
    // cannot be read, written, removed, nor replaced or moved away.
    std::set<std::string> locked;
    // Local paths that another program holds open sharing reading and
    // writing but not deletion: they can be read and written, but not
    // replaced, moved away or removed.
    std::set<std::string> held;
    // >= 0: the process dies at this step (counted from 0 since the faults
    // were set): that change to the disk and every later one never happen.
    // Steps: making folders; opening a file for writing (it is truncated);
    // each written piece; a flush; a replace; a removal.
    int64_t die_at_step = -1;
    size_t write_piece = 0;     // > 0: writes go to the disk in pieces this long
    size_t read_piece = 65536;  // bytes per piece of read_file_pieces
    // Non-empty: reading a file whose path ends so throws std::bad_alloc, as
    // the read's buffer does in a process short of memory.
    std::string read_throws_for;
};
// Also starts the step count again.
void set_file_faults(const FileFaults& faults);
// Locks or frees one local path, leaving the other faults as they are.
void set_file_locked(const std::string& path, bool locked);
// Holds (see FileFaults::held) or frees one local path.
void set_file_held(const std::string& path, bool held);
// Steps (see die_at_step) taken, or tried, since the faults were set.
uint64_t file_steps();
// Whether the process has died at die_at_step.
bool file_process_dead();

// A file's last-write time (as platform::last_write_time tells it): set to
// a value, or moved back by d, as a file written that much earlier would be.
// False when the file is not there.
bool set_file_time(const std::string& path, int64_t time);
bool age_file(const std::string& path, Duration d);

// How often each local path was read by the module.
uint64_t file_reads(const std::string& path);

// The module's file calls that change the disk, in the order it made them,
// refused ones too (the log file's are left out): "folders PATH"; for a
// write "write PATH" (opening and writing), "flush PATH" (flushed writes
// only) and "close PATH" (once it was open); "replace FROM TO"; "remove
// PATH". Paths are local paths.
std::vector<std::string> disk_calls();
void clear_disk_calls();

}  // namespace wk::sim
