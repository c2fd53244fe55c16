// The seam's functions as the module calls them: each one the
// implementation's raw_ function behind the recorder's door
// (src/lib/recorder/platform_door.h), which notes the answer while recording
// and gives the noted one in a replay. Included once, at the end of each
// implementation of the seam, inside namespace wk::platform, after its raw_
// functions; the file includes src/lib/recorder/platform_door.h first.
#pragma once

// Puts the recorder between callers of platform.h and the implementation's raw_ functions. A plain
// wrapper hands its door an OsCall naming the question, a number made from the arguments, and a
// lambda that asks the system if the door calls it. Answers that arrive through a buffer, a
// callback or a run of pieces take doors that also get that buffer or callback. The raw_ functions
// are named here without being declared, so they must come earlier in the including file.
void* load_system_library(const char16_t* file_name) { return rec::library_door(file_name, &raw_load_system_library); }
void* module_export(void* module, const char* name) { return rec::export_door(module, name, &raw_module_export); }
uint32_t current_process_id() {
    return rec::door<uint32_t>(rec::OsCall::current_process_id, 0, [] { return raw_current_process_id(); });
}
// The answer is both the count and the bytes in out, so the door gets the buffer and its length
// besides the lambda.
size_t read_own_memory(uint64_t address, void* out, size_t len) {
    return rec::read_door(address, out, len, [&] { return raw_read_own_memory(address, out, len); });
}
std::optional<PageInfo> query_page(uint64_t address) { return rec::page_door(address, &raw_query_page); }
// The key code is the call's argument number, which keeps questions about different keys apart.
int16_t async_key_state(int vk) {
    return rec::door<int16_t>(rec::OsCall::async_key_state, uint32_t(vk), [&] { return raw_async_key_state(vk); });
}
// One question covers the whole set of keys. With the recorder inactive the call goes straight to
// raw_keys_down.
uint32_t keys_down(const uint8_t* codes, size_t n) {
    if (!rec::active()) return raw_keys_down(codes, n);
    return rec::keys_door(codes, n, &raw_keys_down);
}
uint32_t foreground_process_id() {
    return rec::door<uint32_t>(rec::OsCall::foreground_process_id, 0, [] { return raw_foreground_process_id(); });
}
// The windows arrive through the callback and not as a return value, so the recorder gets the raw
// function and the callback separately.
void enum_windows(WindowCallback callback, void* context) {
    if (!rec::active()) return raw_enum_windows(callback, context);
    rec::enumerate_recorded(&raw_enum_windows, callback, context);
}
uint32_t window_process_id(WindowHandle w) {
    return rec::door<uint32_t>(rec::OsCall::window_process_id, rec::sum_window(w),
                               [&] { return raw_window_process_id(w); });
}
bool window_visible(WindowHandle w) {
    return rec::door<bool>(rec::OsCall::window_visible, rec::sum_window(w), [&] { return raw_window_visible(w); });
}
// The door counts bytes while cap counts UTF-16 units: a cap of 256 is passed as 512. The returned
// length stays in units.
size_t window_class_name(WindowHandle w, char16_t* buf, size_t cap) {
    return rec::door_bytes<size_t>(rec::OsCall::window_class_name, rec::sum_window(w), buf, cap * sizeof(char16_t),
                                   [&] { return raw_window_class_name(w, buf, cap); });
}
bool window_client_rect(WindowHandle w, Rect* out) {
    return rec::door_bytes<bool>(rec::OsCall::window_client_rect, rec::sum_window(w), out, sizeof *out,
                                 [&] { return raw_window_client_rect(w, out); });
}
// Only the flags describe the call, not the data: load_sounds_state restores buffers of the right
// size without their sound bytes.
bool play_sound_memory(const void* data, uint32_t flags) {
    return rec::door<bool>(rec::OsCall::play_sound_memory, flags, [&] { return raw_play_sound_memory(data, flags); });
}
TimePoint monotonic_now() {
    return rec::door<TimePoint>(rec::OsCall::monotonic_now, 0, [] { return raw_monotonic_now(); });
}
std::optional<std::string> read_file(const std::string& path) {
    return rec::door_file(rec::OsCall::read_file, rec::sum_text(path), [&] { return raw_read_file(path); });
}
// The lambda takes its sink and context as parameters, so the door decides what receives the
// pieces. Capturing the caller's sink instead would bypass it.
FileRead read_file_pieces(const std::string& path, PieceSink sink, void* context) {
    return rec::door_pieces<FileRead>(rec::sum_text(path), sink, context,
                                      [&](PieceSink s, void* c) { return raw_read_file_pieces(path, s, c); });
}
// The sum is made from the path and the bytes, so the call is described by what is written as well
// as where.
bool write_file(const std::string& path, std::string_view bytes) {
    return rec::door<bool>(rec::OsCall::write_file, rec::sum_write(path, bytes),
                           [&] { return raw_write_file(path, bytes); });
}
bool write_file_flushed(const std::string& path, std::string_view bytes) {
    return rec::door<bool>(rec::OsCall::write_file_flushed, rec::sum_write(path, bytes),
                           [&] { return raw_write_file_flushed(path, bytes); });
}
// The bytes are not known before source is asked for them, so only the path is summed up front;
// the lambda pulls from whatever source the door gives it.
bool write_file_flushed(const std::string& path, PieceSource source, void* context) {
    return rec::door_written(rec::sum_text(path), source, context,
                             [&](PieceSource s, void* c) { return raw_write_file_flushed(path, s, c); });
}
bool replace_file(const std::string& from, const std::string& to) {
    return rec::door<bool>(rec::OsCall::replace_file, rec::sum_two(from, to),
                           [&] { return raw_replace_file(from, to); });
}
bool remove_file(const std::string& path) {
    return rec::door<bool>(rec::OsCall::remove_file, rec::sum_text(path), [&] { return raw_remove_file(path); });
}
std::optional<int64_t> last_write_time(const std::string& path) {
    return rec::door_optional(rec::OsCall::last_write_time, rec::sum_text(path),
                              [&] { return raw_last_write_time(path); });
}
std::optional<FileStamp> file_stamp(const std::string& path) {
    return rec::stamp_door(rec::sum_text(path), [&] { return raw_file_stamp(path); });
}
bool is_file(const std::string& path) {
    return rec::door<bool>(rec::OsCall::is_file, rec::sum_text(path), [&] { return raw_is_file(path); });
}
bool create_folders(const std::string& path) {
    return rec::door<bool>(rec::OsCall::create_folders, rec::sum_text(path), [&] { return raw_create_folders(path); });
}
