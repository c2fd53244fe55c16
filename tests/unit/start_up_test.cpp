// Start-up: host binding, one working copy per process, the log file and the
// two registrations, and their release at unload.
#include "src/lib/start_up.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sim/host.h"
#include "sim/sim_platform.h"
#include "src/keys/keyboard_state.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

// Drives on_dll_main through attach, detach and the thread notifications against a simulated host,
// then checks the traces left outside: the host's call list, the open mutexes, the open log files
// and the log's text. Each attach test first installs or removes the host and places the module
// path, since attach looks for both. Other tests call bind_host directly, or check the path and
// UTF-16 helpers with no host at all. The address of this variable ties the steps together: the
// path is set for it, and attach and detach are given it.
char g_module;  // its address stands in for the module handle

struct StartUp : ::testing::Test {
    std::string folder;
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/wk-start-XXXXXX";
        folder = mkdtemp(tmpl);
    }
    // Must run before the attach, which takes the log's folder from this path. Each char is
    // widened by itself, which is right for ASCII folders only.
    void place_module(const std::string& dir) {
        std::u16string path;
        for (char c : dir + "/Wardkeep.dll") path.push_back(char16_t(c));
        sim::set_module_file_name(&g_module, path);
    }
    // The fallback text makes a missing file show up as a readable mismatch instead of reading an
    // empty optional.
    std::string log_text() { return platform::read_file(folder + "/Wardkeep.log").value_or("<no log file>"); }
};

}  // namespace

TEST_F(StartUp, AttachWritesTheLoadedEventAndRegistersBoth) {
    sim::SimHost host(sim::HostOptions{});
    host.install();
    place_module(folder);
    EXPECT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);

    std::string text = log_text();
    // substr throws when its start lies past the end, so a short or missing log has to stop the
    // test here. The first 27 characters are left out of the comparison.
    ASSERT_GE(text.size(), 27u);
    EXPECT_EQ(text.substr(27), "  INFO wardkeep: wardkeep: loaded dir=" + folder + " hook=0x000001 version=0.4.0\n");
    EXPECT_EQ(host.host_calls(), (std::vector<std::string>{"keyboardHandlerRegister", "scriptRegister"}));
    EXPECT_EQ(host.registered_module(), &g_module);
    // The handler the host has (the recorder's, in front of the key table)
    // hands each event on to the key table.
    ASSERT_NE(host.registered_keyboard(), nullptr);
    // Calls the handler as the host would, with key code 0x41, to prove that the registered
    // function reaches the table key_down reads.
    host.registered_keyboard()(0x41, 1, 0, 0, 0, 0, 0);
    EXPECT_TRUE(key_down(0x41));

    EXPECT_EQ(sim::open_log_files(), 1);
    // A null third argument means the library is being unloaded while the process lives on, so all
    // that attach took has to be given back.
    EXPECT_EQ(on_dll_main(&g_module, kProcessDetach, nullptr), 1);
    // host_calls keeps growing, so the two registrations still lead the list. The keyboard handler
    // goes first in both directions.
    EXPECT_EQ(host.host_calls(), (std::vector<std::string>{"keyboardHandlerRegister", "scriptRegister",
                                                           "keyboardHandlerUnregister", "scriptUnregister"}));
    EXPECT_TRUE(sim::open_mutexes().empty());
    EXPECT_EQ(sim::open_log_files(), 0);
    // Events after the unload are dropped, not written to a closed file.
    log::info(log::kStartup, "after the unload");
    EXPECT_EQ(log_text().find("after the unload"), std::string::npos);
    // A second detach releases nothing twice.
    on_dll_main(&g_module, kProcessDetach, nullptr);
    EXPECT_EQ(host.host_calls().size(), 4u);
}

TEST_F(StartUp, ProcessExitAndThreadNotificationsTouchNothing) {
    sim::SimHost host(sim::HostOptions{});
    host.install();
    place_module(folder);
    ASSERT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    const std::string log_after_attach = log_text();

    // Thread attach (2) and detach (3) still arrive for every game thread.
    EXPECT_EQ(on_dll_main(&g_module, 2, nullptr), 1);
    EXPECT_EQ(on_dll_main(&g_module, 3, nullptr), 1);
    // The process ends: `reserved` is set, and the host may be half gone.
    char ending;
    // Only the pointer being non-null matters; what it points at is never set.
    EXPECT_EQ(on_dll_main(&g_module, kProcessDetach, &ending), 1);

    EXPECT_EQ(host.host_calls(), (std::vector<std::string>{"keyboardHandlerRegister", "scriptRegister"}));
    EXPECT_EQ(sim::open_mutexes().size(), 1u);  // left for the system to close
    EXPECT_EQ(sim::open_log_files(), 1);
    // Both callbacks stay registered, as unregistering would mean calling into a host that may
    // already be gone.
    EXPECT_NE(host.registered_script(), nullptr);
    EXPECT_NE(host.registered_keyboard(), nullptr);
    EXPECT_EQ(log_text(), log_after_attach);
}

TEST_F(StartUp, MissingRequiredExportLeavesTheModuleIdle) {
    // The names in HostOptions are the exports this host lacks. One missing required name is
    // enough for bind_host to give null, and the attach then stops before it makes a log, a mutex
    // or a registration.
    sim::SimHost host(sim::HostOptions{{"drawText"}});
    host.install();
    place_module(folder);
    // Attach still reports 1: a zero here would tell Windows that loading the library failed.
    EXPECT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    EXPECT_EQ(bind_host(), nullptr);
    EXPECT_FALSE(platform::is_file(folder + "/Wardkeep.log"));
    EXPECT_TRUE(host.host_calls().empty());
    EXPECT_TRUE(sim::open_mutexes().empty());
    // Detach after an idle attach must not unregister what was never registered.
    EXPECT_EQ(on_dll_main(&g_module, kProcessDetach, nullptr), 1);
    EXPECT_TRUE(host.host_calls().empty());
}

TEST_F(StartUp, OptionalExportsMayBeMissing) {
    // Here a missing export leaves a null pointer in the table and the binding still succeeds, so
    // callers have to test these two before use.
    sim::SimHost host(sim::HostOptions{{"getPadState", "spawnPed"}});
    host.install();
    const HostApi* api = bind_host();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->getPadState, nullptr);
    EXPECT_EQ(api->spawnPed, nullptr);
    EXPECT_NE(api->scriptWait, nullptr);
}

TEST_F(StartUp, NoHostLibraryLeavesTheModuleIdle) {
    // Removes the host before the attach, so the lookup finds no library at all, not one with
    // gaps.
    sim::SimHost::uninstall();
    place_module(folder);
    EXPECT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    EXPECT_FALSE(platform::is_file(folder + "/Wardkeep.log"));
    EXPECT_TRUE(sim::open_mutexes().empty());
}

TEST_F(StartUp, ASecondCopyFindsTheMutexAndStaysIdle) {
    sim::SimHost host(sim::HostOptions{});
    host.install();
    place_module(folder);
    // The name ends in the process id, so copies in two processes don't block each other, while a
    // second copy in the same process meets this mutex.
    std::u16string name = u"Local\\Wardkeep-";
    for (char c : std::to_string(platform::current_process_id())) name.push_back(char16_t(c));
    platform::MutexResult first = platform::create_named_mutex(name.c_str());
    // If the name were already taken, the attach below would be idle for another reason and the
    // test would prove nothing.
    ASSERT_FALSE(first.already_existed);

    EXPECT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    EXPECT_FALSE(platform::is_file(folder + "/Wardkeep.log"));
    EXPECT_TRUE(host.host_calls().empty());
    // Its own handle was closed; only the first copy's remains.
    EXPECT_EQ(sim::open_mutexes(), std::vector<std::u16string>{name});
    on_dll_main(&g_module, kProcessDetach, nullptr);
    EXPECT_TRUE(host.host_calls().empty());
}

// What the logs of earlier runs become at a start, by what the folder held.
TEST_F(StartUp, TheLastRunsLogIsKeptAsThePreviousOne) {
    // An empty string is a file without bytes, while nullopt is no file. So an empty last log
    // still replaces "run 1", but an absent one leaves it. In both held rows the move fails, "run
    // 1" stays as the previous log and "run 2" is lost.
    struct Case {
        const char* name;
        std::optional<std::string> log, previous;  // before the start; empty: no file
        const char* held;  // a file another program holds open, sharing no deletion
        std::optional<std::string> previous_after;
    } cases[] = {
        {"first run", std::nullopt, std::nullopt, nullptr, std::nullopt},
        {"second run", "run 1\n", std::nullopt, nullptr, "run 1\n"},
        {"third run", "run 2\n", "run 1\n", nullptr, "run 2\n"},
        {"an empty last log", "", "run 1\n", nullptr, ""},
        {"no last log", std::nullopt, "run 1\n", nullptr, "run 1\n"},
        {"the last log cannot be moved", "run 2\n", "run 1\n", "Wardkeep.log", "run 1\n"},
        {"the previous log cannot be replaced", "run 2\n", "run 1\n", "Wardkeep-previous.log", "run 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so no row finds the logs of the one before.
        char tmpl[] = "/tmp/wk-start-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        if (c.log) {
            ASSERT_TRUE(platform::write_file(dir + "/Wardkeep.log", *c.log));
        }
        if (c.previous) {
            ASSERT_TRUE(platform::write_file(dir + "/Wardkeep-previous.log", *c.previous));
        }
        const std::string held = c.held != nullptr ? sim::local_path(dir + "/" + c.held) : std::string();
        // The hold starts after the files are written and ends before they are read back, so it
        // covers just the attach and detach.
        if (c.held != nullptr) sim::set_file_held(held, true);
        sim::SimHost host(sim::HostOptions{});
        host.install();
        place_module(dir);
        ASSERT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
        on_dll_main(&g_module, kProcessDetach, nullptr);
        if (c.held != nullptr) sim::set_file_held(held, false);

        EXPECT_EQ(platform::read_file(dir + "/Wardkeep-previous.log"), c.previous_after);
        // The new log is this run's alone, moved or not.
        const std::string log = platform::read_file(dir + "/Wardkeep.log").value_or("<none>");
        // Every earlier log holds "run ", so finding it would mean the new run appended to an old
        // log it couldn't move.
        EXPECT_EQ(log.find("run "), std::string::npos) << log;
        EXPECT_NE(log.find("wardkeep: loaded"), std::string::npos) << log;
    }
}

TEST_F(StartUp, AnUnopenableLogFileStillStartsTheModule) {
    sim::SimHost host(sim::HostOptions{});
    host.install();
    // The folder doesn't exist, so the log can't be created, yet both registrations must still
    // happen.
    place_module(folder + "/no-such-folder");
    EXPECT_EQ(on_dll_main(&g_module, kProcessAttach, nullptr), 1);
    EXPECT_EQ(host.host_calls(), (std::vector<std::string>{"keyboardHandlerRegister", "scriptRegister"}));
}

// A drive root keeps its backslash, because "C:" alone means the current folder of that drive.
// join_path adds a separator only when the folder is neither empty nor ends in one.
TEST(ModuleFolder, DirectoryPartOfTheModulePath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"D:\\Games\\scripts\\Wardkeep.dll", "D:\\Games\\scripts"},
        {"C:\\Wardkeep.dll", "C:\\"},
        {"Wardkeep.dll", ""},
        {"", ""},
        {"\\\\server\\share\\Wardkeep.dll", "\\\\server\\share"},
    };
    for (const Case& c : cases) EXPECT_EQ(directory_part(c.path), c.folder) << c.path;
    EXPECT_EQ(join_path("", "Wardkeep.log"), "Wardkeep.log");
    EXPECT_EQ(join_path("C:\\", "Wardkeep.log"), "C:\\Wardkeep.log");
    EXPECT_EQ(join_path("D:\\Games", "Wardkeep.log"), "D:\\Games\\Wardkeep.log");
}

TEST(ModuleFolder, Utf16WithUnpairedSurrogatesBecomesReplacementCharacters) {
    std::u16string units = u"C:\\Sp\u00e9l\\";
    units.push_back(char16_t(0xD83D));  // a lone high surrogate
    // The x keeps the two halves apart; side by side, D83D and DE00 would form a valid pair and
    // decode to one character.
    units += u"x";
    units.push_back(char16_t(0xDE00));  // a lone low surrogate
    units += u"\U0001F600";             // a proper pair
    // Each lone half becomes EF BF BD, the UTF-8 form of U+FFFD, and the real pair becomes the
    // four bytes of U+1F600.
    EXPECT_EQ(utf16_to_utf8(units), "C:\\Sp\xC3\xA9l\\\xEF\xBF\xBDx\xEF\xBF\xBD\xF0\x9F\x98\x80");
}
