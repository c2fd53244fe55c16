#include "src/lib/recorder/report_writer.h"

#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/lib/recorder/platform_door.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_format.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk::rec {

namespace {

constexpr Duration kKeyReportPause = seconds(10);

// idle -> asked (a cause and a name) -> writing (the file open, chunks
// going out a piece per frame) -> idle, with the INFO event or one WARN.
enum class Stage : uint8_t { idle, asked, writing };

struct Writer {
    Stage stage = Stage::idle;
    ReportCause cause = ReportCause::key;
    std::string why;
    std::string name;
    std::string path;
    void* file = nullptr;
    Held snapshot;
    uint32_t last_used = 0;  // bytes of the last chunk when asked
    uint64_t next = 0;       // next chunk to write
    uint32_t next_offset = 0;  // bytes of it written
    uint64_t written = 0;
    bool fault_done = false;
    bool failed = false;  // the last report ended in its WARN
    bool prepared = false;
    std::string head;  // the header's bytes, made when asked
    // A report asked for while another is written: it follows that one.
    bool pending = false;
    ReportCause pending_cause = ReportCause::key;
    std::string pending_why, pending_name;
    OptTime last_key;
};
Writer g_writer;

void fail(const char* why) {
    Writer& w = g_writer;
    if (w.file) {
        platform::close_log_file(w.file);
        // A part of a report is no report; the folder is left as it was.
        Unnoted unnoted;
        platform::remove_file(w.path);
    }
    w.file = nullptr;
    w.stage = Stage::idle;
    w.failed = true;
    log::warn(log::kStartup, kReportFailed, {log::display("file", w.name), log::text("e", why)});
}

bool write(std::string_view bytes) {
    if (!platform::append_to_file(g_writer.file, bytes.data(), bytes.size())) return false;
    g_writer.written += bytes.size();
    return true;
}

// What a report will hold, fixed when it is asked for: the chunks held then
// and the header. Made here, in the frame that asks, so that the frames
// writing it allocate nothing past opening the file.
void prepare() {
    Writer& w = g_writer;
    w.snapshot = held();
    ChunkInfo last;
    w.prepared = chunk_bytes(w.snapshot.last_seq, &last) != nullptr;
    if (!w.prepared) return;
    w.last_used = last.used;
    if (w.path.empty()) w.path = join_path(module_folder(), w.name);
    ReportHead head;
    head.version = WK_VERSION;
    head.build = build_name();
    head.cause = w.why;
    head.frames = w.snapshot.frames;
    head.calls = w.snapshot.records;
    head.from_start = w.snapshot.from_start;
    head.chunks = uint32_t(w.snapshot.last_seq - w.snapshot.first_seq + 1);
    w.head = encode_head(head);
}

void begin() {
    Writer& w = g_writer;
    if (!w.prepared) return fail("nothing recorded");
    w.file = platform::open_log_file(w.path);
    if (w.file == nullptr) return fail("the file could not be made");
    w.written = 0;
    w.next = w.snapshot.first_seq;
    w.next_offset = 0;
    if (!write(w.head)) return fail("the disk refused a write");
    w.stage = Stage::writing;
}

// Up to a piece of chunk bytes; the chunk's own header goes first.
void write_piece() {
    Writer& w = g_writer;
    size_t budget = kReportPieceBytes;
    while (budget > 0 && w.next <= w.snapshot.last_seq) {
        ChunkInfo info;
        const uint8_t* bytes = chunk_bytes(w.next, &info);
        if (bytes == nullptr) return fail("the recording moved on before it was written");
        if (w.next == w.snapshot.last_seq) {
            info.used = w.last_used;
            // A snapshot the ring took after the report was asked is not in it.
            if (info.snap >= info.used) info.snap = uint32_t(kChunkBytes);
        }
        if (w.next_offset == 0) {
            uint8_t head[kChunkHeadBytes];
            encode_chunk_head(info, bytes, head);
            if (!write(std::string_view(reinterpret_cast<const char*>(head), sizeof head)))
                return fail("the disk refused a write");
        }
        const size_t take = std::min<size_t>(budget, info.used - w.next_offset);
        if (take > 0 && !write(std::string_view(reinterpret_cast<const char*>(bytes) + w.next_offset, take)))
            return fail("the disk refused a write");
        budget -= take;
        w.next_offset += uint32_t(take);
        if (w.next_offset == info.used) {
            ++w.next;
            w.next_offset = 0;
        }
    }
    if (w.next <= w.snapshot.last_seq) return;
    uint8_t end[kEndBytes];
    encode_end(w.written, end);
    if (!write(std::string_view(reinterpret_cast<const char*>(end), sizeof end))) return fail("the disk refused a write");
    platform::close_log_file(w.file);
    w.file = nullptr;
    w.stage = Stage::idle;
    log::info(log::kStartup, kReportWritten, {log::display("file", w.name), log::uinteger("bytes", w.written)});
}

}  // namespace

std::string ask(ReportCause cause, std::string_view why);

std::string report_file_name(int64_t utc_micros) {
    // The log's own time stamp, cut down to what a file name can hold.
    std::string line;
    log::format_line(line, utc_micros, log::Level::Info, "", "", {});
    std::string name = "Wardkeep-report-";
    for (size_t i = 0; i < 19 && i < line.size(); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') name.push_back(c);
        if (c == 'T') name.push_back('-');
    }
    name.append(kReportExtension);
    return name;
}

std::string request_report(ReportCause cause, std::string_view why) noexcept {
    try {
        return ask(cause, why);
    } catch (...) {
        return {};  // asked from fault handlers, which must not fail in turn
    }
}

// The decision depends only on what the recorder notes (the clock, the
// wall clock for the name), never on how far a writing has come, so that a
// replay decides the same and the module makes the same calls after it.
std::string ask(ReportCause cause, std::string_view why) {
    Writer& w = g_writer;
    const bool replay = g_replay.at != nullptr;
    // Nothing to write before the recording started.
    if (g_recorder.ring.memory == nullptr && !replay) return {};
    const TimePoint now = platform::monotonic_now();
    if (cause == ReportCause::fault && w.fault_done) return {};
    if (cause == ReportCause::key && w.last_key && !more_than(now, *w.last_key, kKeyReportPause - 1)) return {};
    if (cause == ReportCause::fault) w.fault_done = true;
    if (cause == ReportCause::key) w.last_key = now;
    const int64_t wall = door<int64_t>(OsCall::wall_clock, 0, [] { return platform::utc_now_micros(); });
    std::string name = report_file_name(wall);
    if (replay) return name;  // a replay writes nothing
    if (w.stage != Stage::idle) {
        w.pending = true;
        w.pending_cause = cause;
        w.pending_why = std::string(why);
        w.pending_name = name;
        g_report_due = true;
        return name;
    }
    w.cause = cause;
    w.why = std::string(why);
    w.name = name;
    w.path.clear();
    prepare();
    w.stage = Stage::asked;
    g_report_due = true;
    return name;
}

void start_pending() {
    Writer& w = g_writer;
    if (!w.pending || w.stage != Stage::idle) return;
    w.pending = false;
    w.cause = w.pending_cause;
    w.why = std::move(w.pending_why);
    w.name = std::move(w.pending_name);
    w.path.clear();
    prepare();
    w.stage = Stage::asked;
}

bool write_report_now(const std::string& path, std::string_view why) {
    Writer& w = g_writer;
    if (w.stage != Stage::idle) return false;
    w.cause = ReportCause::fault;
    w.why = std::string(why);
    w.name = path;
    w.path = path;
    w.failed = false;
    prepare();
    w.stage = Stage::asked;
    while (w.stage != Stage::idle) report_step();
    return !w.failed;
}

void report_step() {
    if (g_writer.stage == Stage::idle && !g_writer.pending) {
        g_report_due = false;
        return;
    }
    try {
        start_pending();
        if (g_writer.stage == Stage::asked) begin();
        if (g_writer.stage == Stage::writing) write_piece();
    } catch (...) {
        fail("out of memory");
    }
    g_report_due = g_writer.stage != Stage::idle || g_writer.pending;
}

bool report_writing() { return g_writer.stage != Stage::idle; }

// What the next requests' decisions depend on: the run's fault report and
// the last key report's time. A report being written is not part of it (a
// replay writes none).
constexpr uint16_t kReportStateVersion = 1;

void save_report_state(StateWriter& w) {
    w.begin(StateId::report, kReportStateVersion);
    w.flag(g_writer.fault_done);
    w.optional(g_writer.last_key);
    w.end();
}

bool load_report_state(StateReader& r) {
    if (!r.begin(StateId::report, kReportStateVersion)) return false;
    const bool fault_done = r.flag();
    const OptTime last_key = r.optional<TimePoint>();
    if (!r.end()) return false;
    if (r.dry()) return true;
    g_writer.fault_done = fault_done;
    g_writer.last_key = last_key;
    return true;
}

}  // namespace wk::rec
