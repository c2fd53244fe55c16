// The report file: what the recorder held when a report was asked for, as
// one file that the replay tool reads. Nothing here touches the disk.
//
// Layout (little-endian): "WKREPORT", u32 format, three texts (u32 length and
// bytes: the module's version, its build, why the report was made), u64
// frames and u64 calls when it was made, u8 whether it holds the run from its
// start, u32 chunk count; then each chunk: u64 seq, u32 first record, u32
// bytes, u64 frames before it, u64 calls before it, u32 first snapshot
// record, u64 frames and u64 calls before that, u64 check, the bytes;
// last "WKEND\0\0\0" and u64 the length of everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/recorder/recording.h"

namespace wk::rec {

inline constexpr char kReportMagic[8] = {'W', 'K', 'R', 'E', 'P', 'O', 'R', 'T'};
inline constexpr char kReportEnd[8] = {'W', 'K', 'E', 'N', 'D', 0, 0, 0};
inline constexpr uint32_t kReportFormat = 4;
inline constexpr std::string_view kReportExtension = ".wkr";

// The module's build as a report names it: a fingerprint of the native
// table, which every answer depends on (the same in both builds).
std::string build_name();

struct ReportHead {
    std::string version;
    std::string build;
    std::string cause;
    uint64_t frames = 0;
    uint64_t calls = 0;
    bool from_start = false;
    uint32_t chunks = 0;
};

// The header's bytes and one chunk's, as the writer writes them.
std::string encode_head(const ReportHead& head);
inline constexpr size_t kChunkHeadBytes = 60;
// Into out; no allocation (the writer calls it in frames of play).
void encode_chunk_head(const ChunkInfo& info, const uint8_t* bytes, uint8_t (&out)[kChunkHeadBytes]);
inline constexpr size_t kEndBytes = 16;
void encode_end(uint64_t length_before, uint8_t (&out)[kEndBytes]);

uint64_t chunk_check(const uint8_t* bytes, size_t n);

// A report as read back: its header and the recorded stream, from the first
// record of its first chunk, and where the first snapshot in it starts.
inline constexpr size_t kNoSnapshot = SIZE_MAX;
struct Report {
    ReportHead head;
    uint64_t first_frame = 0;  // frames ended before the stream starts
    uint64_t first_call = 0;
    std::vector<uint8_t> stream;
    size_t snapshot_at = kNoSnapshot;  // offset of its record in stream
    uint64_t snapshot_frame = 0;       // frames ended before it
    uint64_t snapshot_call = 0;        // records before it
    // The snapshot's state bytes (within stream), when there is one.
    const uint8_t* snapshot() const { return stream.data() + snapshot_at + 5; }
    size_t snapshot_bytes() const;
    // The stream after the snapshot's record.
    size_t after_snapshot() const { return snapshot_at + 5 + snapshot_bytes(); }
};

// Reads a report; on a truncated, damaged or foreign file the error says
// which, and nothing else is read.
struct ReadReport {
    std::optional<Report> report;
    std::string error;
};
ReadReport read_report(std::string_view bytes);

}  // namespace wk::rec
