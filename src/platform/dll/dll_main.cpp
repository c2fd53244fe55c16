// The DLL's one export and its entry point. Plain types instead of windows.h:
// BOOL is int and DWORD is a 32-bit unsigned long on Windows, and x64 has one
// calling convention.
#include "src/lib/start_up.h"

extern "C" __declspec(dllexport) int DllMain(void* module, unsigned long reason, void* reserved) {
    return wk::on_dll_main(module, uint32_t(reason), reserved);
}

// The C runtime's entry point, which runs the runtime's set-up and clean-up
// around DllMain.
extern "C" int DllMainCRTStartup(void* module, unsigned long reason, void* reserved);

// What the loader calls (see CMakeLists.txt). When the process ends
// (`reserved` set) the runtime's clean-up is skipped along with DllMain: its
// static destructors free memory and take the runtime's locks, which a
// thread killed on the way out may have held. The system takes everything
// back with the process.
extern "C" int WardkeepEntry(void* module, unsigned long reason, void* reserved) {
    if (reason == wk::kProcessDetach && reserved != nullptr) return 1;
    return DllMainCRTStartup(module, reason, reserved);
}
