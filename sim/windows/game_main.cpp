// wardkeep-game.exe: the simulated game process on Windows. It lays out a
// game folder, builds the game image, makes the stand-in host the loaded
// ViceHook.dll, loads Wardkeep.dll the way the real host would, runs frames
// and reports what the module asked of the host.
//
//   wardkeep-game.exe --game <folder> [--dll <Wardkeep.dll to copy in>]
//                     [--second <folder>] [--frames N] [--unload] [--no-game]
//                     [--report <file>]
//
// --second loads another copy of the DLL from that folder into the same
// process; --unload frees the copies (second first) after the frames;
// --no-game leaves the game image out, so getGameBase answers null.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "sim/game_image.h"
#include "sim/host.h"

namespace {

struct Options {
    std::wstring game;
    std::wstring dll;
    std::wstring second;
    int frames = 3;
    bool unload = false;
    bool no_game = false;
    std::wstring report;
};

std::string utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring full_path(const std::wstring& path) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(buf)), buf, nullptr);
    if (n == 0 || n >= std::size(buf)) return path;
    std::wstring out(buf, n);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == L"--game" && has_value) {
            o.game = full_path(argv[++i]);
        } else if (a == L"--dll" && has_value) {
            o.dll = full_path(argv[++i]);
        } else if (a == L"--second" && has_value) {
            o.second = full_path(argv[++i]);
        } else if (a == L"--frames" && has_value) {
            o.frames = _wtoi(argv[++i]);
        } else if (a == L"--report" && has_value) {
            o.report = argv[++i];
        } else if (a == L"--unload") {
            o.unload = true;
        } else if (a == L"--no-game") {
            o.no_game = true;
        } else {
            return false;
        }
    }
    return !o.game.empty() && o.frames >= 0;
}

// Creates a folder with its parents.
bool make_folder(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Puts Wardkeep.dll into a folder (a copy of --dll when given) and returns its path.
std::wstring lay_out(const std::wstring& folder, const Options& o, std::vector<std::string>& report) {
    std::wstring dll = folder + L"\\Wardkeep.dll";
    if (!make_folder(folder)) report.push_back("error: cannot make " + utf8(folder));
    if (!o.dll.empty() && !CopyFileW(o.dll.c_str(), dll.c_str(), FALSE))
        report.push_back("error: cannot copy the DLL to " + utf8(folder) + " (" + std::to_string(GetLastError()) + ")");
    return dll;
}

// The host's registration calls since the last report, one line each.
void report_calls(const wk::sim::SimHost& host, size_t& seen, std::vector<std::string>& report) {
    const std::vector<std::string>& calls = host.host_calls();
    for (; seen < calls.size(); ++seen) report.push_back("host call: " + calls[seen]);
}

const char* copy_name(void* module, HMODULE first, HMODULE second) {
    if (module == nullptr) return "none";
    if (module == first) return "first";
    if (module == second) return "second";
    return "other";
}

HMODULE load(const std::wstring& dll, std::vector<std::string>& report) {
    HMODULE m = LoadLibraryW(dll.c_str());
    report.push_back("load: " + utf8(dll) +
                     (m != nullptr ? std::string(": ok") : ": failed (" + std::to_string(GetLastError()) + ")"));
    return m;
}

void unload(HMODULE m, const std::wstring& dll, std::vector<std::string>& report) {
    bool ok = FreeLibrary(m) != FALSE;
    report.push_back("unload: " + utf8(dll) + (ok ? ": ok" : ": failed"));
}

bool write_report(const Options& o, const std::vector<std::string>& report) {
    std::string text;
    for (const std::string& line : report) text += line + "\n";
    FILE* f = o.report.empty() ? stdout : _wfopen(o.report.c_str(), L"wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != stdout) ok = std::fclose(f) == 0 && ok;
    std::fflush(stdout);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(
            "usage: wardkeep-game.exe --game <folder> [--dll <file>] [--second <folder>] [--frames N] [--unload] "
            "[--no-game] [--report <file>]\n",
            stderr);
        return 2;
    }
    std::vector<std::string> report;
    report.push_back("game folder: " + utf8(o.game));
    std::wstring first_dll = lay_out(o.game, o, report);
    std::wstring second_dll = o.second.empty() ? std::wstring() : lay_out(o.second, o, report);

    std::unique_ptr<wk::sim::GameImage> image;
    if (!o.no_game) image = std::make_unique<wk::sim::GameImage>();
    report.push_back(image ? "game image: present" : "game image: none");

    wk::sim::HostOptions host_options;
    host_options.game_base = image ? image->base() : 0;
    // Never deleted: a copy still loaded at exit unregisters through it while
    // the process ends.
    wk::sim::SimHost* host = new wk::sim::SimHost(host_options);
    host->install();
    size_t seen = 0;

    HMODULE first = load(first_dll, report);
    report_calls(*host, seen, report);
    HMODULE second = nullptr;
    if (!o.second.empty()) {
        second = load(second_dll, report);
        report_calls(*host, seen, report);
    }
    report.push_back(std::string("script registered by: ") + copy_name(host->registered_module(), first, second));

    for (int i = 0; i < o.frames; ++i) host->run_frame();
    report.push_back("frames: " + std::to_string(host->frames()));
    for (const std::string& line : host->log_lines()) report.push_back("host log: " + line);
    report_calls(*host, seen, report);

    if (o.unload) {
        if (second != nullptr) {
            unload(second, second_dll, report);
            report_calls(*host, seen, report);
        }
        if (first != nullptr) {
            unload(first, first_dll, report);
            report_calls(*host, seen, report);
        }
    }
    report.push_back(std::string("script after: ") + (host->registered_script() != nullptr ? "registered" : "none"));
    report.push_back(std::string("keyboard after: ") +
                     (host->registered_keyboard() != nullptr ? "registered" : "none"));

    bool loaded = first != nullptr && (o.second.empty() || second != nullptr);
    bool written = write_report(o, report);
    return loaded && written ? 0 : 1;
}
