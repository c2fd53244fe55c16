// The scenario way of running wardkeep-game.exe (see game_options.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/windows/game_options.h"
#include "sim/windows/game_process.h"
#include "sim/windows/game_windows.h"
#include "sim/windows/scenario_windows.h"
#include "sim/windows/script_stack.h"

namespace wk::sim::win {

namespace {

// A folder under %TEMP% that no earlier run used. The process id alone is
// not enough: Wine hands out the same one run after run.
std::optional<std::wstring> fresh_game_folder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base = n > 0 && n <= MAX_PATH ? std::wstring(temp, n) : exe_folder() + L"\\";
    const std::wstring stem = base + L"wardkeep-scenario-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned run = 1; run <= 100000; ++run) {
        const std::wstring folder = stem + std::to_wstring(run);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return full_path(folder);
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::nullopt;
}

// The shipped data folder of the source tree this runner was built from, as
// Wine shows a Linux path (drive Z: is the root of the file system).
std::wstring source_tree_assets() {
    std::wstring path;
    for (const char* c = WK_SOURCE_ASSETS; *c != 0; ++c) path.push_back(*c == '/' ? L'\\' : wchar_t(*c));
    if (!path.empty() && path[0] == L'\\') path = L"Z:" + path;
    return path;
}

// One line per drawing call of the frame: kind, geometry, then colour or
// opacity, then the texture's file or the text (to the end of the line).
bool write_draws(const std::wstring& path, const std::vector<DrawCall>& draws, const std::vector<std::string>& paths) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return false;
    for (const DrawCall& d : draws) {
        switch (d.kind) {
            case DrawCall::Kind::Image: {
                // A texture number outside the list is written as "?", so a bad index shows in the
                // output instead of reading past the vector.
                bool known = d.texture >= 0 && size_t(d.texture) < paths.size();
                // %.7g keeps seven significant digits and drops trailing zeros: 0.5 stays "0.5", a
                // third becomes "0.3333333".
                std::fprintf(f, "image %.7g %.7g %.7g %.7g %.7g %s\n", d.x, d.y, d.w, d.h, d.opacity,
                             known ? paths[size_t(d.texture)].c_str() : "?");
                break;
            }
            case DrawCall::Kind::Rect:
                // Colours are padded to eight hex digits, so 0xff is written as 0x000000ff.
                std::fprintf(f, "rect %.7g %.7g %.7g %.7g 0x%08x\n", d.x, d.y, d.w, d.h, unsigned(d.colour));
                break;
            case DrawCall::Kind::Text:
                std::fprintf(f, "text %.7g %.7g %.7g 0x%08x %s\n", d.x, d.y, d.size, unsigned(d.colour),
                             d.text.c_str());
                break;
        }
    }
    // Closing writes out what is still buffered, so a failure there also makes the result false.
    return std::fclose(f) == 0;
}

}  // namespace

int run_scenario_file(const GameOptions& o) {
    // "\n" stays one byte: the test scripts read these lines.
    _setmode(_fileno(stdout), _O_BINARY);
    std::optional<ClientSize> window, overlay;
    if (!o.window.empty() && !(window = parse_client_size(o.window))) {
        std::fputs("--window wants a client size such as 1280x1024\n", stderr);
        return 2;
    }
    if (!o.overlay.empty() && !(overlay = parse_client_size(o.overlay))) {
        std::fputs("--overlay wants a client size such as 1920x1080\n", stderr);
        return 2;
    }

    WindowsTargetOptions t;
    t.dll = o.dll.empty() ? exe_folder() + L"\\Wardkeep.dll" : o.dll;
    if (!o.no_assets) {
        t.assets = o.assets.empty() ? source_tree_assets() : o.assets;
        const DWORD attributes = GetFileAttributesW(t.assets.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::fprintf(stderr, "no shipped data folder at %s: give --assets <folder>, or --no-assets\n",
                         utf8(t.assets).c_str());
            return 2;
        }
    }
    if (!o.game.empty()) {
        t.game_folder = o.game;
    } else if (std::optional<std::wstring> fresh = fresh_game_folder()) {
        t.game_folder = *fresh;
    } else {
        std::fputs("cannot make a fresh game folder under %TEMP%: give --game <folder>\n", stderr);
        return 2;
    }
    std::printf("# game folder: %s\n# process id: %lu\n# shipped data folder: %s\n", utf8(t.game_folder).c_str(),
                GetCurrentProcessId(), t.assets.empty() ? "none" : utf8(t.assets).c_str());
    for (const std::string& line : open_game_windows(window, overlay)) std::printf("# %s\n", line.c_str());
    std::fflush(stdout);

    std::unique_ptr<ScenarioTarget> target = make_windows_target(t);
    std::string file = utf8(o.scenario), shots = utf8(o.shots);
    std::vector<char*> args{const_cast<char*>("wardkeep-game.exe"), file.data()};
    if (!shots.empty()) {
        args.push_back(const_cast<char*>("--shots"));
        args.push_back(shots.data());
    }
    int status = scenario_main(int(args.size()), args.data(), *target);
    const ScriptStack stack = last_script_stack();
    std::fprintf(stderr, "script stack: %zu bytes, %zu used at most\n", stack.size, stack.deepest);
    if (!o.draws.empty() && !write_draws(o.draws, target->draws(), target->texture_paths())) {
        std::fprintf(stderr, "cannot write %s\n", utf8(o.draws).c_str());
        status = 1;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace wk::sim::win
