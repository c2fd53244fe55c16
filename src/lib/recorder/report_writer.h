// Reports: the recorder's memory written beside the log as one file, over
// the frames after it was asked for, a bounded piece per frame, so no frame
// waits for the disk longer than a busy frame's work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wk {
class StateWriter;
class StateReader;
}  // namespace wk

namespace wk::rec {

enum class ReportCause : uint8_t { key, fault };

inline constexpr size_t kReportPieceBytes = 128 * 1024;  // written per frame
inline constexpr std::string_view kReportWritten = "report";
inline constexpr std::string_view kReportFailed = "report: not written";

// Asks for a report, which the next frames write (after the one being
// written, if any). Refused after the run's one fault report, and for a key
// less than 10 s after the last key report. Returns the file's name when
// accepted. In a replay it decides the same and writes nothing.
std::string request_report(ReportCause cause, std::string_view why) noexcept;

// One frame's share of the writing: called once per frame, on the script
// thread, where the frame ends.
void report_step();

// Whether report_step has work (a report asked for or being written): the
// frame's end calls it only then.
inline bool g_report_due = false;
inline bool report_due() { return g_report_due; }

// Writes a report to path at once, in this frame (the test bed, at the end
// of a run). False when it could not be written whole.
bool write_report_now(const std::string& path, std::string_view why);

// Whether a report is being written.
bool report_writing();

// "Wardkeep-report-<yyyymmdd>-<hhmmss>.wkr" for a UTC time.
std::string report_file_name(int64_t utc_micros);

// The writer's decisions as a snapshot holds them.
void save_report_state(StateWriter& w);
bool load_report_state(StateReader& r);

}  // namespace wk::rec
