// The DLL's one export. Plain types instead of windows.h: BOOL is int and
// DWORD is a 32-bit unsigned long on Windows, and x64 has one calling
// convention.
#include "src/lib/start_up.h"

extern "C" __declspec(dllexport) int DllMain(void* module, unsigned long reason, void* reserved) {
    return wk::on_dll_main(module, uint32_t(reason), reserved);
}
