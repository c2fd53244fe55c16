/*
 * Converts text between UTF-16 and UTF-8, resolves paths, and builds folders and files on disk for
 * a game folder. Failures come back as an empty string, the unchanged input or false, without
 * exceptions of its own. The tree copy relies on the folder maker at every level, and placing the
 * DLL first checks whether both names already lead to one file.
 */
#include "sim/windows/game_process.h"

#include <windows.h>

#include <iterator>

namespace wk::sim::win {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    // The first call only measures; n stays 0 on failure, which leaves the result empty.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

std::wstring full_path(const std::wstring& path) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(buf)), buf, nullptr);
    // When the buffer is too small the call returns the size it needs, so n can exceed the buffer
    // and must not be used as a length.
    if (n == 0 || n >= std::size(buf)) return path;
    // The trim below stops at three characters, so "C:\" keeps the backslash that makes it a root.
    std::wstring out(buf, n);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

std::wstring exe_folder() {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    std::wstring path(buf, n < std::size(buf) ? n : 0);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool make_folder(const std::wstring& path) {
    // Starts past the drive root. For "C:\a\b" it creates "C:\a" at i = 4 and the whole path at i
    // = 6. Failures are ignored because a parent usually exists already; the attributes read
    // afterwards decide the result.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool copy_tree(const std::wstring& from, const std::wstring& to) {
    if (!make_folder(to)) return false;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    // One failed entry does not stop the rest: each copy stands before "&& ok", so it runs even
    // once ok is false.
    bool ok = true;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = copy_tree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) != FALSE && ok;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return ok;
}

namespace {

// True when the two paths name one file (two links of it, say).
bool same_file(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Access 0 asks for no reading or writing, just enough to query the file's identity, and
        // full sharing lets others keep it open.
        HANDLE h = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        BOOL ok = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!ok) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

bool place_dll(const std::wstring& from, const std::wstring& to) {
    // A later load in the same folder finds its link in place (and in use:
    // a copy over it would write into the one file both names share).
    if (same_file(from, to)) return true;
    // CreateHardLinkW fails when the name is taken, so an older file has to go first.
    DeleteFileW(to.c_str());
    return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != FALSE ||
           CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

}  // namespace wk::sim::win
