/*
 * Yields a frame through a function pointer kept in one atomic, falling back to the host's own
 * wait while none is set.
 */
#include "src/lib/frame_wait.h"

#include <atomic>

#include "src/lib/host_api.h"

namespace wk {

namespace {
std::atomic<WaitingFrame> g_waiting_frame{nullptr};
}  // namespace

void set_waiting_frame(WaitingFrame frame) { g_waiting_frame.store(frame); }

void wait_frame() {
    if (WaitingFrame frame = g_waiting_frame.load()) {
        frame();
        return;
    }
    if (const HostApi* host = host_api()) host->scriptWait(0);
}

}  // namespace wk
