// The main of every unit test binary. The module keeps process-wide cells
// that are set once (the host, the verified natives, the simulated game), so
// two tests that each set them up cannot share a process. Run by hand, this
// main therefore runs each selected test in a child process of its own: the
// same binary, started again with the test's exact name as its filter. The
// tests are picked as GoogleTest picks them (--gtest_filter, --gtest_shuffle
// with --gtest_random_seed, --gtest_repeat, --gtest_brief, --gtest_fail_fast,
// and the shards of GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX) and reported in
// its words, and with --gtest_output=xml[:FILE] or json[:FILE] in one
// report as gtest writes it (of the last round); any other format is refused.
//
// In process, as plain GoogleTest: a child, a listing (--gtest_list_tests, as
// CTest's discovery runs it), and a filter that names one test exactly (as
// CTest runs each test), so CTest costs no extra process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kChildVariable = "WK_TEST_CHILD";

struct Child {
    int status = 0;  // as waitpid gives it
    std::string output;
};

// Runs this binary again with the arguments, WK_TEST_CHILD set and no
// sharding; returns its exit status and what it wrote to stdout and stderr.
Child run_self(const std::vector<std::string>& args) {
    Child child;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        child.status = -1;
        child.output = "pipe failed\n";
        return child;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv(kChildVariable, "1", 1);
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
        unsetenv("GTEST_OUTPUT");  // the parent writes the one report
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        std::perror("execv /proc/self/exe");
        _exit(127);
    }
    close(pipe_ends[1]);
    if (pid < 0) {
        close(pipe_ends[0]);
        child.status = -1;
        child.output = "fork failed\n";
        return child;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            child.output.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(pipe_ends[0]);
    while (waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    return child;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The full names that gtest selects, from a listing by a child:
// "Suite." lines, each followed by "  Name" lines ("  # ..." comments after
// either are left out).
bool selected_tests(const std::vector<std::string>& base_args, const std::string& filter,
                    std::vector<std::string>& names) {
    std::vector<std::string> args = base_args;
    args.push_back("--gtest_list_tests");
    args.push_back("--gtest_filter=" + filter);
    const Child listing = run_self(args);
    if (!WIFEXITED(listing.status) || WEXITSTATUS(listing.status) != 0) {
        std::fputs(listing.output.c_str(), stdout);
        return false;
    }
    std::string suite;
    for (const std::string& line : lines_of(listing.output)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            suite = line.substr(0, line.find(' '));
        } else if (line.size() > 2 && !suite.empty()) {
            const std::string rest = line.substr(2);
            names.push_back(suite + rest.substr(0, rest.find(' ')));
        }
    }
    return true;
}

std::string suite_of(const std::string& full_name) { return full_name.substr(0, full_name.find('.')); }

// gtest's rule: a suite or test name that starts with DISABLED_, also after
// a parameter prefix ("Prefix/DISABLED_...").
bool disabled(const std::string& full_name) {
    const size_t dot = full_name.find('.');
    for (const std::string& part : {full_name.substr(0, dot), full_name.substr(dot + 1)}) {
        if (part.rfind("DISABLED_", 0) == 0 || part.find("/DISABLED_") != std::string::npos) return true;
    }
    return false;
}

std::string plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// What the child reported between its own RUN line and its result line.
std::string test_body(const std::string& output) {
    std::string body;
    bool inside = false;
    for (const std::string& line : lines_of(output)) {
        if (line.rfind("[ RUN      ]", 0) == 0) {
            inside = true;
            continue;
        }
        if (inside && (line.rfind("[  FAILED  ]", 0) == 0 || line.rfind("[       OK ]", 0) == 0 ||
                       line.rfind("[  SKIPPED ]", 0) == 0))
            break;
        if (inside) body += line + "\n";
    }
    // A child that died before its RUN line or without a result: all of it.
    return inside ? body : output;
}

enum class Outcome { kPassed, kSkipped, kFailed };

// One test's result, for the XML report.
struct Result {
    std::string name;
    Outcome outcome = Outcome::kPassed;
    long long ms = 0;
    std::string text;  // what a failing or skipped test said
};

std::string xml_escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#x0A;";
                break;
            default:
                if (c < 0x20 && c != '\t')
                    out += "&#x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15] + ";";
                else
                    out += char(c);
        }
    }
    return out;
}

std::string seconds(long long ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", double(ms) / 1000);
    return buffer;
}

// The results by test suite, the suites in the order they first ran.
struct Suites {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Result*>> tests;
    size_t failures = 0;
};

Suites suites_of(const std::vector<Result>& results) {
    Suites s;
    for (const Result& r : results) {
        const std::string suite = suite_of(r.name);
        if (s.tests.find(suite) == s.tests.end()) s.order.push_back(suite);
        s.tests[suite].push_back(&r);
        if (r.outcome == Outcome::kFailed) ++s.failures;
    }
    return s;
}

// gtest makes the report's folder too.
std::ofstream report_file(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    return std::ofstream(path, std::ios::binary);
}

// The report as gtest writes it: test suites in the order they first ran,
// each test with its time, a failure's text in CDATA.
bool write_xml(const std::string& path, const std::vector<Result>& results, long long total_ms) {
    const Suites grouped = suites_of(results);
    const std::vector<std::string>& order = grouped.order;
    std::map<std::string, std::vector<const Result*>> suites = grouped.tests;
    const size_t failures = grouped.failures;
    std::ofstream out = report_file(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites tests=\"" << results.size() << "\" failures=\"" << failures
        << "\" disabled=\"0\" errors=\"0\" time=\"" << seconds(total_ms) << "\" name=\"AllTests\">\n";
    for (const std::string& suite : order) {
        size_t failed = 0, skipped = 0;
        long long ms = 0;
        for (const Result* r : suites[suite]) {
            failed += r->outcome == Outcome::kFailed;
            skipped += r->outcome == Outcome::kSkipped;
            ms += r->ms;
        }
        out << "  <testsuite name=\"" << xml_escaped(suite) << "\" tests=\"" << suites[suite].size() << "\" failures=\""
            << failed << "\" disabled=\"0\" skipped=\"" << skipped << "\" errors=\"0\" time=\"" << seconds(ms)
            << "\">\n";
        for (const Result* r : suites[suite]) {
            out << "    <testcase name=\"" << xml_escaped(r->name.substr(suite.size() + 1))
                << "\" status=\"run\" result=\"" << (r->outcome == Outcome::kSkipped ? "skipped" : "completed")
                << "\" time=\"" << seconds(r->ms) << "\" classname=\"" << xml_escaped(suite) << "\"";
            if (r->outcome == Outcome::kPassed) {
                out << " />\n";
                continue;
            }
            std::string cdata = r->text;
            for (size_t at = 0; (at = cdata.find("]]>", at)) != std::string::npos; at += 15)
                cdata.replace(at, 3, "]]>]]&gt;<![CDATA[");
            const std::string first_line = r->text.substr(0, r->text.find('\n'));
            out << ">\n      <" << (r->outcome == Outcome::kFailed ? "failure" : "skipped") << " message=\""
                << xml_escaped(first_line) << "\" type=\"\"><![CDATA[" << cdata << "]]></"
                << (r->outcome == Outcome::kFailed ? "failure" : "skipped") << ">\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    out.close();
    return bool(out);
}

std::string json_escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                    out += buffer;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

// The report as gtest writes it in JSON: the same suites and tests as the
// XML one, times in seconds with an "s", a failure's text as one string.
bool write_json(const std::string& path, const std::vector<Result>& results, long long total_ms) {
    const Suites grouped = suites_of(results);
    const std::vector<std::string>& order = grouped.order;
    std::map<std::string, std::vector<const Result*>> suites = grouped.tests;
    const size_t failures = grouped.failures;
    std::ofstream out = report_file(path);
    out << "{\n  \"tests\": " << results.size() << ",\n  \"failures\": " << failures
        << ",\n  \"disabled\": 0,\n  \"errors\": 0,\n  \"time\": \"" << seconds(total_ms)
        << "s\",\n  \"name\": \"AllTests\",\n  \"testsuites\": [";
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& suite = order[i];
        size_t failed = 0;
        long long ms = 0;
        for (const Result* r : suites[suite]) {
            failed += r->outcome == Outcome::kFailed;
            ms += r->ms;
        }
        out << (i == 0 ? "\n" : ",\n") << "    {\n      \"name\": \"" << json_escaped(suite)
            << "\",\n      \"tests\": " << suites[suite].size() << ",\n      \"failures\": " << failed
            << ",\n      \"disabled\": 0,\n      \"errors\": 0,\n      \"time\": \"" << seconds(ms)
            << "s\",\n      \"testsuite\": [";
        const std::vector<const Result*>& tests = suites[suite];
        for (size_t j = 0; j < tests.size(); ++j) {
            const Result& r = *tests[j];
            out << (j == 0 ? "\n" : ",\n") << "        {\n          \"name\": \""
                << json_escaped(r.name.substr(suite.size() + 1)) << "\",\n          \"status\": \"RUN\",\n"
                << "          \"result\": \"" << (r.outcome == Outcome::kSkipped ? "SKIPPED" : "COMPLETED")
                << "\",\n          \"time\": \"" << seconds(r.ms) << "s\",\n          \"classname\": \""
                << json_escaped(suite) << "\"";
            if (r.outcome == Outcome::kFailed)
                out << ",\n          \"failures\": [\n            {\n              \"failure\": \""
                    << json_escaped(r.text) << "\",\n              \"type\": \"\"\n            }\n          ]";
            out << "\n        }";
        }
        out << "\n      ]\n    }";
    }
    out << "\n  ]\n}\n";
    out.close();
    return bool(out);
}

// What --gtest_output asks for: "xml" is test_detail.xml, "xml:FILE" that
// file, "xml:DIR/" a file after the binary in DIR; the same for "json".
struct Report {
    enum class Format { kNone, kXml, kJson } format = Format::kNone;
    std::string path;
};

// False when the request names a format this main cannot write.
bool report_of(const std::string& output, const char* argv0, Report& report) {
    report = Report{};
    if (output.empty()) return true;
    const std::string format = output.substr(0, output.find(':'));
    if (format == "xml")
        report.format = Report::Format::kXml;
    else if (format == "json")
        report.format = Report::Format::kJson;
    else
        return false;
    std::string path = output.size() > format.size() ? output.substr(format.size() + 1) : "";
    if (path.empty()) {
        path = "test_detail." + format;
    } else if (path.back() == '/') {
        std::string binary = argv0;
        binary = binary.substr(binary.find_last_of('/') + 1);
        path += binary + "." + format;
    }
    report.path = path;
    return true;
}

Outcome outcome_of(const Child& child, const std::string& name) {
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) return Outcome::kFailed;
    if (child.output.find("[  SKIPPED ] " + name + " (") != std::string::npos) return Outcome::kSkipped;
    if (child.output.find("[       OK ] " + name + " (") != std::string::npos) return Outcome::kPassed;
    return Outcome::kFailed;  // exited cleanly without running the test
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "exited with status " + std::to_string(WEXITSTATUS(status)) + "\n";
    return {};
}

// One round over the tests, each in its own child. Returns whether all
// passed; each test's result goes to results.
bool run_round(const std::vector<std::string>& base_args, const std::vector<std::string>& names, bool brief,
               bool fail_fast, std::vector<Result>& results, long long& total_ms) {
    results.clear();
    std::set<std::string> suites;
    for (const std::string& n : names) suites.insert(suite_of(n));
    std::printf("[==========] Running %s from %s, each in a process of its own.\n",
                plural(names.size(), "test").c_str(), plural(suites.size(), "test suite").c_str());
    const auto round_start = std::chrono::steady_clock::now();
    std::vector<std::string> failed;
    size_t passed = 0, skipped = 0, ran = 0;
    for (const std::string& name : names) {
        if (fail_fast && !failed.empty()) break;
        ++ran;
        if (!brief) std::printf("[ RUN      ] %s\n", name.c_str());
        std::fflush(stdout);
        std::vector<std::string> args = base_args;
        args.push_back("--gtest_filter=" + name);
        const auto start = std::chrono::steady_clock::now();
        const Child child = run_self(args);
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const Outcome outcome = outcome_of(child, name);
        results.push_back(Result{name, outcome, took, {}});
        if (outcome != Outcome::kPassed) results.back().text = test_body(child.output) + how_it_ended(child.status);
        switch (outcome) {
            case Outcome::kPassed:
                ++passed;
                if (!brief) std::printf("[       OK ] %s (%lld ms)\n", name.c_str(), took);
                break;
            case Outcome::kSkipped:
                ++skipped;
                if (!brief)
                    std::printf("%s[  SKIPPED ] %s (%lld ms)\n", test_body(child.output).c_str(), name.c_str(), took);
                break;
            case Outcome::kFailed:
                failed.push_back(name);
                std::printf("%s%s[  FAILED  ] %s (%lld ms)\n", test_body(child.output).c_str(),
                            how_it_ended(child.status).c_str(), name.c_str(), took);
                break;
        }
    }
    const long long total =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - round_start).count();
    total_ms = total;
    std::printf("[==========] %s from %s ran. (%lld ms total)\n", plural(ran, "test").c_str(),
                plural(suites.size(), "test suite").c_str(), total);
    std::printf("[  PASSED  ] %s.\n", plural(passed, "test").c_str());
    if (skipped > 0) std::printf("[  SKIPPED ] %s.\n", plural(skipped, "test").c_str());
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %s, listed below:\n", plural(failed.size(), "test").c_str());
        for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
        std::printf("\n%zu FAILED TEST%s\n", failed.size(), failed.size() == 1 ? "" : "S");
    }
    std::fflush(stdout);
    return failed.empty();
}

// A filter that can match one name only: no wildcard, no list, no exclusion.
bool names_one_test(const std::string& filter) { return filter.find_first_of("*?:-") == std::string::npos; }

// The flags the parent acts on itself (a child must still print its OK line);
// every other argument goes to each child.
bool parent_only(const std::string& arg) {
    for (const char* flag : {"--gtest_filter", "--gtest_shuffle", "--gtest_random_seed", "--gtest_repeat",
                             "--gtest_output", "--gtest_fail_fast", "--gtest_brief"}) {
        const size_t n = std::strlen(flag);
        if (arg.compare(0, n, flag) == 0 && (arg.size() == n || arg[n] == '=')) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> base_args;
    for (int i = 0; i < argc; ++i) {
        if (i == 0 || !parent_only(argv[i])) base_args.push_back(argv[i]);
    }
    testing::InitGoogleTest(&argc, argv);

    const std::string filter = GTEST_FLAG_GET(filter);
    if (std::getenv(kChildVariable) != nullptr || GTEST_FLAG_GET(list_tests) ||
        !GTEST_FLAG_GET(internal_run_death_test).empty() || (names_one_test(filter) && GTEST_FLAG_GET(repeat) == 1))
        return RUN_ALL_TESTS();

    std::vector<std::string> names;
    if (!selected_tests(base_args, filter, names)) return 1;
    // The listing names disabled tests too.
    if (!GTEST_FLAG_GET(also_run_disabled_tests)) std::erase_if(names, disabled);
    if (filter != "*") std::printf("Note: Google Test filter = %s\n", filter.c_str());

    // gtest's sharding: of the tests selected, in listing order, shard k of
    // n runs those whose position is k modulo n.
    const char* total_shards = std::getenv("GTEST_TOTAL_SHARDS");
    const char* shard_index = std::getenv("GTEST_SHARD_INDEX");
    if (total_shards != nullptr && shard_index != nullptr) {
        char* end_total = nullptr;
        char* end_index = nullptr;
        const long total = std::strtol(total_shards, &end_total, 10);
        const long index = std::strtol(shard_index, &end_index, 10);
        if (*end_total != 0 || *end_index != 0 || total < 1 || index < 0 || index >= total) {
            std::fprintf(stderr, "Invalid environment variables: GTEST_TOTAL_SHARDS=%s, GTEST_SHARD_INDEX=%s\n",
                         total_shards, shard_index);
            return 1;
        }
        if (const char* status_file = std::getenv("GTEST_SHARD_STATUS_FILE"))
            std::ofstream touch(status_file, std::ios::app);
        std::vector<std::string> shard;
        for (size_t i = 0; i < names.size(); ++i)
            if (long(i % size_t(total)) == index) shard.push_back(names[i]);
        names.swap(shard);
    }
    Report report;
    if (!report_of(GTEST_FLAG_GET(output), argv[0], report)) {
        std::fprintf(stderr, "--gtest_output=%s: only xml[:FILE] and json[:FILE] reports can be written\n",
                     GTEST_FLAG_GET(output).c_str());
        return 1;
    }

    const int repeat = GTEST_FLAG_GET(repeat);
    uint32_t seed = uint32_t(GTEST_FLAG_GET(random_seed));
    if (seed == 0) seed = uint32_t(std::time(nullptr)) % 99999 + 1;
    bool all_passed = true;
    for (int round = 0; repeat < 0 || round < repeat; ++round) {
        if (repeat != 1) std::printf("\nRepeating all tests (iteration %d) . . .\n\n", round + 1);
        if (GTEST_FLAG_GET(shuffle)) {
            std::printf("Note: Randomizing tests' orders with a seed of %u .\n", seed);
            std::mt19937 random(seed);
            std::shuffle(names.begin(), names.end(), random);
            seed = seed % 99999 + 1;  // the next round's, as gtest moves on
        }
        std::vector<Result> results;
        long long total_ms = 0;
        const bool passed =
            run_round(base_args, names, GTEST_FLAG_GET(brief), GTEST_FLAG_GET(fail_fast), results, total_ms);
        const bool written = report.format == Report::Format::kXml    ? write_xml(report.path, results, total_ms)
                             : report.format == Report::Format::kJson ? write_json(report.path, results, total_ms)
                                                                      : true;
        if (!written) {
            std::fprintf(stderr, "cannot write the report %s\n", report.path.c_str());
            all_passed = false;
        }
        if (!passed) {
            all_passed = false;
            if (GTEST_FLAG_GET(fail_fast)) break;
        }
    }
    return all_passed ? 0 : 1;
}
