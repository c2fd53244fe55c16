#include "src/mods/natives/native_call.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "src/lib/recorder/native_door.h"
#include "src/lib/state_io.h"

namespace wk {

namespace {
std::atomic<const VerifiedNatives*> g_verified{nullptr};
std::mutex g_verified_set;

bool holds_pair(const VerifiedNatives& v, uint64_t hash, uint64_t offset) {
    return scan_pairs(v.pairs.data(), v.scan.data(), v.pairs.size(), hash, offset) < v.pairs.size();
}
}  // namespace

const VerifiedNatives* verified_natives() { return g_verified.load(std::memory_order_acquire); }

bool set_verified_natives(uint64_t base, std::vector<VerifiedPair> pairs) {
    std::lock_guard<std::mutex> hold(g_verified_set);
    if (g_verified.load(std::memory_order_relaxed) != nullptr) return false;
    // Set once and kept for the life of the process.
    std::vector<ScanBlock> scan = make_scan_blocks(pairs);
    auto* cell = new VerifiedNatives{base, std::move(pairs), std::move(scan)};
    g_verified.store(cell, std::memory_order_release);
    return true;
}

bool is_verified(Native n) {
    const VerifiedNatives* v = verified_natives();
    if (v == nullptr) return false;
    const NativeEntry& e = native_entry(n);
    return holds_pair(*v, e.hash, e.offset);
}

void call_native(uint64_t hash, uint64_t offset, NativeCall* block) {
    const VerifiedNatives* v = verified_natives();
    if (v == nullptr) return;
    if (!holds_pair(*v, hash, offset)) return;
    auto handler = reinterpret_cast<NativeHandler>(static_cast<uintptr_t>(v->base + offset));
    handler(block);
}

namespace {

// The game's handlers write results in 8-byte slots (a vector fills three);
// the area a handler sees has room for sixteen of them, so a wider result
// than expected lands in the area and not in the caller's frame. Only its
// first 16 bytes are read.
struct ResultArea {
    alignas(16) uint8_t bytes[kResultRoom];
    ResultArea() { zero_aligned<kResultRoom>(bytes); }
    NativeResult result() const {
        NativeResult r;
        std::memcpy(r.bytes, bytes, kResultBytes);
        return r;
    }
};

NativeResult call_in_area(Native n, NativeArgs& args, ResultArea& area) {
    NativeCall block{args.slots, area.bytes, args.count, 0, 0};
    const NativeEntry& e = native_entry(n);
    call_native(e.hash, e.offset, &block);
    return area.result();
}

}  // namespace

NativeResult invoke_native(Native n, NativeArgs& args) {
    ResultArea area;
    return call_in_area(n, args, area);
}

namespace {

[[gnu::noinline]] NativeResult invoke_replayed(Native n, NativeArgs& args, uint64_t sum) {
    ResultArea area;
    rec::replay_native(uint8_t(n), args.slots, args.count, sum, area.bytes);
    return area.result();
}

// A chunk's end or start: the record goes through the ring's slow path.
// A replay comes here too.
[[gnu::noinline]] NativeResult invoke_recorded_slow(Native n, NativeArgs& args, uint64_t sum) {
    if (rec::g_recorder.mode != rec::Mode::recording) return invoke_replayed(n, args, sum);
    ResultArea area;
    const NativeResult result = call_in_area(n, args, area);
    rec::note_native_slow(uint8_t(n), arg_sum_noted(sum), area.bytes);
    return result;
}
}  // namespace

// The usual recorded call hands the game its result area inside the ring,
// where the record's result goes: its 16 bytes zeroed, and room behind them
// for a wider write (what lies there is the ring's free space, which the
// next records overwrite). So the note costs no copy of the result and no
// register kept across the call. Outside a recording the ring's bound holds
// no room (rec::start_replay), so that the one bound test also sends a
// replay down the slow path, to its own door.
namespace {
template <rec::SumRole Role>
NativeResult invoke_recorded(Native n, NativeArgs& args, uint64_t sum) {
    rec::Ring& r = rec::g_recorder.ring;
    uint8_t* p = r.at;
    if (uintptr_t(p) + rec::kNativeHead + kResultRoom > uintptr_t(r.limit)) [[unlikely]]
        return invoke_recorded_slow(n, args, sum);
    const size_t row = size_t(n);
    uint8_t* result = rec::put_native_head<Role>(r, p, uint8_t(row), arg_sum_noted(sum));
    std::memset(result, 0, kResultBytes);
    r.at = result + rec::kResultNoted[row];
    ++r.records;
    NativeCall block{args.slots, result, args.count, 0, 0};
    const NativeEntry& e = kNativeTable[row];
    call_native(e.hash, e.offset, &block);
    NativeResult out;
    std::memcpy(out.bytes, block.result, kResultBytes);
    return out;
}
}  // namespace

NativeResult invoke_noted(Native n, NativeArgs& args, uint64_t sum) {
    return invoke_recorded<rec::SumRole::none>(n, args, sum);
}
NativeResult invoke_noted_leads(Native n, NativeArgs& args, uint64_t sum) {
    return invoke_recorded<rec::SumRole::leads>(n, args, sum);
}
NativeResult invoke_noted_follows(Native n, NativeArgs& args, uint64_t sum) {
    return invoke_recorded<rec::SumRole::follows>(n, args, sum);
}

NativeResult invoke_noted_out(Native n, NativeArgs& args, uint64_t sum) {
    if (rec::g_recorder.mode != rec::Mode::recording) [[unlikely]]
        return invoke_replayed(n, args, sum);
    ResultArea area;
    const NativeResult result = call_in_area(n, args, area);
    rec::note_native_handle_out(uint8_t(n), args.slots, args.count, sum, area.bytes);
    return result;
}

constexpr uint16_t kNativesStateVersion = 1;

void save_natives_state(StateWriter& w) {
    w.begin(StateId::natives, kNativesStateVersion);
    const VerifiedNatives* v = verified_natives();
    w.flag(v != nullptr);
    if (v != nullptr) {
        w.value(v->base);
        w.count(v->pairs.size());
        for (const VerifiedPair& p : v->pairs) {
            w.value(p.hash);
            w.value(p.offset);
        }
    }
    w.end();
}

bool load_natives_state(StateReader& r) {
    if (!r.begin(StateId::natives, kNativesStateVersion)) return false;
    if (!r.flag()) return r.end();
    const uint64_t base = r.value<uint64_t>();
    std::vector<VerifiedPair> pairs(r.count(sizeof(VerifiedPair)));
    for (VerifiedPair& p : pairs) {
        p.hash = r.value<uint64_t>();
        p.offset = r.value<uint64_t>();
    }
    if (!r.end()) return false;
    if (r.dry()) return true;
    // The cell is set once per process: a state loaded into a process that
    // has one must match it.
    if (!set_verified_natives(base, pairs)) {
        const VerifiedNatives* v = verified_natives();
        const bool same = v->base == base && v->pairs.size() == pairs.size() &&
                          std::equal(pairs.begin(), pairs.end(), v->pairs.begin(), [](const auto& a, const auto& b) {
                              return a.hash == b.hash && a.offset == b.offset;
                          });
        if (!same) r.fail("another game check's natives are set in this process");
    }
    return !r.failed();
}

}  // namespace wk
