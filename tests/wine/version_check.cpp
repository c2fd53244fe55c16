// Prints a DLL's version resource as Windows reads it (the Properties page of
// Explorer uses the same calls): the fixed file and product versions, then
// the US English strings, one "name=value" line each.
//   wardkeep-version-check.exe <dll>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The length -1 makes Windows count the terminator, so "abc" gives n = 4 and the resize drops the
// last byte. On failure the string starts with one byte, so the same resize leaves it empty.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Each DWORD packs two 16-bit parts, the high one first: ms = 0x00010002 and ls = 0x00030004 print
// as 1.2.3.4.
void print_version(const char* name, DWORD ms, DWORD ls) {
    std::printf("%s=%lu.%lu.%lu.%lu\n", name, (unsigned long)HIWORD(ms), (unsigned long)LOWORD(ms),
                (unsigned long)HIWORD(ls), (unsigned long)LOWORD(ls));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wardkeep-version-check.exe <dll>\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) {
        std::printf("no version resource (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    // VerQueryValueW returns pointers into this buffer, so it must stay alive and unmoved while
    // fixed and value are in use.
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, info.data())) {
        std::printf("GetFileVersionInfoW failed (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block is accepted only if it is long enough for the structure and carries the
    // expected signature. This comes before its fields are read.
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed ||
        fixed->dwSignature != 0xFEEF04BD) {
        std::printf("no fixed version block\n");
        return 1;
    }
    print_version("file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_version("product version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("file type=%lu\n", (unsigned long)fixed->dwFileType);
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"InternalName", L"OriginalFilename",
                                L"ProductName", L"ProductVersion"}) {
        // Language and code page are fixed in this path, so strings stored under another pair are
        // not found.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        // A missing string just gets no line, and the exit code stays 0.
        if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
            std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}
