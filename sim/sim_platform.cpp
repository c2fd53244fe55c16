// The native stand-in for the OS seam.
#include "sim/sim_platform.h"

#include "src/lib/recorder/platform_door.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace wk::sim {

namespace {

// Serves both lists below. The handle is an opaque key that raw_module_export compares, and an
// empty exports function makes each name look up as null.
struct Module {
    void* handle;
    std::function<void*(const char*)> exports;
};

// The start address is the key in State::regions, so a region covers the addresses from its key up
// to, but not including, key + size.
struct Region {
    uint64_t size;
    uint32_t state;
    uint32_t protect;
};

// One plain mutex guards these fields, and it is not recursive. disk_step, faults_now, is_pinned
// and record_disk_call take it themselves, so calling one of them with the lock held would
// deadlock.
struct State {
    std::mutex lock;
    std::map<std::u16string, Module> modules;
    std::map<std::u16string, Module> system_libraries;
    // Gains an entry for each load request, repeats and names that are not offered included.
    std::vector<std::u16string> system_asks;
    uint32_t foreground_pid = 0;
    std::map<void*, std::u16string> file_names;
    std::map<std::u16string, int> mutexes;  // name -> open handles
    std::map<void*, std::u16string> mutex_handles;
    // Handles are made-up numbers counting upwards, so a closed handle's number is not handed out
    // again and a stale one finds nothing.
    uintptr_t next_mutex = 0x1000;
    uint32_t pid = uint32_t(getpid());
    std::map<uint64_t, Region> regions;
    bool keys[256] = {};
    std::vector<SimWindow> windows;
    std::vector<SoundPlay> sounds;
    FileFaults faults;
    // Counts attempts by local path, including reads that then fail or throw.
    std::map<std::string, uint64_t> reads;
    uint64_t steps = 0;  // changes to the disk since the faults were set
    // Entries are added before the fault checks, so refused operations appear here too.
    std::vector<std::string> disk_calls;
    int open_log_files = 0;
};

// Never destroyed: the script thread may still be parked in the host when the
// process ends.
State& state() {
    static State* s = new State;
    return *s;
}

// One change to the disk: false when the process died before it.
bool disk_step() {
    std::lock_guard<std::mutex> hold(state().lock);
    // The count goes up even when the step is refused. With die_at_step 2, steps 0 and 1 go
    // through and the third call gets k = 2 and returns false, as does each later one. A negative
    // die_at_step turns this off.
    int64_t k = int64_t(state().steps++);
    return state().faults.die_at_step < 0 || k < state().faults.die_at_step;
}

void record_disk_call(std::string call) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().disk_calls.push_back(std::move(call));
}

// Returns a copy, so a long read or write works from one snapshot without holding the lock while
// it does its file calls.
FileFaults faults_now() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().faults;
}

// Locked or held: no replace, move or removal.
bool is_pinned(const std::string& local) {
    // Expects a path already passed through local_path, because the sets are searched by exact
    // string.
    std::lock_guard<std::mutex> hold(state().lock);
    return state().faults.locked.count(local) != 0 || state().faults.held.count(local) != 0;
}

// Simulated time in nanoseconds. It is atomic rather than under State::lock, so the clock can be
// read from code that holds the lock.
std::atomic<int64_t> g_now{0};
std::atomic<uint64_t> g_page_queries{0};
std::atomic<bool> g_page_queries_throw{false};
std::atomic<uint64_t> g_window_enumerations{0};
// In microseconds. utc_now_micros adds the simulated clock to it, so wall time moves only when
// that clock does.
const int64_t g_wall_base = 1797638400LL * 1000000;  // 2026-12-19T00:00:00Z

// Takes the permission field of a maps line: "r-xp" gives kPageExecuteRead and "rw-p" gives
// kPageReadWrite. Write access implies read in the result, and the fourth letter is ignored.
uint32_t protect_from_perms(const char* perms) {
    bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (!r && !w && !x) return kPageNoAccess;
    if (x) return w ? kPageExecuteReadWrite : kPageExecuteRead;
    return w ? kPageReadWrite : kPageReadOnly;
}

// Reads the live map afresh on each call. An address in no listed mapping is reported as free;
// nullopt means that the map itself could not be opened.
std::optional<platform::PageInfo> query_maps(uint64_t address) {
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (f == nullptr) return std::nullopt;
    char line[512];
    std::optional<platform::PageInfo> found = platform::PageInfo{kMemFree, kPageNoAccess};
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long long lo = 0, hi = 0;
        char perms[8] = {};
        // The width 7 leaves room for the terminating NUL in perms. A line that does not give all
        // three fields is skipped.
        if (std::sscanf(line, "%llx-%llx %7s", &lo, &hi, perms) != 3) continue;
        // The end address of a mapping is exclusive: for 1000-2000, address 0x1fff matches and
        // 0x2000 does not.
        if (address >= lo && address < hi) {
            uint32_t protect = protect_from_perms(perms);
            // PROT_NONE mappings are what a reservation looks like here.
            if (protect == kPageNoAccess)
                found = platform::PageInfo{kMemReserve, 0};
            else
                found = platform::PageInfo{kMemCommit, protect};
            break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

// Registering a name again replaces its entry. Lookups compare the name exactly, case included.
void register_module(const std::u16string& name, void* handle, std::function<void*(const char*)> exports) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().modules[name] = Module{handle, std::move(exports)};
}

void unregister_module(const std::u16string& name) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().modules.erase(name);
}

void set_module_file_name(void* module, const std::u16string& path) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().file_names[module] = path;
}

// A null handle withdraws the library, after which raw_load_system_library answers null for that
// name.
void set_system_library(const std::u16string& file_name, void* handle, std::function<void*(const char*)> exports) {
    std::lock_guard<std::mutex> hold(state().lock);
    if (handle == nullptr)
        state().system_libraries.erase(file_name);
    else
        state().system_libraries[file_name] = Module{handle, std::move(exports)};
}

std::vector<std::u16string> system_library_asks() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().system_asks;
}

void set_foreground_process(uint32_t pid) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().foreground_pid = pid;
}

// Changes only the id that raw_current_process_id reports. raw_read_own_memory still uses the real
// getpid(), since it has to reach this process.
void set_process_id(uint32_t pid) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().pid = pid;
}

// Lists a name once however many handles are open on it. Names whose handles are all closed stay
// in the map with count 0, hence the filter.
std::vector<std::u16string> open_mutexes() {
    std::lock_guard<std::mutex> hold(state().lock);
    std::vector<std::u16string> out;
    for (auto& [name, count] : state().mutexes)
        if (count > 0) out.push_back(name);
    return out;
}

int open_log_files() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().open_log_files;
}

// Declaring the same start address again replaces the region. Regions should not overlap:
// raw_query_page looks only at the one with the nearest start at or below the address.
void declare_region(uint64_t address, uint64_t size, uint32_t st, uint32_t protect) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().regions[address] = Region{size, st, protect};
}

void forget_region(uint64_t address) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().regions.erase(address);
}

// Includes the queries that were made to throw, as the counter goes up before the throw.
uint64_t page_queries() { return g_page_queries.load(); }

void set_page_queries_throw(bool on) { g_page_queries_throw.store(on); }

void set_async_key(int vk, bool down) {
    std::lock_guard<std::mutex> hold(state().lock);
    if (vk >= 0 && vk < 256) state().keys[vk] = down;
}

// A window handle is a position in this list, so after a new list is set an old handle refers to
// whatever now stands at that position.
void set_windows(std::vector<SimWindow> windows) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().windows = std::move(windows);
}

uint64_t window_enumerations() { return g_window_enumerations.load(); }

std::vector<SoundPlay> sound_plays() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().sounds;
}

void set_now(TimePoint t) { g_now.store(t.ns); }
// The duration is added as nanoseconds in one atomic operation, so concurrent advances are not
// lost.
void advance(Duration d) { g_now.fetch_add(d); }
TimePoint now() { return TimePoint{g_now.load()}; }

// Only the separators change: "data\a.txt" becomes "data/a.txt". Letter case and everything else
// stay as given, and the fault sets and read counts are keyed by this form.
std::string local_path(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// Restarts the step count, so die_at_step is counted from this call. The path sets are stored as
// given and later compared with local paths, so their entries must already use '/'.
void set_file_faults(const FileFaults& faults) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().faults = faults;
    state().steps = 0;
}

namespace {

// The member pointer picks which set to change. Unlike set_file_faults this leaves the step count
// alone, so a file can be locked or released in the middle of a run.
void put_path(std::set<std::string> FileFaults::*paths, const std::string& path, bool in) {
    std::lock_guard<std::mutex> hold(state().lock);
    std::set<std::string>& set = state().faults.*paths;
    if (in)
        set.insert(local_path(path));
    else
        set.erase(local_path(path));
}

}  // namespace

// A locked file refuses whole-file reads and writes as well as replacement and removal.
void set_file_locked(const std::string& path, bool locked) { put_path(&FileFaults::locked, path, locked); }

// A held file can still be read and written in place; it only refuses to be replaced, moved or
// removed.
void set_file_held(const std::string& path, bool held) { put_path(&FileFaults::held, path, held); }

uint64_t file_steps() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().steps;
}

// True once a step has actually been refused. With die_at_step 2, two completed steps leave the
// count at 2 and the process alive; the third attempt makes it 3.
bool file_process_dead() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().faults.die_at_step >= 0 && int64_t(state().steps) > state().faults.die_at_step;
}

namespace {

// The file times of the seam: 100 ns units since 1601, from the real file's
// modification time.
constexpr int64_t kUnixEpochIn1601Units = 116444736000000000;

// Gives nullopt for a missing path and for anything but a regular file, folders included.
// Nanoseconds below a whole 100 are dropped.
std::optional<int64_t> file_time_of(const std::string& local) {
    struct stat st;
    if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return kUnixEpochIn1601Units + int64_t(st.st_mtim.tv_sec) * 10000000 + int64_t(st.st_mtim.tv_nsec) / 100;
}

}  // namespace

bool set_file_time(const std::string& path, int64_t time) {
    std::string local = local_path(path);
    if (!file_time_of(local)) return false;
    int64_t since_1970 = time - kUnixEpochIn1601Units;
    // Rounds down rather than towards zero, because tv_nsec must not be negative. For since_1970 =
    // -1 this gives seconds = -1, and the remainder of 9999999 units becomes 999999900 ns.
    int64_t seconds = since_1970 >= 0 ? since_1970 / 10000000 : -((-since_1970 + 9999999) / 10000000);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long((since_1970 - seconds * 10000000) * 100);
    return ::utimensat(AT_FDCWD, local.c_str(), times, 0) == 0;
}

bool age_file(const std::string& path, Duration d) {
    std::optional<int64_t> now = file_time_of(local_path(path));
    // The duration is in nanoseconds and file times are in 100 ns units, so one second takes off
    // 10000000 units. A missing file gives false.
    return now && set_file_time(path, *now - d / 100);
}

uint64_t file_reads(const std::string& path) {
    std::lock_guard<std::mutex> hold(state().lock);
    // Uses find rather than the index operator, so asking about a file that was not read adds no
    // entry.
    auto it = state().reads.find(local_path(path));
    return it == state().reads.end() ? 0 : it->second;
}

std::vector<std::string> disk_calls() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().disk_calls;
}

void clear_disk_calls() {
    std::lock_guard<std::mutex> hold(state().lock);
    state().disk_calls.clear();
}

}  // namespace wk::sim

// ---------------------------------------------------------------------------
// Memory read overrides (see sim_platform.h for why they exist).

namespace wk::sim {

namespace {

// Has its own mutex, separate from State::lock. The key is the exact start address of a read, and
// an empty byte list stands for a read that fails.
struct ReadOverrides {
    std::mutex lock;
    std::map<uint64_t, std::vector<uint8_t>> reads;
};

ReadOverrides& read_overrides() {
    static ReadOverrides* o = new ReadOverrides;
    return *o;
}

// The overridden answer of a read, or empty when the memory itself answers.
std::optional<size_t> overridden_read(uint64_t address, void* out, size_t len) {
    std::lock_guard<std::mutex> hold(read_overrides().lock);
    // Only a read starting exactly at the overridden address matches; one starting a byte later
    // goes to real memory.
    auto it = read_overrides().reads.find(address);
    if (it == read_overrides().reads.end()) return std::nullopt;
    // Too few stored bytes fail the read instead of falling back to memory. With 4 bytes stored, a
    // read of 2 gets the first two and a read of 8 returns 0.
    if (it->second.empty() || it->second.size() < len) return size_t(0);
    std::memcpy(out, it->second.data(), len);
    return len;
}

}  // namespace

void override_memory_read(uint64_t address, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(read_overrides().lock);
    read_overrides().reads[address] = std::move(bytes);
}

void clear_memory_overrides() {
    std::lock_guard<std::mutex> hold(read_overrides().lock);
    read_overrides().reads.clear();
}

}  // namespace wk::sim

// ---------------------------------------------------------------------------
// The seam itself.

namespace wk::platform {

using namespace wk::sim;

void* loaded_module(const char16_t* name) {
    std::lock_guard<std::mutex> hold(state().lock);
    auto it = state().modules.find(name);
    return it == state().modules.end() ? nullptr : it->second.handle;
}

// Copies the export function out under the lock and calls it after release, so the function may
// itself use the seam without deadlocking. An unknown handle gives null.
void* raw_module_export(void* module, const char* name) {
    std::function<void*(const char*)> exports;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        for (auto& [n, m] : state().modules)
            if (m.handle == module) exports = m.exports;
        for (auto& [n, m] : state().system_libraries)
            if (m.handle == module) exports = m.exports;
    }
    return exports ? exports(name) : nullptr;
}

void* raw_load_system_library(const char16_t* file_name) {
    std::lock_guard<std::mutex> hold(state().lock);
    // Recorded before the lookup, so asks for libraries that are not offered show up in
    // system_library_asks.
    state().system_asks.emplace_back(file_name);
    auto it = state().system_libraries.find(file_name);
    return it == state().system_libraries.end() ? nullptr : it->second.handle;
}

void disable_thread_library_calls(void*) {}

// No terminator is written, so the caller has to go by the returned length. An unknown module or a
// zero cap gives 0.
size_t module_file_name(void* module, char16_t* buf, size_t cap) {
    std::lock_guard<std::mutex> hold(state().lock);
    auto it = state().file_names.find(module);
    if (it == state().file_names.end() || cap == 0) return 0;
    // Like GetModuleFileNameW, a path that does not fit is cut at cap units.
    size_t n = std::min(it->second.size(), cap);
    std::memcpy(buf, it->second.data(), n * sizeof(char16_t));
    return n;
}

uint32_t raw_current_process_id() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().pid;
}

MutexResult create_named_mutex(const char16_t* name) {
    std::lock_guard<std::mutex> hold(state().lock);
    int& count = state().mutexes[name];
    // True only while another handle on the name is open. The first creator gets false, a second
    // gets true, and once all are closed the next creator gets false again.
    bool existed = count > 0;
    ++count;
    void* handle = reinterpret_cast<void*>(state().next_mutex++);
    state().mutex_handles[handle] = name;
    return MutexResult{handle, existed};
}

void close_handle(void* handle) {
    std::lock_guard<std::mutex> hold(state().lock);
    auto it = state().mutex_handles.find(handle);
    // Unknown and already closed handles are ignored, so a double close does not lower the count
    // twice.
    if (it == state().mutex_handles.end()) return;
    --state().mutexes[it->second];
    state().mutex_handles.erase(it);
}

size_t raw_read_own_memory(uint64_t address, void* out, size_t len) {
    if (len == 0) return 0;
    if (std::optional<size_t> n = overridden_read(address, out, len)) return *n;
    struct iovec local {
        out, len
    };
    struct iovec remote {
        reinterpret_cast<void*>(static_cast<uintptr_t>(address)), len
    };
    // Going through the kernel makes an unreadable address come back as an error or a short count,
    // where a direct copy would crash the process.
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    // ReadProcessMemory fails as a whole when any byte is unreadable.
    return n == ssize_t(len) ? len : 0;
}

std::optional<PageInfo> raw_query_page(uint64_t address) {
    g_page_queries.fetch_add(1);
    if (g_page_queries_throw.load()) throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> hold(state().lock);
        auto& regions = state().regions;
        // Finds the first region starting above the address, then steps back to the nearest one at
        // or below it. With a region at 0x1000 of size 0x1000, address 0x1fff is answered from it
        // and 0x2000 goes on to query_maps.
        auto it = regions.upper_bound(address);
        if (it != regions.begin()) {
            --it;
            // Comparing the offset with the size, rather than the address with start + size,
            // cannot overflow for a region at the top of the address space.
            if (address >= it->first && address - it->first < it->second.size)
                return PageInfo{it->second.state, it->second.protect};
        }
    }
    return query_maps(address);
}

int16_t raw_async_key_state(int vk) {
    std::lock_guard<std::mutex> hold(state().lock);
    if (vk < 0 || vk >= 256) return 0;
    // The high bit means "down", as in GetAsyncKeyState, so the result is negative for a held key.
    return state().keys[vk] ? int16_t(0x8000) : int16_t(0);
}

// Bit i of the result stands for codes[i], so {0x41, 0x42} with only the second held gives 2.
// Codes past the 32nd are ignored, and one lock covers the whole set so the keys are seen at the
// same moment.
uint32_t raw_keys_down(const uint8_t* codes, size_t n) {
    std::lock_guard<std::mutex> hold(state().lock);
    uint32_t down = 0;
    for (size_t i = 0; i < n && i < 32; ++i)
        if (state().keys[codes[i]]) down |= 1u << i;
    return down;
}

uint32_t raw_foreground_process_id() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().foreground_pid;
}

void raw_enum_windows(WindowCallback callback, void* context) {
    g_window_enumerations.fetch_add(1);
    // The callback runs on a copy with the lock released, because it may call the raw_window
    // functions, which take the lock themselves.
    std::vector<SimWindow> windows;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        windows = state().windows;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        // Window handles are 1-based indexes into the list.
        if (!callback(reinterpret_cast<WindowHandle>(i + 1), context)) break;
    }
}

namespace {
// Turns the 1-based handle back into an index: handle 1 is windows[0]. Null and handles past the
// end are refused, and the caller gets a copy it can use without the lock.
bool sim_window(WindowHandle w, SimWindow& out) {
    std::lock_guard<std::mutex> hold(state().lock);
    size_t i = reinterpret_cast<uintptr_t>(w);
    if (i == 0 || i > state().windows.size()) return false;
    out = state().windows[i - 1];
    return true;
}
}  // namespace

uint32_t raw_window_process_id(WindowHandle w) {
    SimWindow s;
    return sim_window(w, s) ? s.pid : 0;
}

bool raw_window_visible(WindowHandle w) {
    SimWindow s;
    return sim_window(w, s) && s.visible;
}

size_t raw_window_class_name(WindowHandle w, char16_t* buf, size_t cap) {
    SimWindow s;
    if (!sim_window(w, s) || cap == 0) return 0;
    // GetClassNameW leaves room for the terminating NUL.
    size_t n = std::min(s.class_name.size(), cap - 1);
    std::memcpy(buf, s.class_name.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

// On failure the caller's rectangle is left untouched.
bool raw_window_client_rect(WindowHandle w, Rect* out) {
    SimWindow s;
    if (!sim_window(w, s) || s.client_rect_fails) return false;
    *out = s.client;
    return true;
}

bool raw_play_sound_memory(const void* data, uint32_t flags) {
    std::lock_guard<std::mutex> hold(state().lock);
    // Keeps only the pointer and flags, not the sound data, so the pointer may be compared later
    // but read only while its owner keeps the data alive.
    state().sounds.push_back(SoundPlay{data, flags});
    return true;
}

TimePoint raw_monotonic_now() { return sim::now(); }

int64_t utc_now_micros() { return g_wall_base + sim::now().ns / 1000; }

// Declared ahead because raw_read_file is built on it.
FileRead raw_read_file_pieces(const std::string& path, PieceSink sink, void* context);

std::optional<std::string> raw_read_file(const std::string& path) {
    std::string out;
    FileRead r = raw_read_file_pieces(
        path, [](void* c, std::string_view piece) { static_cast<std::string*>(c)->append(piece); }, &out);
    // Pieces gathered before a failure are thrown away, and a missing file and a failed read look
    // the same here. An empty file gives an empty string, not nullopt.
    if (r != FileRead::done) return std::nullopt;
    return out;
}

FileRead raw_read_file_pieces(const std::string& path, PieceSink sink, void* context) {
    std::string local = local_path(path);
    bool out_of_memory = false;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        ++state().reads[local];
        const std::string& suffix = state().faults.read_throws_for;
        // Matches on the end of the path, so "a.txt" hits "data/a.txt" and also "data/ba.txt". An
        // empty suffix would match everything, so it counts as switched off.
        out_of_memory = !suffix.empty() && local.size() >= suffix.size() &&
                        local.compare(local.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    if (out_of_memory) throw std::bad_alloc();
    FileFaults faults = faults_now();
    if (faults.locked.count(local)) return FileRead::failed;
    int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    // A parent that does not exist or is not a folder also counts as missing; other errors, such
    // as denied access, count as failed.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::failed;
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so it has to be turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::failed;
    }
    // At least one byte, because a read of size 0 returns 0 and would be taken for the end of the
    // file.
    std::string buf(std::max<size_t>(faults.read_piece, 1), '\0');
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            ::close(fd);
            return FileRead::failed;
        }
        if (n == 0) break;
        // The sink may already have received pieces when a later read fails, so its owner must
        // discard them unless the result is done.
        sink(context, std::string_view(buf.data(), size_t(n)));
    }
    ::close(fd);
    return FileRead::done;
}

namespace {

// Opening, each piece and the flush cost one disk step each. Ten bytes with write_piece 4 and a
// flush take five: open, 4, 4, 2, flush. With die_at_step 3 the last piece is refused, which
// leaves 8 bytes on the disk and returns false.
bool write_whole(const std::string& path, PieceSource source, void* context, bool flush) {
    FileFaults faults = faults_now();
    std::string local = local_path(path);
    record_disk_call("write " + local);
    if (faults.writes_fail || faults.locked.count(local)) return false;
    // Comes before the open, which truncates: dying at this step leaves the old contents whole,
    // dying at a later one leaves a partial file.
    if (!disk_step()) return false;
    int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The source's pieces go to the disk in write_piece steps (when set),
    // cut after write_cut_after bytes of the whole stream.
    const uint64_t cap = faults.write_cut_after >= 0 ? uint64_t(faults.write_cut_after) : UINT64_MAX;
    uint64_t done = 0;
    bool alive = true, ok = true;
    std::string_view piece;
    while (alive && ok && source(context, &piece)) {
        while (!piece.empty()) {
            // Reached only with bytes still to write, so a stream of exactly cap bytes succeeds.
            // With cap 6 and write_piece 4, a longer stream writes 4, then 2, and fails here.
            if (done >= cap) {
                ok = false;
                break;
            }
            size_t want = faults.write_piece > 0 ? std::min(faults.write_piece, piece.size()) : piece.size();
            want = size_t(std::min<uint64_t>(want, cap - done));
            // The step is taken before the bytes are written, so a death loses the whole piece.
            // Clearing alive also ends the outer loop.
            if (!(alive = disk_step())) break;
            size_t wrote = 0;
            // Carries on after a short write, so one piece stays one step however many system
            // calls it takes.
            while (wrote < want) {
                ssize_t n = ::write(fd, piece.data() + wrote, want - wrote);
                if (n <= 0) break;
                wrote += size_t(n);
            }
            done += wrote;
            piece.remove_prefix(wrote);
            if (wrote < want) {
                ok = false;
                break;
            }
        }
    }
    // A flush here is an entry in the call list and a step that can be refused; no sync call is
    // made to the system.
    if (alive && ok && flush) {
        record_disk_call("flush " + local);
        alive = disk_step();
    }
    record_disk_call("close " + local);
    ::close(fd);
    return alive && ok;
}

// A source that hands over the whole text on its first call. It then resets the view, whose null
// data pointer tells the next call that the text is spent.
bool once(void* context, std::string_view* piece) {
    auto* text = static_cast<std::string_view*>(context);
    if (text->data() == nullptr) return false;
    *piece = *text;
    *text = std::string_view();
    return true;
}

bool write_whole(const std::string& path, std::string_view bytes, bool flush) {
    // Gives a null empty view a real pointer, so that once does not take it for already spent. The
    // file comes out empty.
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
    std::string a = local_path(from), b = local_path(to);
    record_disk_call("replace " + a + " " + b);
    // Either name being locked or held blocks the replacement. These refusals come before
    // disk_step and so use up no step.
    if (faults_now().replace_fails || is_pinned(a) || is_pinned(b)) return false;
    if (!disk_step()) return false;
    return ::rename(a.c_str(), b.c_str()) == 0;
}

bool raw_remove_file(const std::string& path) {
    std::string local = local_path(path);
    record_disk_call("remove " + local);
    // The order matters: a pinned file is refused before disk_step is reached, so the step count
    // does not move.
    if (is_pinned(local) || !disk_step()) return false;
    return ::unlink(local.c_str()) == 0;
}

// A plain query: it is neither counted in file_reads nor affected by the file faults. A folder
// gives false.
bool raw_is_file(const std::string& path) {
    struct stat st;
    return ::stat(local_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int64_t> raw_last_write_time(const std::string& path) { return file_time_of(local_path(path)); }

// The size is in bytes and the time in the same 100 ns units that set_file_time takes.
std::optional<FileStamp> raw_file_stamp(const std::string& path) {
    std::string local = local_path(path);
    struct stat st;
    std::optional<int64_t> time = file_time_of(local);
    if (!time || ::stat(local.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{uint64_t(st.st_size), *time};
}

bool raw_create_folders(const std::string& path) {
    std::string local = local_path(path);
    record_disk_call("folders " + local);
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (state().faults.folders_fail) return false;
    }
    if (local.empty()) return true;
    // The whole chain of folders counts as a single step, however deep it is.
    if (!disk_step()) return false;
    // Makes each parent in turn: "a/b/c" creates "a", "a/b" and "a/b/c". Starting at 1 keeps the
    // leading '/' of an absolute path from being cut to an empty name.
    for (size_t i = 1; i <= local.size(); ++i) {
        if (i == local.size() || local[i] == '/') {
            std::string part = local.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    // mkdir also reports EEXIST when a plain file has the name, so the final path is checked to be
    // a folder.
    return ::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Log files take no disk steps and are not listed in disk_calls, so logging does not shift the
// point where die_at_step strikes. An existing log is emptied on opening.
void* open_log_file(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (state().faults.writes_fail) return nullptr;
    }
    int fd = ::open(local_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        ++state().open_log_files;
    }
    // The descriptor plus one, so that descriptor 0 is not a null handle.
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

bool append_to_file(void* file, const char* data, size_t len) {
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (state().faults.log_appends_fail) return false;
    }
    // Takes off the one that open_log_file added to the descriptor.
    int fd = int(reinterpret_cast<intptr_t>(file) - 1);
    // A partial write counts as failure, though the bytes that got through stay in the file.
    return ::write(fd, data, len) == ssize_t(len);
}

// Expects a handle from open_log_file, passed once: the open count drops without a check.
void close_log_file(void* file) {
    {
        std::lock_guard<std::mutex> hold(state().lock);
        --state().open_log_files;
    }
    ::close(int(reinterpret_cast<intptr_t>(file) - 1));
}

void write_stderr(std::string_view text) {
    ssize_t r = ::write(2, text.data(), text.size());
    (void)r;
}



#include "src/platform/recorded_seam.h"

}  // namespace wk::platform
