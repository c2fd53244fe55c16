// The main of every unit test binary. The module keeps process-wide cells
// that are set once (the host, the verified natives, the simulated game), so
// two tests that each set them up cannot share a process. Run by hand, this
// main therefore runs each selected test in a child process of its own: the
// same binary, started again with the test's exact name as its filter. The
// tests are picked as GoogleTest picks them (--gtest_filter, --gtest_shuffle
// with --gtest_random_seed, --gtest_repeat, --gtest_brief, --gtest_fail_fast)
// and reported in its words.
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
        if (n > 0) child.output.append(buffer, size_t(n));
        else if (errno != EINTR) break;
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

std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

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

// One round over the tests, each in its own child. Returns whether all passed.
bool run_round(const std::vector<std::string>& base_args, const std::vector<std::string>& names, bool brief,
               bool fail_fast) {
    std::set<std::string> suites;
    for (const std::string& n : names) suites.insert(suite_of(n));
    std::printf("[==========] Running %s from %s, each in a process of its own.\n", plural(names.size(), "test").c_str(),
                plural(suites.size(), "test suite").c_str());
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
        switch (outcome_of(child, name)) {
            case Outcome::kPassed:
                ++passed;
                if (!brief) std::printf("[       OK ] %s (%lld ms)\n", name.c_str(), took);
                break;
            case Outcome::kSkipped:
                ++skipped;
                if (!brief) std::printf("%s[  SKIPPED ] %s (%lld ms)\n", test_body(child.output).c_str(), name.c_str(), took);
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
        if (!run_round(base_args, names, GTEST_FLAG_GET(brief), GTEST_FLAG_GET(fail_fast))) {
            all_passed = false;
            if (GTEST_FLAG_GET(fail_fast)) break;
        }
    }
    return all_passed ? 0 : 1;
}
