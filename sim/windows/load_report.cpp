// The load report of wardkeep-game.exe (see game_options.h): which copies
// loaded, what they registered with the host, and what unloading undid.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/game_image.h"
#include "sim/host.h"
#include "sim/windows/game_options.h"
#include "sim/windows/game_process.h"
#include "sim/windows/script_stack.h"

namespace wk::sim::win {

namespace {

// Puts Wardkeep.dll into a folder (a copy of --dll when given) and returns its path.
std::wstring lay_out(const std::wstring& folder, const GameOptions& o, std::vector<std::string>& report) {
    // The path is returned even when the folder or the copy failed: those errors only become
    // report lines, and the load that follows shows whether a usable DLL is there. Without --dll
    // the folder must already hold Wardkeep.dll.
    std::wstring dll = folder + L"\\Wardkeep.dll";
    if (!make_folder(folder)) report.push_back("error: cannot make " + utf8(folder));
    // FALSE lets the copy replace a DLL left in the folder by an earlier run.
    if (!o.dll.empty() && !CopyFileW(o.dll.c_str(), dll.c_str(), FALSE))
        report.push_back("error: cannot copy the DLL to " + utf8(folder) + " (" + std::to_string(GetLastError()) + ")");
    return dll;
}

// The host's registration calls since the last report, one line each.
void report_calls(const SimHost& host, size_t& seen, std::vector<std::string>& report) {
    // The caller keeps `seen` between reports. With 3 calls reported and 5 recorded by now, this
    // adds the entries at 3 and 4 and leaves `seen` at 5.
    const std::vector<std::string>& calls = host.host_calls();
    for (; seen < calls.size(); ++seen) report.push_back("host call: " + calls[seen]);
}

// Null is tested first because a copy that failed to load, or was not asked for, is null as well
// and would otherwise match a host without a registered module.
const char* copy_name(void* module, HMODULE first, HMODULE second) {
    if (module == nullptr) return "none";
    if (module == first) return "first";
    if (module == second) return "second";
    return "other";
}

// A failed load gives null and a report line rather than an exception, so the run goes on and the
// rest of the report is still written.
HMODULE load(const std::wstring& dll, std::vector<std::string>& report) {
    HMODULE m = LoadLibraryW(dll.c_str());
    report.push_back("load: " + utf8(dll) +
                     (m != nullptr ? std::string(": ok") : ": failed (" + std::to_string(GetLastError()) + ")"));
    return m;
}

// FreeLibrary gives back the one reference that load took; the DLL is unmapped, and its detach
// code run, once no other reference is left.
void unload(HMODULE m, const std::wstring& dll, std::vector<std::string>& report) {
    bool ok = FreeLibrary(m) != FALSE;
    report.push_back("unload: " + utf8(dll) + (ok ? ": ok" : ": failed"));
}

// Tells the test bed's host where to record the calls that reach it while
// the process ends.
bool record_exit(const std::wstring& path) {
    using RecordExit = void (*)(const wchar_t*);
    // GetModuleHandleW finds only a library that is already loaded and takes no reference, so this
    // has to run after the host is installed.
    HMODULE host = GetModuleHandleW(L"ViceHook.dll");
    auto record = reinterpret_cast<RecordExit>(
        reinterpret_cast<void*>(host != nullptr ? GetProcAddress(host, "ViceHookSimRecordExit") : nullptr));
    if (record == nullptr) return false;
    record(path.c_str());
    return true;
}

// Game threads that start and end while the module is loaded: the loader
// tells every DLL of each.
DWORD WINAPI idle_thread(void*) { return 0; }

// The threads run one after another, never side by side: each is waited for before the next one
// starts.
void run_threads(int count, std::vector<std::string>& report) {
    int ended = 0;
    for (int i = 0; i < count; ++i) {
        HANDLE t = CreateThread(nullptr, 0, &idle_thread, nullptr, 0, nullptr);
        // A thread that cannot be created, or does not end within ten seconds, is not counted, so
        // the report line then reads for example "2 of 3".
        if (t == nullptr) continue;
        if (WaitForSingleObject(t, 10000) == WAIT_OBJECT_0) ++ended;
        CloseHandle(t);
    }
    report.push_back("threads: " + std::to_string(ended) + " of " + std::to_string(count) + " started and ended");
}

bool write_report(const GameOptions& o, const std::vector<std::string>& report) {
    std::string text;
    for (const std::string& line : report) text += line + "\n";
    // An empty report path means standard output, which is only flushed below and not closed, as
    // the process still owns it.
    FILE* f = o.report.empty() ? stdout : _wfopen(o.report.c_str(), L"wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands before `&& ok` so that the file is closed even after a short write; a failed
    // close also makes the result false.
    if (f != stdout) ok = std::fclose(f) == 0 && ok;
    std::fflush(stdout);
    return ok;
}

}  // namespace

// Lays out the copies, installs the host, loads first and then second, runs threads and frames,
// unloads if asked and reads the final state. After each step that can reach the host its new
// calls are reported, so every call line stands below the step that caused it. Returns 0 when all
// copies asked for loaded and the report was written, otherwise 1; other errors show only as
// report lines.
int run_load_report(const GameOptions& o) {
    std::vector<std::string> report;
    report.push_back("game folder: " + utf8(o.game));
    std::wstring first_dll = lay_out(o.game, o, report);
    std::wstring second_dll = o.second.empty() ? std::wstring() : lay_out(o.second, o, report);

    std::unique_ptr<GameImage> image;
    if (!o.no_game) image = std::make_unique<GameImage>();
    report.push_back(image ? "game image: present" : "game image: none");

    HostOptions host_options;
    // Without a game image the host is given base 0.
    host_options.game_base = image ? image->base() : 0;
    // Never deleted: the process may end with a copy still loaded.
    SimHost* host = new SimHost(host_options);
    host->install();
    size_t seen = 0;
    if (!o.exit_record.empty() && !record_exit(o.exit_record)) report.push_back("error: cannot record the exit");

    HMODULE first = load(first_dll, report);
    report_calls(*host, seen, report);
    HMODULE second = nullptr;
    // The second copy has the same file name but another full path, so the loader maps it as a
    // module of its own with its own handle, provided the two folders differ.
    if (!o.second.empty()) {
        second = load(second_dll, report);
        report_calls(*host, seen, report);
    }
    report.push_back(std::string("script registered by: ") + copy_name(host->registered_module(), first, second));
    if (o.threads > 0) {
        run_threads(o.threads, report);
        report_calls(*host, seen, report);
    }

    for (int i = 0; i < o.frames; ++i) host->run_frame();
    report.push_back("frames: " + std::to_string(host->frames()));
    // Read after the frames, since the depth used is known only once the script has run.
    const ScriptStack stack = last_script_stack();
    report.push_back("script stack: " + std::to_string(stack.size) + " bytes, " + std::to_string(stack.deepest) +
                     " used at most");
    for (const std::string& line : host->log_lines()) report.push_back("host log: " + line);
    report_calls(*host, seen, report);

    if (o.unload) {
        // The second copy goes first, the reverse of the load order, and the calls of each unload
        // are reported before the next one starts.
        if (second != nullptr) {
            unload(second, second_dll, report);
            report_calls(*host, seen, report);
        }
        if (first != nullptr) {
            unload(first, first_dll, report);
            report_calls(*host, seen, report);
        }
    }
    // With unloading asked for, these two lines show what the copies left registered; without it
    // they show the state while the copies are still loaded.
    report.push_back(std::string("script after: ") + (host->registered_script() != nullptr ? "registered" : "none"));
    report.push_back(std::string("keyboard after: ") +
                     (host->registered_keyboard() != nullptr ? "registered" : "none"));
    if (o.unload) {
        // Opening the log sharing nothing works only when no one else holds it.
        const std::wstring log = o.game + L"\\Wardkeep.log";
        // OPEN_EXISTING keeps this check from creating the log: a missing file reads as "cannot be
        // opened", not as "free".
        HANDLE f = CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        report.push_back(std::string("log after: ") + (f != INVALID_HANDLE_VALUE ? "free"
                                                       : GetLastError() == ERROR_SHARING_VIOLATION
                                                           ? "held open"
                                                           : "cannot be opened"));
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }

    // A missing second copy counts as a failure only when a second folder was given.
    bool loaded = first != nullptr && (o.second.empty() || second != nullptr);
    bool written = write_report(o, report);
    return loaded && written ? 0 : 1;
}

}  // namespace wk::sim::win
