#pragma once
// A run in a temporary folder: INIFILE and, when a test needs them, its own
// default LMTO data files; the run log is captured.

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "runcontrol/run_state.h"
#include "settings/readini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace zivazo::test {

// The staged data files made by the atomic-data generator.
inline const std::string STAGED_ATOMIC_DIR = SORVANE_ATOMIC_DIR;

class IniRun {
public:
    explicit IniRun(std::string atomic_dir = STAGED_ATOMIC_DIR);
    ~IniRun();
    IniRun(const IniRun&) = delete;
    IniRun& operator=(const IniRun&) = delete;

    std::filesystem::path dir;
    RunState run;
    IniSettings ini;
    IniDialect dialect;  // the form READINI reads the file in
    engine::testing::CapturedOutput log;  // the run log, for the fixture's lifetime

    std::string ini_path() const { return run.project + ".ini"; }
    void write(const std::string& name, const std::string& text) const;  // relative to dir
    void write_ini(const std::string& text) const { write_file(ini_path(), text); }
    std::string read_ini() const { return read_file(ini_path()); }
    // Points the run's data files at dir/atomic and writes one there.
    void use_own_atomic_dir();
    void write_lmt(const std::string& symbol, const std::string& text) const;

    void read() { READINI(run, ini, dialect); }
    // READINI where no stop is expected: a stop fails the test with the log.
    void read_ok() {
        try {
            READINI(run, ini, dialect);
        } catch (const engine::RunStop&) {
            ADD_FAILURE() << "unexpected stop; log:\n" << log.str();
            throw;
        }
    }
    // Runs f expecting a fatal stop; returns the log followed by the stop text.
    template <class F>
    std::string stop_text(F&& f);

    static void write_file(const std::string& path, const std::string& text);
    static std::string read_file(const std::string& path);
};

// The text of `base` with each (find, replace) applied once; a find that is
// not in the text fails the test, so a typo cannot make a case vacuous.
std::string patched(std::string base, std::initializer_list<std::pair<std::string, std::string>> edits);

// A one-sort bcc-iron INIFILE with every section present.
std::string iron_ini();

// A bad INIFILE made from iron_ini() by `edits`, and a text that READINI
// prints (or stops with) on it.
struct FatalCase {
    const char* what;
    std::initializer_list<std::pair<std::string, std::string>> edits;
    const char* expected;
};
// READINI stops on every case with its expected text.
void expect_fatal(std::span<const FatalCase> cases);

// A minimal default LMTO data file of the given element, with a chosen
// semicore block and configuration records.
std::string lmt_text(const std::string& name, int lmaxb, const std::string& semi, const std::string& mqn,
                     const std::string& conf_records);

template <class F>
std::string IniRun::stop_text(F&& f) {
    try {
        f();
    } catch (const engine::RunStop& stop) {
        if (stop.kind() != engine::StopKind::fatal) return "unexpected stop kind";
        return log.str() + "|" + stop.message();
    }
    return "no stop; log: " + log.str();
}

}  // namespace zivazo::test
