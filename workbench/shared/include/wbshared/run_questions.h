#pragma once
// The questions a band or DMFT window asks before it throws away a run: a
// window closed while its engine runs says so (and, for a DMFT window, that
// its set-up lives only in the set-up database), and Terminate asks once a
// run has gone on for a minute, so that a long run is not lost to one click.

#include <cstdint>
#include <functional>
#include <string>

namespace wbshared {

// The question before the window `title` closes with all its content.
std::string CloseWindowQuestion(const std::string& title, bool engine_running, bool setup_only_in_database);
// Asks it for the state `running()` gives when it is asked; a run that
// ends (or starts) while it is up withdraws it, and it is asked again as
// it then stands, so that Yes never answers a question about a run that
// is no longer there.  True for Yes.
bool ConfirmCloseWindow(const std::string& title, bool setup_only_in_database, const std::function<bool()>& running);

// The project closes while the window `title` runs its engine: "... Stop it
// and close the project?".  A run that ends while the question is up
// withdraws it: nothing is left to stop.
enum class StopAnswer { stop, keep, ended };
StopAnswer AskStopForProjectClose(const std::string& title, const std::function<bool()>& running);

// How long a run goes before Terminate asks.
inline constexpr std::int64_t kAskBeforeTerminateMs = 60'000;

// Whether the run of `running_ms` in the window `title` is to be stopped:
// a shorter run than kAskBeforeTerminateMs is stopped without a question.
bool ConfirmTerminate(const std::string& title, std::int64_t running_ms);

}  // namespace wbshared
