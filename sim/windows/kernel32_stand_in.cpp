#include "sim/windows/kernel32_stand_in.h"

#include <cstring>
#include <map>
#include <mutex>

namespace wk::sim::win {

// Walks the module's import descriptors to the one for dll, finds function by name and overwrites
// its address slot. Only this module's table changes, so other modules keep calling the real
// function. False means the import was not found or its page could not be made writable.
bool replace_import(HMODULE module, const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        // Once loaded, the FirstThunk array holds addresses, so the names are read from
        // OriginalFirstThunk where there is one. Both arrays run in step: the name at index 2
        // belongs to the slot at index 2.
        const DWORD names_at = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names_at);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name, and its value must not be followed as an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD was = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // Puts the page's earlier protection back; the call needs somewhere to store the old
            // value, so was serves for both.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return true;
        }
    }
    return false;
}

namespace {

struct Record {
    std::mutex lock;
    std::wstring folder;  // with its last backslash
    std::vector<std::string> calls;
    std::map<HANDLE, std::string> open;  // files opened for writing in the folder
};

Record& record() {
    static Record* r = new Record;  // never destroyed: the module may write while the process ends
    return *r;
}

// The name relative to the folder, or empty when the path lies elsewhere.
std::string name_in_folder(const wchar_t* path) {
    if (path == nullptr) return std::string();
    const std::wstring& folder = record().folder;
    std::wstring p(path);
    // Compares spelling without regard to case: with folder "C:\g\", "c:\G\a.sav" gives "a.sav".
    // The folder's own path gives an empty name, as does a relative path.
    if (p.size() <= folder.size() || _wcsnicmp(p.c_str(), folder.c_str(), folder.size()) != 0) return std::string();
    std::wstring rest = p.substr(folder.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, rest.c_str(), int(rest.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, rest.c_str(), int(rest.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Takes the lock itself, and std::mutex is not recursive, so a caller must not already hold it.
void add(std::string call) {
    std::lock_guard<std::mutex> hold(record().lock);
    record().calls.push_back(std::move(call));
}

std::string open_name(HANDLE h) {
    std::lock_guard<std::mutex> hold(record().lock);
    auto it = record().open.find(h);
    return it == record().open.end() ? std::string() : it->second;
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE templ) {
    // Opens without GENERIC_WRITE get an empty name and leave no trace, neither in the calls nor
    // in the open handles.
    const std::string name = (access & GENERIC_WRITE) != 0 ? name_in_folder(path) : std::string();
    // Noted before the real call, so an attempt that fails is listed too.
    if (!name.empty()) add("write " + name);
    HANDLE h = CreateFileW(path, access, share, security, disposition, flags, templ);
    if (!name.empty() && h != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> hold(record().lock);
        record().open[h] = name;
    }
    return h;
}

BOOL WINAPI flush(HANDLE h) {
    const std::string name = open_name(h);
    if (!name.empty()) add("flush " + name);
    return FlushFileBuffers(h);
}

BOOL WINAPI close(HANDLE h) {
    const std::string name = open_name(h);
    if (!name.empty()) {
        add("close " + name);
        std::lock_guard<std::mutex> hold(record().lock);
        // Forgotten before the real close, because Windows may hand the same handle value to
        // another file straight afterwards.
        record().open.erase(h);
    }
    return CloseHandle(h);
}

BOOL WINAPI move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const std::string a = name_in_folder(from), b = name_in_folder(to);
    // One end inside the folder is enough; the other is then left blank. Moving "a.tmp" over
    // "a.sav" there gives "replace a.tmp a.sav".
    if (!a.empty() || !b.empty()) add("replace " + a + " " + b);
    return MoveFileExW(from, to, flags);
}

BOOL WINAPI remove(LPCWSTR path) {
    const std::string name = name_in_folder(path);
    if (!name.empty()) add("remove " + name);
    return DeleteFileW(path);
}

}  // namespace

bool stand_in_for_disk_calls(HMODULE module, const std::wstring& folder) {
    {
        std::lock_guard<std::mutex> hold(record().lock);
        // The closing backslash keeps "C:\game" from also matching "C:\game2\x". The folder is set
        // before any import is redirected, so the first recorded call already has it.
        record().folder = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
    }
    struct {
        const char* name;
        void* replacement;
    } imports[] = {
        {"CreateFileW", reinterpret_cast<void*>(&create_file)}, {"FlushFileBuffers", reinterpret_cast<void*>(&flush)},
        {"CloseHandle", reinterpret_cast<void*>(&close)},       {"MoveFileExW", reinterpret_cast<void*>(&move)},
        {"DeleteFileW", reinterpret_cast<void*>(&remove)},
    };
    bool all = true;
    // The replacement stands before "&& all", so one import the module lacks does not keep the
    // others from being redirected.
    for (const auto& i : imports) all = replace_import(module, "kernel32.dll", i.name, i.replacement) && all;
    return all;
}

std::vector<std::string> recorded_disk_calls() {
    std::lock_guard<std::mutex> hold(record().lock);
    // Returns a copy made under the lock, which later calls cannot change.
    return record().calls;
}

void clear_recorded_disk_calls() {
    std::lock_guard<std::mutex> hold(record().lock);
    record().calls.clear();
}

}  // namespace wk::sim::win
