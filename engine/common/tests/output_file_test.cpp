/*
 * Checks what engine::delete_earlier_file prints, removes and refuses for nothing, a file, a
 * folder, or a file in a read-only folder under the given name. Each case builds its own temporary
 * folder, runs the call with its output captured, and compares the listing, the stop and what is
 * left on disk. As root the read-only case goes through a forked child, and both routes give back
 * the same Outcome, so the checks do not depend on who runs them.
 */
#include "engine/output_file.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string printed;
    bool stopped = false;
};

Outcome delete_and_capture(const std::string& name, std::string_view routine, std::size_t indent) {
    Outcome o;
    engine::testing::CapturedOutput out;
    try {
        engine::delete_earlier_file(name, routine, indent);
    } catch (const engine::RunStop& stop) {
        // Only a fatal stop sets the flag; a stop of another kind would fail the cases that expect
        // one.
        o.stopped = stop.kind() == engine::StopKind::fatal;
    }
    o.printed = out.str();
    return o;
}

// The superuser deletes in a folder without write permission, so the case
// runs in a child that has given up that privilege; the child hands back
// what was printed, and whether the run stopped, through a pipe.
Outcome delete_without_privilege(const std::string& name, std::string_view routine, std::size_t indent) {
    // An ordinary user is already held by the folder's permissions and needs no child.
    if (::geteuid() != 0) return delete_and_capture(name, routine, indent);
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {"pipe failed", false};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        constexpr uid_t NOBODY = 65534;
        // The group goes first: once the user is no longer root, the process may not change its
        // group. _exit ends the child without running the exit handlers it inherited from the test
        // program.
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
        const Outcome o = delete_and_capture(name, routine, indent);
        // One flag character, then the text: a stop that printed "abc" travels as "1abc". Even a
        // silent run sends the flag, so an empty reply means that the child failed.
        const std::string reply = (o.stopped ? "1" : "0") + o.printed;
        const bool written = ::write(pipe_ends[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string reply;
    char block[512];
    // read returns 0 only when every write end is closed, which is why the parent closed its own
    // above. Reading comes before waitpid, so a child with a full pipe is not left waiting for a
    // parent that waits for it.
    for (ssize_t n; (n = ::read(pipe_ends[0], block, sizeof block)) > 0;) reply.append(block, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // This text matches no expected listing, so a failed child fails its case and shows the
    // status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty())
        return {"the child ended with status " + std::to_string(status), false};
    return {reply.substr(1), reply[0] == '1'};
}

enum class Place { absent, file, folder, file_in_read_only_folder };

struct Case {
    const char* what;
    Place place;
    const char* routine;
    std::size_t indent;
    // The listing with "@" for the file's name.
    const char* printed;
    bool stops;
    bool left;  // the file or folder is still there afterwards
};

std::string with_name(std::string text, const std::string& name) {
    // The search starts again from the front after each replacement, so the name itself must hold
    // no "@".
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, name);
    return text;
}

// Each caller prints its own routine name and leading blank; a folder is
// never removed; a file that cannot be deleted stops the run, named, and
// stays.
TEST(DeleteEarlierFile, ListsDeletesOrStopsByWhatStandsUnderTheName) {
    const Case cases[] = {
        {"nothing there", Place::absent, "STORAGE", 0, "", false, false},
        {"a file, no blank", Place::file, "STORAGE", 0, "@ DELETED !\n", false, false},
        {"a file, one blank", Place::file, "MDL_STORAGE", 1, " @ DELETED !\n", false, false},
        {"a folder", Place::folder, "QMC_SETUP", 1, "Terminated in <QMC_SETUP>:\nCannot write @: it is a folder\n", true,
         true},
        {"a file in a folder that cannot be written", Place::file_in_read_only_folder, "STORAGE", 0,
         "Terminated in <STORAGE>:\nThe file @\ncannot be deleted: Permission denied\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = engine::testing::unique_temp_path("delete_earlier_file_test");
        fs::create_directories(dir);
        const fs::path name = dir / "cu.out";
        if (c.place == Place::file || c.place == Place::file_in_read_only_folder) std::ofstream(name) << "earlier run\n";
        if (c.place == Place::folder) {
            fs::create_directory(name);
            std::ofstream(name / "kept.txt") << "the user's\n";
        }
        // Deleting a file needs write permission on its folder, not on the file. Read and search
        // stay open to everyone, so the unprivileged child can still reach the name.
        if (c.place == Place::file_in_read_only_folder)
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

        const Outcome o = c.place == Place::file_in_read_only_folder
                              ? delete_without_privilege(name.string(), c.routine, c.indent)
                              : delete_and_capture(name.string(), c.routine, c.indent);
        // Without write permission an ordinary user could not clear the folder away later.
        fs::permissions(dir, fs::perms::owner_all);

        EXPECT_EQ(o.printed, with_name(c.printed, name.string()));
        EXPECT_EQ(o.stopped, c.stops);
        EXPECT_EQ(fs::exists(name), c.left);
        if (c.place == Place::folder) {
            EXPECT_TRUE(fs::exists(name / "kept.txt"));
        }
    }
}

}  // namespace
