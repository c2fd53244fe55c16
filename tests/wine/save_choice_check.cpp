// The start-up choice between a save file and its temporary (the rows of
// tests/unit/save_choice_rows.h) against the real Windows seam, under Wine:
// another program's hold and lock are real open handles, times are set with
// SetFileTime. usage: wardkeep-save-choice-check.exe <empty work folder>
// Prints one line per failure and closes with "N rows, M failures".
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "src/lib/module_folder.h"
#include "tests/unit/save_choice_rows.h"

namespace {

// Runs the shared rows on real Windows files: wmain sets the module folder, then hands run_rows a
// WindowsHands and a callback that prints and counts failures. The rows act through WindowsHands,
// which plays the other program by keeping handles open between calls. Names arrive as UTF-8 and
// are widened here for the W functions.
std::wstring wide(const std::string& s) {
    // The first call only measures. With an explicit length no terminator is counted, and an empty
    // string gives 0 and so an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

struct WindowsHands : wk::choice::Hands {
    // At most one handle for each name, kept open until by_other closes it.
    std::map<std::string, HANDLE> open;
    std::string path(const std::string& name) override { return wk::data_folder() + "\\" + name; }
    // Closes the name's old handle first, so a hold can turn into a lock and switching off twice
    // does nothing. If the file can't be opened, nothing is recorded.
    void by_other(const std::string& name, bool on, DWORD access, DWORD share) {
        auto it = open.find(name);
        if (it != open.end()) {
            CloseHandle(it->second);
            open.erase(it);
        }
        if (!on) return;
        HANDLE h = CreateFileW(wide(path(name)).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) open[name] = h;
    }
    void hold(const std::string& name, bool on) override {
        // Without FILE_SHARE_DELETE others may read and write the file, but not delete, rename or
        // replace it.
        by_other(name, on, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
    // Sharing nothing makes every other open for reading or writing fail.
    void lock(const std::string& name, bool on) override { by_other(name, on, GENERIC_READ | GENERIC_WRITE, 0); }
    void set_time(const std::string& name, int64_t time) override {
        HANDLE h = CreateFileW(wide(path(name)).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        FILETIME t;
        // Splits the 64-bit count into halves: 0x100000002 gives low 2 and high 1.
        t.dwLowDateTime = DWORD(uint64_t(time));
        t.dwHighDateTime = DWORD(uint64_t(time) >> 32);
        // The null arguments leave the creation and access times alone; only the last write time
        // changes.
        SetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wardkeep-save-choice-check.exe <empty work folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    int n = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), int(folder.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), int(folder.size()), utf8.data(), n, nullptr, nullptr);
    wk::set_module_folder(utf8);
    WindowsHands hands;
    int failures = 0;
    wk::choice::run_rows(hands, [&](const std::string& row, const std::string& what) {
        std::printf("not ok - %s: %s\n", row.c_str(), what.c_str());
        ++failures;
    });
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
