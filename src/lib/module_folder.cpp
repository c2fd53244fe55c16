/*
 * Converts and splits paths as UTF-8 text, and keeps the module's folder in one string from which
 * data_folder is derived. The string has no lock and module_folder returns a reference to it, so
 * it must be set before other threads read it.
 */
#include "src/lib/module_folder.h"

#include "src/lib/text_fields.h"  // the UTF-8 check
#include "src/lib/utf16_text.h"   // append_utf8

namespace wk {

namespace {
std::string g_module_folder;

bool is_separator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
                ++i;
            } else {
                append_utf8(out, 0xFFFD);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string directory_part(std::string_view path) {
    size_t cut = std::string_view::npos;
    // The index runs one above the character tested, so the unsigned count can end at zero.
    for (size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) {
            cut = i - 1;
            break;
        }
    }
    if (cut == std::string_view::npos) {
        // "C:Wardkeep.dll" still names a drive-relative folder.
        if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
        return {};
    }
    // Keep the separator of a root ("C:\", "\").
    std::string_view dir = path.substr(0, cut);
    if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) return std::string(path.substr(0, cut + 1));
    // Drop a run of separators, as in "C:\games\\Wardkeep.dll".
    while (dir.size() > 1 && is_separator(dir.back()) && !(dir.size() == 3 && dir[1] == ':')) dir.remove_suffix(1);
    return std::string(dir);
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // A bare "C:" gets no backslash, since adding one would turn the drive's current folder into
    // its root.
    if (!out.empty() && !is_separator(out.back()) && !(out.size() == 2 && out[1] == ':')) out.push_back('\\');
    out += name;
    return out;
}

void set_module_folder(std::string folder) { g_module_folder = std::move(folder); }
const std::string& module_folder() { return g_module_folder; }
// With no module folder set this is the relative path "Wardkeep".
std::string data_folder() { return join_path(g_module_folder, "Wardkeep"); }

bool is_utf8(std::string_view s) {
    Utf8Check check;
    utf8_feed(check, s);
    return utf8_whole(check);
}

}  // namespace wk
