// Stands in for some of the module's own imports, the way a test sees what
// the real DLL asks of Windows: its disk calls, recorded in order and passed
// on to the real kernel32.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wk::sim::win {

// Points the module's import of `function` from `dll` at `replacement`.
bool replace_import(HMODULE module, const char* dll, const char* function, void* replacement);

// From now on the module's CreateFileW (for writing), WriteFile,
// FlushFileBuffers, CloseHandle, MoveFileExW and DeleteFileW are recorded
// when they touch a file in `folder`. False when the module imports one of
// them from elsewhere.
bool stand_in_for_disk_calls(HMODULE module, const std::wstring& folder);

// The recorded calls, as the native stand-in names them ("write NAME",
// "flush NAME", "close NAME", "replace FROM TO", "remove NAME"), with names
// relative to the folder.
std::vector<std::string> recorded_disk_calls();
void clear_recorded_disk_calls();

}  // namespace wk::sim::win
