/*
 * Each IniRun owns a randomly named folder under the system's temporary directory and a run state
 * whose project name and data-file prefix are set up for READINI; the destructor deletes the
 * folder and what was written to it. The text helpers work without a run: patched() edits a base
 * INIFILE text such as iron_ini(). expect_fatal() joins the two, with a new IniRun for each case
 * so that no file or log carries over.
 */
#include "ini_fixture.h"

#include "engine/testing/read_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace zivazo::test {

namespace fs = std::filesystem;

IniRun::IniRun(std::string atomic_dir) {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("sorvane_ini_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    SET_DEFAULTS(run.files);
    // The prefix is built as plain text, so "data" must become "data/" to give "data/lmt."; an
    // empty folder stays empty and gives a relative "lmt.".
    if (!atomic_dir.empty() && atomic_dir.back() != '/') atomic_dir += '/';
    run.files.LMT_PREFIX = atomic_dir + "lmt.";
    run.project = (dir / "case").string();
    run.INPINFO = "ini str";
    run.INPINFO.resize(NAME_LENGTH, ' ');
}

IniRun::~IniRun() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing filesystem_error, which would end
    // the program if it left a destructor.
    fs::remove_all(dir, ec);
}

void IniRun::write(const std::string& name, const std::string& text) const { write_file((dir / name).string(), text); }

// Call this before write_lmt(), which writes through LMT_PREFIX and would otherwise put its file
// into the folder given to the constructor, by default the staged one.
void IniRun::use_own_atomic_dir() {
    fs::create_directories(dir / "atomic");
    run.files.LMT_PREFIX = (dir / "atomic").string() + "/lmt.";
}

void IniRun::write_lmt(const std::string& symbol, const std::string& text) const {
    write_file(run.files.LMT_PREFIX + symbol, text);
}

void IniRun::write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string IniRun::read_file(const std::string& path) { return engine::testing::read_file(path); }

std::string patched(std::string base, std::initializer_list<std::pair<std::string, std::string>> edits) {
    for (const auto& [find, replace] : edits) {
        const auto at = base.find(find);
        EXPECT_NE(at, std::string::npos) << "fixture text lacks: " << find;
        // Edits see the text left by earlier ones and change the first match alone. Without the
        // guard, replace() at npos would throw std::out_of_range.
        if (at != std::string::npos) base.replace(at, find.size(), replace);
    }
    return base;
}

std::string iron_ini() {
    return "<FILE=INIFILE, INPUT=MODERN, TRACE=FALSE>\n"
           "<section=head>\n"
           "title = Iron\n"
           "<section=ctrl>\n"
           "lift = scf\n"
           "<section=exch>\n"
           "lda = vosko\n"
           "<section=iter>\n"
           "niter1 = 20\n"
           "<section=main>\n"
           "natom = 1\n"
           "nsort = 1\n"
           "nspin = 2\n"
           "par0 = 5.42\n"
           "is(:) = 1\n"
           "nkap = 1\n"
           "<section=sort>\n"
           "znuc = 26\n"
           "<subsection=lmto>\n"
           "bas(:) = 1 1 1\n"
           "<section=ffts>\n"
           "ndiv(:) = 8 8 8\n";
}

void expect_fatal(std::span<const FatalCase> cases) {
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(), c.edits));
        const std::string text = r.stop_text([&] { r.read(); });
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ":\n" << text;
    }
}

std::string lmt_text(const std::string& name, int lmaxb, const std::string& semi, const std::string& mqn,
                     const std::string& conf_records) {
    return "! test data file\n<section=sort>\nname = " + name + "\namas = 10.0\nlmaxb = " + std::to_string(lmaxb) +
           "\n<subsection=semi>\n" + semi + "<subsection=lmto>\nmqn(:) = " + mqn +
           "\nbas(:) = 1 1 1 0 0\nmnu(:) = 1 1 1 1 1\nenu(:) = -0.5 -0.4 -0.3 -0.2 -0.1\n"
           "dnu(:) = -1 -2 -3 -4 -5\n<subsection=conf>\nlevel     n  l  k  i  occ  energy\n" +
           conf_records;
}

}  // namespace zivazo::test
