#pragma once
// Runs of the staged zivazo as a child process for the end-to-end tests:
// temporary run folders, copies of the examples with edited settings, and
// the numbers a run's listing prints.

#include "engine/testing/read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zivazo_testing {

namespace fs = std::filesystem;
using engine::testing::read_file;

inline const std::string kZivazo = std::string(SORVANE_STAGE_DIR) + "/bin/zivazo";

struct Folder {
    fs::path dir;
    explicit Folder(const std::string& tag) {
        static int counter = 0;  // one per process, shared by every test file
        dir = fs::temp_directory_path() /
              ("zivazo_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(dir);
    }
    // A moved-from folder owns nothing and removes nothing.
    Folder(Folder&& other) noexcept : dir(std::exchange(other.dir, {})) {}
    ~Folder() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder& operator=(Folder&&) = delete;
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
};

// The command line of a run of `project` in `run` with the control file
// `control`, the atomic data of the staged program.
inline std::string command_line(const Folder& run, const std::string& project, const std::string& control) {
    return run.dir.string() + "|" + run.dir.string() + "/|" + SORVANE_STAGE_DIR + "/share/sorvane/Nuvrel/|" + control +
           "|" + project + ".log|" + project + ".abr";
}

// An address-space limit for the runs started while it lives (a child takes
// its parent's limits when it starts), so that the memory a run may take is
// the same on every machine; the test's own limit returns after it.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_AS, &before_) != 0) ADD_FAILURE() << "getrlimit";
        rlimit limited = before_;
        limited.rlim_cur = std::min(before_.rlim_cur, bytes);
        if (setrlimit(RLIMIT_AS, &limited) != 0) ADD_FAILURE() << "setrlimit";
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit before_{};
};

// One run of the engine as a child process.
class EngineRun {
public:
    // A run of `project` in `run` with the control file `control`; standard
    // input is empty, standard output goes to a file beside the run folder's
    // files (named so that no run file kind has it).  `program` is the
    // staged program to run.
    EngineRun(const Folder& run, const std::string& project, const std::string& control,
              const std::string& program = kZivazo)
        : out_path_(run.dir / ("listing_of_" + control)), err_path_(out_path_.string() + ".err") {
        spawn({command_line(run, project, control)}, run.dir, false, program);
    }
    // A run with any arguments in `cwd`, as the band workbench starts it:
    // standard input is a pipe (see send), output and errors go to files in
    // a folder of their own, never the run's working folder.
    // `program` is the staged program to run (the older engine's tests
    // run theirs).
    EngineRun(const std::vector<std::string>& args, const fs::path& cwd, const std::string& program = kZivazo)
        : io_(std::make_unique<Folder>("io")), out_path_(io_->dir / "out"), err_path_(io_->dir / "err") {
        spawn(args, cwd, true, program);
    }
    ~EngineRun() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0 && status_ < 0) wait();
    }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    void send(const std::string& text) {
        EXPECT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    int wait() {
        close_input();
        if (status_ >= 0 || pid_ <= 0) return status_;
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    pid_t pid() const { return pid_; }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }
    // Polls standard output (flushed line by line) until it holds `text`,
    // the child has ended or `limit` has passed.
    bool wait_for_output(const std::string& text,
                         std::chrono::milliseconds limit = std::chrono::milliseconds::max()) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (out().find(text) != std::string::npos) return true;
            int raw = 0;
            if (status_ < 0 && ::waitpid(pid_, &raw, WNOHANG) == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            if (status_ >= 0) return out().find(text) != std::string::npos;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (std::chrono::duration_cast<std::chrono::milliseconds>(waited) >= limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    void spawn(const std::vector<std::string>& args, const fs::path& cwd, bool input_pipe,
               const std::string& program) {
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input_pipe) {
            EXPECT_EQ(::pipe(fds), 0);
            stdin_ = fds[1];
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (fds[0] >= 0) ::close(fds[0]);
    }

    std::unique_ptr<Folder> io_;
    fs::path out_path_;
    fs::path err_path_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int status_ = -1;
};

using Edits = std::vector<std::pair<std::string, std::string>>;

// `text` with the first occurrence of each `from` replaced by its `to`.
inline std::string edited(std::string text, const Edits& edits) {
    for (const auto& [from, to] : edits) {
        const auto p = text.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) text.replace(p, from.size(), to);
    }
    return text;
}

// A temporary copy of an example with textual edits of its INIFILE and
// STRFILE, and a control file for a self-consistent run.  Files of an
// earlier copy in the same folder are replaced.
inline void copy_example(const Folder& run, const std::string& name, const Edits& ini_edits,
                         const Edits& str_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / name;
    run.write(name + ".ini", edited(read_file(example / (name + ".ini")), ini_edits));
    run.write(name + ".str", edited(read_file(example / (name + ".str")), str_edits));
    run.write(name + ".ctr", name + "\nini+str+scs\ncon+scf\n");
}

// Verbatim copies of the named files of an example folder.
inline void copy_example_files(const Folder& run, const std::string& example_folder,
                               std::initializer_list<const char*> names) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / example_folder;
    for (const char* name : names) run.write(name, read_file(example / name));
}

// The numbers after every occurrence of `label`, in order.
inline std::vector<double> numbers_after(const std::string& out, const std::string& label, int which = 0) {
    std::vector<double> v;
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
        std::istringstream in(out.substr(at + label.size(), 120));
        double x = std::nan("");
        for (int i = 0; i <= which; ++i) in >> x;
        v.push_back(x);
    }
    return v;
}

inline double last_number_after(const std::string& out, const std::string& label, int which = 0) {
    const auto v = numbers_after(out, label, which);
    EXPECT_FALSE(v.empty()) << label << "\n" << out;
    return v.empty() ? std::nan("") : v.back();
}

inline double first_number_after(const std::string& out, const std::string& label, int which = 0) {
    const auto v = numbers_after(out, label, which);
    EXPECT_FALSE(v.empty()) << label << "\n" << out;
    return v.empty() ? std::nan("") : v.front();
}

// The lines of a listing where a run of asterisks stands in a number's
// field, as a fixed format prints a value too wide for it.  The listing's
// rules (lines of asterisks alone) and the "***** " that opens each step's
// timing line are no such field.
inline std::vector<std::string> overflow_fields(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" *") == std::string::npos) continue;
        const std::size_t from = line.rfind("***** ", 0) == 0 ? 6 : 0;
        if (line.find("**", from) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

inline bool converged(const std::string& out) {
    return out.find("\n Total energy convergence reached\n") != std::string::npos ||
           out.find("\n Charge density convergence reached\n") != std::string::npos;
}

// A row of a reference table: the value and the words after it (unit,
// tolerances, "-" where there is none).
struct NamedRow {
    double value = std::nan("");
    std::vector<std::string> fields;
};

// The "name value ..." rows of a reference table ("#" comments), by name.
inline std::map<std::string, NamedRow> named_rows(const std::string& path) {
    std::map<std::string, NamedRow> rows;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        NamedRow row;
        if (!(fields >> name >> row.value)) continue;
        for (std::string word; fields >> word;) row.fields.push_back(word);
        rows[name] = row;
    }
    return rows;
}

// The values of a reference table alone.
inline std::map<std::string, double> named_values(const std::string& path) {
    std::map<std::string, double> values;
    for (const auto& [name, row] : named_rows(path)) values[name] = row.value;
    return values;
}

// The number in field `i` of a row, NaN where it is missing or "-".
inline double field_number(const NamedRow& row, std::size_t i) {
    return i < row.fields.size() && row.fields[i] != "-" ? std::stod(row.fields[i]) : std::nan("");
}

// The energies of each listed k-point of a written FATFILE with energies
// only: per point the three coordinates, then the window's bands of spin 1,
// then those of spin 2.  Returns [point][spin] -> sorted energies.
inline std::vector<std::vector<std::vector<double>>> fat_band_energies(const std::string& text, int nspin) {
    const auto data = text.find("<SECTION=DATA>");
    EXPECT_NE(data, std::string::npos) << text;
    if (data == std::string::npos) return {};
    std::istringstream in(text.substr(text.find('\n', data) + 1));
    std::vector<double> numbers;
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double x = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') numbers.push_back(x);
    }
    // Header record: natom, nsort, nspin, norbs, is(natom), lmaxb(nsort),
    // natsort(nsort), nkapp1, nwin, 1, nwin, nk, ndir, ndivdir, E_F.
    const int natom = static_cast<int>(numbers.at(0)), nsort = static_cast<int>(numbers.at(1));
    const std::size_t head = static_cast<std::size_t>(4 + natom + 2 * nsort);
    const int nwin = static_cast<int>(numbers.at(head + 1));
    const int nk = static_cast<int>(numbers.at(head + 4));
    const std::size_t per_point = static_cast<std::size_t>(3 + nspin * nwin);
    EXPECT_GE(numbers.size(), per_point * static_cast<std::size_t>(nk));
    std::vector<std::vector<std::vector<double>>> e(static_cast<std::size_t>(nk));
    std::size_t at = numbers.size() - per_point * static_cast<std::size_t>(nk);
    for (int k = 0; k < nk; ++k) {
        at += 3;
        for (int s = 0; s < nspin; ++s) {
            std::vector<double> levels(numbers.begin() + static_cast<std::ptrdiff_t>(at),
                                       numbers.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(nwin)));
            std::sort(levels.begin(), levels.end());
            e[static_cast<std::size_t>(k)].push_back(levels);
            at += static_cast<std::size_t>(nwin);
        }
    }
    return e;
}

// The normalisers of a pairing file (PAIFILE): the density of states at
// the level, the Fermi-surface averages of the squared velocities and the
// harmonics norms (the lines between the section title and the q-vector).
inline std::vector<double> pairing_normalisers(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::vector<double> v;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<SECTION=PAIR>") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.find("! q-vector") != std::string::npos) break;
        std::istringstream l(line);
        for (double x; l >> x;) v.push_back(x);
    }
    return v;
}

// A HUBFILE of the rational scheme on the shell `shell` of orbital moment
// l (as "Cu@1::3d", 2): one pole per orbital, Sigma(z) = v^2 / (z - mu - ep)
// with the pole position ep counted from the chemical potential mu (the
// lattice states at a point are those of e(k) coupled by v to a level at
// mu + ep), unit overlap and no constant part (section srat), the impurity
// solver off, one DMFT iteration at the level `chem` with the Fermi search
// `kfrm`; with `nspin` = 2 both spin blocks, the same.
inline std::string shell_pole_hub(const std::string& shell, int l, double v, double ep, const std::string& chem,
                                  const std::string& kfrm, int nspin = 1) {
    const int n = 2 * l + 1;
    auto diagonal = [n](double x) {
        std::ostringstream text;
        text.precision(17);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) text << ' ' << (i == j ? x : 0.0);
            text << '\n';
        }
        return text.str();
    };
    std::string labels = "!";
    for (int m = -l; m <= l; ++m) {
        std::string label = m > 0 ? "+" + std::to_string(m) : std::to_string(m);
        labels += std::string(6 - label.size(), ' ') + label + std::string(6, ' ');
    }
    labels += "  ";
    auto block = [&](double x) {
        std::string b;
        for (const char* spins : {"Up-Up", "Dn-Dn"}) {
            b += labels + "REAL," + spins + "\n" + diagonal(x) + labels + "IMAG," + spins + "\n" + diagonal(0.0);
            if (nspin == 1) break;
        }
        return b;
    };
    std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = rat-dmft\n ncrl = 1\n<SECTION=MESH>\n"
                      " nmsb = 20\n temp = 0.002\n chem = " + chem + "\n kfrm = " + kfrm + "\n<SECTION=ITER>\n ndit = 1\n"
                      "<SECTION=CORR>\n cstate = " + shell + "\n solver = none\n npol = 1\n npld = 0\n f0 = 0.0\n"
                      "<SECTION=SRAT>\n cState=" + shell + " ; nPoles = 1\n!!! Sigma(infinity)\n cState=" + shell + "\n" +
                      block(0.0);
    const std::pair<const char*, double> parts[] = {
        {"V coefficients", v}, {"W coefficients", v}, {"P poles positions", ep}, {"O overlap matrix", 1.0}};
    for (const auto& [name, x] : parts) hub += std::string("!!! ") + name + "\n cState=" + shell + " ; iPol = 1\n" + block(x);
    return hub;
}

// The same on a d shell.
inline std::string d_shell_pole_hub(const std::string& shell, double v, double ep, const std::string& chem,
                                    const std::string& kfrm) {
    return shell_pole_hub(shell, 2, v, ep, chem, kfrm);
}

// A FATFILE that asks for the band energies (no characters) at listed
// points, given in units of 2 pi / a, 2 pi / b and 2 pi / c along x, y and
// z, over a window wide enough for every valence band.
inline std::string fat_task(const std::vector<std::string>& points) {
    std::string t = "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = none\nwinbot = 3.0\n"
                    "wintop = 3.0\n<section=klst>\n" +
                    std::to_string(points.size()) + "\n";
    for (const auto& p : points) t += p + "\n";
    return t;
}

// The charge of a spherical density f (the l = 0 coefficient, r^2 left
// out) on the logarithmic mesh r_i = b (exp(a i) - 1) of an odd number of
// points: Simpson's rule in i, with dr/di = a (r + b).
template <class Radii, class Values>
double sphere_charge(const Radii& r, const Values& f) {
    const double ea = r[2] / r[1] - 1.0, a = std::log(ea), b = r[1] / (ea - 1.0);
    double simpson = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double weight = (i == 0 || i + 1 == r.size()) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        simpson += weight * std::real(f[i]) * r[i] * r[i] * a * (r[i] + b);
    }
    return std::sqrt(4 * M_PI) * simpson / 3.0;
}

}  // namespace zivazo_testing
