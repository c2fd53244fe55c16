/*
 * Looks a handler's hash up in the native table, logs the call's slots in one process-wide
 * Dispatch, then passes the call block to the installed answer function. One mutex guards the log,
 * the answer and its context, so handlers and readers may run on different threads. Readers get
 * copies, which later calls or a clear don't change. The slot helpers take no lock and touch only
 * the block they are given.
 */
#include "sim/native_dispatch.h"

#include <cstring>
#include <mutex>

namespace wk::sim {

namespace {

struct Dispatch {
    std::mutex lock;
    std::vector<RecordedCall> calls;
    NativeAnswer answer = nullptr;
    void* context = nullptr;
};

Dispatch& dispatch() {
    static Dispatch* d = new Dispatch;  // outlives a parked script thread
    return *d;
}

}  // namespace

std::optional<Native> native_of_hash(uint64_t hash) {
    // The row index becomes the Native's value, so table and enum must keep the same order.
    for (size_t i = 0; i < kNativeTable.size(); ++i)
        if (kNativeTable[i].hash == hash) return Native(i);
    return std::nullopt;
}

extern "C" void WK_WINAPI wk_sim_dispatch(NativeCall* call, uint64_t hash) {
    std::optional<Native> native = native_of_hash(hash);
    // An unknown hash leaves no record and an untouched result.
    if (!native) return;
    // arg_count keeps the caller's number even when only kArgSlots slots are copied; unused slots
    // stay zero.
    RecordedCall rec{*native, hash, int32_t(call->arg_count), {}};
    int32_t n = rec.arg_count;
    if (n > int32_t(kArgSlots)) n = int32_t(kArgSlots);
    for (int32_t i = 0; i < n; ++i) rec.slots[size_t(i)] = call->args[i];
    NativeAnswer answer;
    void* context;
    {
        // Released before the answer runs: an answer that reads the log would otherwise deadlock
        // on this non-recursive mutex.
        std::lock_guard<std::mutex> hold(dispatch().lock);
        dispatch().calls.push_back(rec);
        answer = dispatch().answer;
        context = dispatch().context;
    }
    if (answer) answer(*native, *call, context);
    // A game handler may write past the bytes its result kind is read from
    // (results in 8-byte slots, scratch); these do, over the whole area a
    // caller must provide, so a short one shows at once.
    std::memset(call->result + kResultBytes, 0xA5, kResultRoom - kResultBytes);
}

void set_native_answer(NativeAnswer answer, void* context) {
    std::lock_guard<std::mutex> hold(dispatch().lock);
    dispatch().answer = answer;
    dispatch().context = context;
}

std::vector<RecordedCall> recorded_calls() {
    std::lock_guard<std::mutex> hold(dispatch().lock);
    return dispatch().calls;
}

void clear_recorded_calls() {
    std::lock_guard<std::mutex> hold(dispatch().lock);
    dispatch().calls.clear();
}

size_t recorded_call_count() {
    std::lock_guard<std::mutex> hold(dispatch().lock);
    return dispatch().calls.size();
}

std::vector<RecordedCall> recorded_calls_of(Native native) {
    std::lock_guard<std::mutex> hold(dispatch().lock);
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : dispatch().calls)
        if (c.native == native) out.push_back(c);
    return out;
}

EntityHandle slot_handle(const NativeCall& call, uint32_t first) {
    return EntityHandle{call.args[first], call.args[first + 1]};
}

Vec3 slot_vector(const NativeCall& call, uint32_t first) {
    Vec3 v;
    // x and y share a slot: 0x400000003F800000 gives x = 1.0 (low half) and y = 2.0 (high half).
    uint64_t a = call.args[first], b = call.args[first + 1];
    uint32_t x = uint32_t(a), y = uint32_t(a >> 32), z = uint32_t(b);
    std::memcpy(&v.x, &x, 4);
    std::memcpy(&v.y, &y, 4);
    std::memcpy(&v.z, &z, 4);
    return v;
}

float slot_f32(const NativeCall& call, uint32_t slot) {
    uint32_t u = uint32_t(call.args[slot]);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

uint32_t slot_u32(const NativeCall& call, uint32_t slot) { return uint32_t(call.args[slot]); }

void put_result(NativeCall& call, const void* bytes, size_t len) {
    if (len > kResultBytes) len = kResultBytes;
    std::memcpy(call.result, bytes, len);
}

}  // namespace wk::sim
