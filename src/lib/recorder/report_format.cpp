/*
 * Turns a recording into the parts of a report file and reads such a file back. The file is a
 * header, then for each chunk a fixed-size head and its used bytes, then an end mark with the
 * length of everything before it. read_report walks through these in the same order, checks sizes
 * and sums before it relies on them, and joins the chunks into one stream that starts at a record.
 * The first failed check returns an error text before the report is filled in. Encoders and reader
 * share one layout and must change together.
 */
#include "src/lib/recorder/report_format.h"

#include <cstdio>
#include <cstring>

#include "src/lib/state_io.h"
#include "src/mods/natives/native_table.h"

namespace wk::rec {

namespace {

template <typename T>
void add(std::string& out, T v) {
    // Copies the value as it lies in memory, so the file has the machine's byte order. Adding
    // field by field keeps padding out.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void add_text(std::string& out, std::string_view text) {
    add(out, uint32_t(text.size()));
    out.append(text);
}

// A cursor over the file that refuses to read past its end.
struct Cursor {
    std::string_view bytes;
    size_t at = 0;
    bool short_read = false;

    bool take(void* out, size_t n) {
        // at stays within the size, so this subtraction cannot wrap, while at + n could for a huge
        // n.
        if (bytes.size() - at < n) {
            // Stays set once raised, and value gives 0, so a caller can read several fields and
            // test once.
            short_read = true;
            return false;
        }
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    template <typename T>
    T value() {
        T v{};
        take(&v, sizeof v);
        return v;
    }
    std::string text(size_t limit) {
        uint32_t n = value<uint32_t>();
        // A length over the limit counts as a short read too, so a damaged length cannot ask for a
        // huge string.
        if (short_read || n > limit || bytes.size() - at < n) {
            short_read = true;
            return {};
        }
        std::string s(bytes.substr(at, n));
        at += n;
        return s;
    }
};

}  // namespace

size_t Report::snapshot_bytes() const {
    uint32_t n = 0;
    // The length stands right after the one tag byte; read_report has checked that both are there.
    if (snapshot_at != kNoSnapshot) std::memcpy(&n, stream.data() + snapshot_at + 1, 4);
    return n;
}

std::string build_name() {
    uint64_t h = 0;
    // Each result starts the next step, so the order of the rows counts as well as their values.
    for (const NativeEntry& e : kNativeTable) h = mix(mix(h, e.hash), e.offset);
    char buf[40];
    std::snprintf(buf, sizeof buf, "natives-%08x", uint32_t(h));
    return buf;
}

// Uses the xor and multiply of FNV-1a on eight bytes at a time, then on the leftover bytes singly:
// 19 bytes take two word steps and three byte steps. The result is not that of byte-wise FNV-1a,
// so writer and reader must both use this function.
uint64_t chunk_check(const uint8_t* bytes, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    for (; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::string encode_head(const ReportHead& head) {
    // The magic and the format number lead, so a reader can turn down another format before it
    // meets fields laid out differently.
    std::string out(kReportMagic, sizeof kReportMagic);
    add(out, kReportFormat);
    add_text(out, head.version);
    add_text(out, head.build);
    add_text(out, head.cause);
    add(out, head.frames);
    add(out, head.calls);
    add(out, uint8_t(head.from_start));
    add(out, head.chunks);
    return out;
}

// Packs the fields without gaps into 60 bytes: the last starts at offset 52 and is 8 long.
// info.used must be current, as chunk_bytes leaves it, because the check covers exactly that many
// bytes.
void encode_chunk_head(const ChunkInfo& info, const uint8_t* bytes, uint8_t (&out)[kChunkHeadBytes]) {
    const uint64_t check = chunk_check(bytes, info.used);
    std::memcpy(out, &info.seq, 8);
    std::memcpy(out + 8, &info.first, 4);
    std::memcpy(out + 12, &info.used, 4);
    std::memcpy(out + 16, &info.frame, 8);
    std::memcpy(out + 24, &info.call, 8);
    std::memcpy(out + 32, &info.snap, 4);
    std::memcpy(out + 36, &info.snap_frame, 8);
    std::memcpy(out + 44, &info.snap_call, 8);
    std::memcpy(out + 52, &check, 8);
}

void encode_end(uint64_t length_before, uint8_t (&out)[kEndBytes]) {
    std::memcpy(out, kReportEnd, 8);
    std::memcpy(out + 8, &length_before, 8);
}

ReadReport read_report(std::string_view bytes) {
    ReadReport result;
    Cursor c{bytes};
    char magic[8] = {};
    if (!c.take(magic, 8) || std::memcmp(magic, kReportMagic, 8) != 0) {
        result.error = "not a report of this module";
        return result;
    }
    const uint32_t format = c.value<uint32_t>();
    // A file that ends inside the number itself falls through to the truncated message below.
    if (!c.short_read && format != kReportFormat) {
        result.error = "a report of another format (" + std::to_string(format) + "); this replay reads format " +
                       std::to_string(kReportFormat);
        return result;
    }
    Report r;
    r.head.version = c.text(64);
    r.head.build = c.text(64);
    r.head.cause = c.text(256);
    r.head.frames = c.value<uint64_t>();
    r.head.calls = c.value<uint64_t>();
    r.head.from_start = c.value<uint8_t>() != 0;
    r.head.chunks = c.value<uint32_t>();
    if (c.short_read) {
        result.error = "truncated: the file ends inside its header";
        return result;
    }
    if (r.head.chunks > kChunks) {
        result.error = "damaged: it names " + std::to_string(r.head.chunks) + " chunks, more than a recorder holds";
        return result;
    }
    uint64_t previous = 0;
    for (uint32_t i = 0; i < r.head.chunks; ++i) {
        ChunkInfo info;
        info.seq = c.value<uint64_t>();
        info.first = c.value<uint32_t>();
        info.used = c.value<uint32_t>();
        info.frame = c.value<uint64_t>();
        info.call = c.value<uint64_t>();
        info.snap = c.value<uint32_t>();
        info.snap_frame = c.value<uint64_t>();
        info.snap_call = c.value<uint64_t>();
        const uint64_t check = c.value<uint64_t>();
        if (c.short_read || bytes.size() - c.at < info.used) {
            result.error = "truncated: the file ends inside chunk " + std::to_string(i + 1) + " of " +
                           std::to_string(r.head.chunks);
            return result;
        }
        // first is kChunkBytes in a chunk where no record starts. A snapshot has to start within
        // the used bytes and not before first, so such a chunk cannot name one.
        if (info.used > kChunkBytes || (info.first > info.used && info.first != kChunkBytes) ||
            (info.snap != kChunkBytes && (info.snap >= info.used || info.snap < info.first))) {
            result.error = "damaged: chunk " + std::to_string(i + 1) + " has impossible sizes";
            return result;
        }
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + c.at);
        if (chunk_check(data, info.used) != check) {
            result.error = "damaged: chunk " + std::to_string(i + 1) + " does not hold what was written";
            return result;
        }
        c.at += info.used;
        // The first chunk may have any number, since the ring drops old ones; each later one must
        // be exactly one higher.
        if (i > 0 && info.seq != previous + 1) {
            result.error = "damaged: chunk " + std::to_string(i + 1) + " does not follow the one before";
            return result;
        }
        previous = info.seq;
        if (info.snap != kChunkBytes && r.snapshot_at == kNoSnapshot) {
            // Worked out before this chunk is appended. In the first chunk, first 100 and snap 300
            // give 200; in the second, after a full first chunk cut by those 100 bytes, snap 40
            // gives 65436 + 40 = 65476.
            r.snapshot_at = r.stream.size() + info.snap - (i == 0 ? info.first : 0);
            r.snapshot_frame = info.snap_frame;
            r.snapshot_call = info.snap_call;
        }
        if (i == 0) {
            if (info.first == kChunkBytes) {
                result.error = "damaged: its first chunk holds no start of a record";
                return result;
            }
            r.first_frame = info.frame;
            r.first_call = info.call;
            // Bytes ahead of first belong to a record whose beginning the file does not hold, so
            // they are left out.
            r.stream.insert(r.stream.end(), data + info.first, data + info.used);
        } else {
            r.stream.insert(r.stream.end(), data, data + info.used);
        }
    }
    char end[8] = {};
    // Noted before the mark is read, because the stored length does not count the mark.
    const size_t before = c.at;
    if (!c.take(end, 8) || std::memcmp(end, kReportEnd, 8) != 0) {
        result.error = c.short_read ? "truncated: the file ends before its last mark" : "damaged: no end mark";
        return result;
    }
    const uint64_t length = c.value<uint64_t>();
    if (c.short_read || length != before) {
        result.error = "damaged: the end mark does not match the file's length";
        return result;
    }
    // Checked only once the chunks are joined, because a snapshot can run across several of them.
    if (r.snapshot_at != kNoSnapshot) {
        const size_t at = r.snapshot_at;
        uint32_t n = 0;
        // snap was below used, so at lies inside the stream and the subtraction cannot wrap. The
        // five bytes are the tag and the length, and having them keeps the next subtraction from
        // wrapping too.
        if (r.stream.size() - at < 5 || r.stream[at] != kTagSnapshot) {
            result.error = "damaged: its snapshot is not where its chunk says";
            return result;
        }
        std::memcpy(&n, r.stream.data() + at + 1, 4);
        if (n > kSnapshotBytes || r.stream.size() - at - 5 < n) {
            result.error = "damaged: its snapshot runs past the recording";
            return result;
        }
        std::string why;
        // Refuses a snapshot whose sections do not hold together now, rather than in the middle of
        // a replay.
        if (!state_sections(r.stream.data() + at + 5, n, &why)) {
            result.error = "damaged: " + why;
            return result;
        }
    }
    // A replay needs a known state to begin from: the run's start or a snapshot.
    if (!r.head.from_start && r.snapshot_at == kNoSnapshot) {
        result.error =
            "the recording starts after the run's start and holds no snapshot of the module's state to "
            "begin from";
        return result;
    }
    result.report = std::move(r);
    return result;
}

}  // namespace wk::rec
