#pragma once
// Files a run writes back during its set-up (the rewrites of the settings
// files with every value labelled, the stored density remapped to the run's
// layout) wait until the set-up has checked every value, so that a run
// stopping in its set-up leaves each file as it was.  The state is the
// process's: one run per process.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The start of a run's set-up, with nothing kept.  Outside a set-up (a
// process that never opened one: the tools, the tests of single readers)
// every write runs at once.
void open_setup();

// While the set-up is open `write` is kept, replacing a kept write of the
// same file, and run by commit_setup_writes; afterwards it runs at once.
// `text`, when given, is the file's new content, which readers of the file
// get meanwhile (kept_setup_text).
void write_after_setup(const std::string& path, std::function<void()> write,
                       std::optional<std::string> text = std::nullopt);

// The end of the set-up: the kept writes run in the order they were made;
// writes from here on run at once.
void commit_setup_writes();

// A stop before the set-up ended: the kept writes are forgotten.  Returns
// the files they were for, in order.
std::vector<std::string> drop_setup_writes();

// The content a kept write gives `path`, when it was given as text.
std::optional<std::string> kept_setup_text(const std::string& path);

// A direct write of `path` supersedes its kept write.
void forget_setup_write(const std::string& path);

}  // namespace engine
