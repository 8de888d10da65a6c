/*
 * Runs small system programs through ChildProcess and checks what arrives on the pipe and how the
 * child ended. The usual order is start, read the output to its end, then wait, because a child
 * facing a full pipe cannot exit until someone reads. Other tests cover polling without blocking,
 * killing, destruction of a running child and failed starts. LineAssembler, which the helper uses
 * to split output, is tested here too.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "temp_dir.h"

using namespace platform;

namespace {

// The shell is used here only as a convenient child; ChildProcess itself never
// runs one.
const std::filesystem::path kShell = "/bin/sh";

// finish supplies a last line that has no newline, such as "no end" below.
std::vector<std::string> lines_of(const std::string& output) {
    LineAssembler lines;
    auto result = lines.feed(output);
    if (auto tail = lines.finish()) result.push_back(*tail);
    return result;
}

TEST(ChildProcess, ArgumentsReachTheChildUntouchedByAnyShell) {
    const std::vector<std::string> tricky = {"two words", "$HOME", "; touch /tmp/x", "*", "'\"", ""};
    // With -c, the shell takes the word after the script as $0. The "sh" fills that place, so the
    // tricky arguments start at $1 and "$@" passes them on unsplit.
    std::vector<std::string> args = {"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"};
    args.insert(args.end(), tricky.begin(), tricky.end());
    ChildProcess child;
    child.start(kShell, args);
    const auto output = lines_of(child.read_all());
    EXPECT_EQ(output, (std::vector<std::string>{"[two words]", "[$HOME]", "[; touch /tmp/x]", "[*]", "['\"]", "[]"}));
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcess, StdoutAndStderrShareOnePipeAndTheExitCodeIsReported) {
    ChildProcess child;
    child.start(kShell, {"-c", "echo out; echo err >&2; printf 'crlf\\r\\nno end'; exit 3"});
    EXPECT_EQ(lines_of(child.read_all()), (std::vector<std::string>{"out", "err", "crlf", "no end"}));
    const ExitStatus status = child.wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 3);
    EXPECT_FALSE(status.success());
}

TEST(ChildProcess, RunsInTheWorkingDirectoryGiven) {
    TempDir dir;
    ChildProcess child;
    child.start("/bin/pwd", {}, dir.path());
    // The temporary path may contain symbolic links that pwd reports resolved, so the expected
    // path is resolved as well.
    EXPECT_EQ(lines_of(child.read_all()), std::vector<std::string>{std::filesystem::canonical(dir.path()).string()});
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcess, OutputLargerThanThePipeIsReadCompletely) {
    ChildProcess child;
    // 300000 bytes exceed the default Linux pipe capacity of 65536, so the child blocks unless the
    // parent keeps reading.
    child.start("/usr/bin/head", {"-c", "300000", "/dev/zero"});
    EXPECT_EQ(child.read_all().size(), 300000u);
    EXPECT_TRUE(child.output_closed());
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcess, ReadsDoNotBlockAndKillEndsTheChild) {
    ChildProcess child;
    // exec replaces the shell with sleep under the same pid, so the signal reaches the process
    // that holds the pipe and leaves no orphan.
    child.start(kShell, {"-c", "echo ready; exec sleep 60"});
    ASSERT_TRUE(child.wait_readable(10000));
    std::string seen;
    // One read may return part of the line, so pieces are gathered until the newline.
    while (seen.find('\n') == std::string::npos) {
        child.wait_readable(10000);
        seen += child.read_available();
    }
    EXPECT_EQ(seen, "ready\n");
    EXPECT_EQ(child.read_available(), "");  // sleeping child: nothing, and no wait
    EXPECT_FALSE(child.try_wait().has_value());

    EXPECT_TRUE(kill_process(child.pid()));
    const ExitStatus status = child.wait();
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    // The system may give a reaped child's pid to another process, so no signal may be sent any
    // more.
    EXPECT_FALSE(child.kill());  // already reaped
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
    pid_t pid;
    {
        ChildProcess child;
        child.start(kShell, {"-c", "exec sleep 60"});
        pid = child.pid();
    }
    // Gone, not a zombie (signal 0 only asks whether the process exists).
    EXPECT_EQ(::kill(pid, 0), -1);
    // errno must be checked directly after kill, before another call can overwrite it.
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, StartFailuresNameTheProgram) {
    TempDir dir;
    struct Case {
        std::filesystem::path program;
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {dir / "missing-program", {}},
        {dir.path(), {}},                   // a folder is no program
        {"/bin/pwd", dir / "no-such-dir"},  // the working directory must exist
        {"sh", {}},                         // not looked up in PATH
    };
    for (const auto& c : cases) {
        ChildProcess child;
        try {
            child.start(c.program, {}, c.folder);
            FAIL() << "started " << c.program;
        } catch (const ChildProcessError& e) {
            EXPECT_NE(std::string(e.what()).find(c.program.string()), std::string::npos) << e.what();
        }
        EXPECT_FALSE(child.started());
    }
}

TEST(LineAssembler, LinesSplitAcrossBlocksAndCrLfAcrossTheBoundary) {
    LineAssembler lines;
    std::vector<std::string> all;
    // The "\r" ending the second block waits for the "\n" that opens the third, giving "abc". The
    // fourth block completes "fg" and adds an empty line; "tail\r" stays back until finish, which
    // also drops its carriage return.
    for (std::string_view block : {"ab", "c\r", "\nde\nf", "g\r\n\r\n", "tail\r"}) {
        auto got = lines.feed(block);
        all.insert(all.end(), got.begin(), got.end());
    }
    EXPECT_EQ(all, (std::vector<std::string>{"abc", "de", "fg", ""}));
    EXPECT_EQ(lines.finish(), std::optional<std::string>("tail"));
    EXPECT_EQ(lines.finish(), std::nullopt);
}

}  // namespace
