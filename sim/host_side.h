// The two things the stand-in host does differently on Linux and on Windows:
// how it becomes the loaded "ViceHook.dll", and how the script main gets a
// stack of its own (a thread here, a fiber there). host.cpp is the same for
// both; host_native.cpp and windows/host_windows.cpp fill this in.
#pragma once

#include <set>
#include <string>

#include "src/lib/host_api.h"

namespace wk::sim::host_side {

// The stand-in's entry point for an export name; null when it has none.
using ExportLookup = void* (*)(const char* name);

// Makes the stand-in the loaded ViceHook.dll, with the given exports left out.
void install(ExportLookup lookup, const std::set<std::string>& missing);
// Takes it away again: the module finds no host.
void uninstall();

// The script main's own context. Exactly one side runs at a time: the driver
// (run_frame) or the script (between two yields).
struct Script;
Script* create_script(ScriptMain main);
// Driver side: runs the script until its next yield or until it returns.
void resume(Script* script);
// Script side: hands the frame back and waits for the next one.
void yield(Script* script);
bool returned(Script* script);
// The driver is done with it. A script parked in a yield stays parked for
// the rest of the process, so its context is never freed.
void release(Script* script);

}  // namespace wk::sim::host_side
