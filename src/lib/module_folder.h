// Where the module lives: its folder (the DLL's directory), the data folder
// beside it, and the path helpers every file user shares.
#pragma once

#include <string>
#include <string_view>

namespace wk {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// The directory part of a path ("C:\x\Wardkeep.dll" gives "C:\x", "C:\W.dll"
// gives "C:\", a bare name gives "").
std::string directory_part(std::string_view path);

// Joins a folder and a name with a backslash; an empty folder gives the name.
std::string join_path(std::string_view folder, std::string_view name);

// Set once at attach from the module handle; empty until then.
void set_module_folder(std::string folder);
const std::string& module_folder();

// The module folder's subfolder Wardkeep: key file, save files, pictures, sounds.
std::string data_folder();

// Whether bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace wk
