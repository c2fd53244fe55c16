/*
 * Turns size texts into client sizes, opens plain top-level windows of those sizes and reports the
 * client size each one got. open_game_windows makes the game window before the overlay and then
 * empties the message queue once; later pumping is up to the caller. No window handle is kept, so
 * the windows last until the thread that made them ends.
 */
#include "sim/windows/game_windows.h"

#include <windows.h>

#include <cwchar>

namespace wk::sim::win {

namespace {

constexpr const wchar_t* kGameClass = L"WardkeepTestGame";
constexpr const wchar_t* kOverlayClass = L"ViceHookOverlay";

bool register_class(const wchar_t* name) {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = name;
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // A class left from an earlier window counts as success, so the same kind of window can be
    // made twice.
    return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string describe(const char* what, HWND window) {
    if (window == nullptr) return std::string("window: ") + what + " not made (" + std::to_string(GetLastError()) + ")";
    RECT r{};
    GetClientRect(window, &r);
    return std::string("window: ") + what + " " + std::to_string(r.right - r.left) + " x " +
           std::to_string(r.bottom - r.top) + (IsWindowVisible(window) ? " visible" : " hidden");
}

// A framed top-level window whose client area is exactly the size asked for.
HWND make_game_window(ClientSize size) {
    if (!register_class(kGameClass)) return nullptr;
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT r{0, 0, size.width, size.height};
    // Grows the rectangle by the frame and caption, so left and top can turn negative; only the
    // differences right - left and bottom - top give the outer size for CreateWindowExW.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND w = CreateWindowExW(0, kGameClass, L"Game", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (w != nullptr) ShowWindow(w, SW_SHOWNORMAL);
    return w;
}

// The host's overlay: a borderless window over the whole screen.
HWND make_overlay(ClientSize size) {
    if (!register_class(kOverlayClass)) return nullptr;
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kOverlayClass, L"", WS_POPUP, 0, 0, size.width,
                             size.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Shown without being activated, so the overlay lies on top but does not take the focus.
    if (w != nullptr) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

}  // namespace

std::optional<ClientSize> parse_client_size(const std::wstring& text) {
    int w = 0, h = 0;
    wchar_t rest = 0;
    // The extra %lc catches trailing text: "1280x1024" converts two items and passes, "1280x1024p"
    // converts three and fails, "1280" only one. "0x600" converts two but fails on its zero width.
    if (std::swscanf(text.c_str(), L"%dx%d%lc", &w, &h, &rest) != 2 || w <= 0 || h <= 0) return std::nullopt;
    return ClientSize{w, h};
}

std::vector<std::string> open_game_windows(std::optional<ClientSize> game, std::optional<ClientSize> overlay) {
    std::vector<std::string> lines;
    if (game) lines.push_back(describe("game", make_game_window(*game)));
    if (overlay) lines.push_back(describe("overlay ViceHookOverlay", make_overlay(*overlay)));
    pump_window_messages();
    return lines;
}

void pump_window_messages() {
    MSG m;
    // The null window takes in messages for every window of the calling thread, and PeekMessageW
    // returns at once when none is waiting, so a frame is not held up here.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

}  // namespace wk::sim::win
