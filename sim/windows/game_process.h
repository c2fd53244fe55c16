// Small Windows helpers of the simulated game process: text conversions,
// paths and folders, and whole-tree copies for laying out a game folder.
#pragma once

#include <string>

namespace wk::sim::win {

std::string utf8(const std::wstring& w);
std::wstring wide(const std::string& s);

// The absolute form of a path, without a trailing backslash.
std::wstring full_path(const std::wstring& path);
// The folder of wardkeep-game.exe.
std::wstring exe_folder();

// Creates a folder with its parents; true when it is there afterwards.
bool make_folder(const std::wstring& path);
// Copies every file below `from` into `to`, replacing files already there.
bool copy_tree(const std::wstring& from, const std::wstring& to);
// Puts the module's DLL at `to`: a hard link to `from` where the file system
// allows one, else a copy. Every run has a game folder of its own, and the
// built DLL with its debug information is many megabytes; nothing writes to
// the DLL, so the folders can share it. Not for two copies loaded into one
// process: the loader takes two links to one file for one module.
bool place_dll(const std::wstring& from, const std::wstring& to);

}  // namespace wk::sim::win
