/*
 * Builds the file names of a FLEX run from its q-range, project name and task, and tests on disk
 * what must or must not be there. The output, storage and scratch names take a q-point or range
 * suffix, so runs over different parts of the q-list keep separate files. The existence tests go
 * through an optional callback and fall back on the file system when it is empty. A failed test
 * ends in engine::TERMINATE after a message, and results come back by value with no state kept
 * between calls.
 */
#include "flex/flex_files.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "susceptibility/exchange_files.h"

#include <algorithm>
#include <string>
#include <filesystem>

namespace flex {

namespace {

// An empty or all-blank string gives an empty one: find_last_not_of returns npos, and npos + 1
// wraps to length 0.
std::string trimmed_right(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// Holds for 0 to 99 only, 7 giving "07"; a larger number would yield a character that is not a
// digit.
std::string two_digits(int u) { return std::string{static_cast<char>('0' + u / 10), static_cast<char>('0' + u % 10)}; }

// A list of a single q-point does not count as whole, so its files still carry the point's number.
bool whole_list(const FlexTask& t) { return t.IQMIN == 1 && t.IQMAX == t.NQTOT && t.NQTOT != 1; }

// The array order must follow the kind constants that q_file_names loops over, since kind is used
// as a plain index and is not checked.
int flag_of(const FlexTask& t, int kind) {
    const int flags[QFILE_KINDS] = {t.ICHI, t.ISPF, t.IINT, t.IHII, t.IJEY, t.IJHI, t.ISIG, t.IPAI};
    return flags[kind];
}

}  // namespace

void check_storage(const FlexTask& task, int NQPNT, int NKIRR, int nspin) {
    check_q_range(task, NQPNT, NKIRR);
    if (task.exchange()) susceptibility::check_exchange_spins(task.keyword, nspin);
}

// The name is cut at its first blank and compared with "stdout" without regard to case; that
// choice returns an empty name. The single-point test comes before the whole-list test. With
// project "Fe" and the range 1 to 8 of 8 points the result is "Fe.out", and outfile plays no part
// in it.
std::string outfile_name(const std::string& outfile, const std::string& project, const FlexTask& t) {
    const std::string x = outfile.substr(0, outfile.find(' '));
    std::string folded = x;
    kernels::LOWER_CASE(folded, static_cast<int>(folded.size()));
    if (folded == "stdout") return "";
    if (t.IQMIN == t.IQMAX) return x + zero_padded(t.IQMIN, t.NQTOT);
    if (whole_list(t)) return trimmed_right(project) + ".out";
    return x + t.QRANGE_LABEL;
}

// Returns one entry per row of the table, in table order, with the "enr" entry placed right after
// "ihi". State 2 marks a file whose code was found in INPINFO, state 0 one that was not. The first
// needed file that is absent terminates the run, so later ones are not reported.
std::vector<StorageFile> storage_inputs(const std::string& INPINFO, const std::string& project, int method,
                                        const IhiSettings& ihi, bool weight_mesh_differs,
                                        const std::function<bool(const std::string&)>& exists_fn) {
    auto exists = [&](const std::string& name) { return exists_fn ? exists_fn(name) : std::filesystem::exists(name); };
    struct Kind {
        const char* code;
        const char* text;
        int need;  // 0 always, 1 LMTO methods, 2 tight binding, 3 when named
    };
    static constexpr Kind kinds[] = {{"ini", "INIFILE ", 0},
                                     {"str", "STRFILE ", 0},
                                     {"scs", "SCSFILE ", 1},
                                     {"hub", "Hubbard corrections HUBFILE ", 0},
                                     {"hop", "Hoppings integrals HOPFILE ", 2},
                                     {"ihi", "Susceptibility file IHIFILE ", 0},
                                     {"qup", "Energy bands for weights QUPFILE ", 3},
                                     {"pol", "Poles of Green function for weights POLFILE ", 3},
                                     {"pnt", "Q-points file PNTFILE ", 0},
                                     {"grp", "Point Group file GRPFILE ", 3}};
    // CUT_CHAR works on this one copy through the whole loop, so the order of the table is also
    // the order in which codes are looked up.
    std::string copy = INPINFO;
    const std::string p = trimmed_right(project);
    std::vector<StorageFile> files;
    for (const Kind& k : kinds) {
        StorageFile f;
        f.code = k.code;
        f.path = p + "." + k.code;
        // HOPFILE and IHIFILE keep blanks of the project in their names.
        if (f.code != "hop" && f.code != "ihi") f.path.erase(std::remove(f.path.begin(), f.path.end(), ' '), f.path.end());
        f.state = kernels::CUT_CHAR(copy, k.code) ? 2 : 0;
        // Files with need 3 are tested only if INPINFO named them. The entry is added to the list
        // whether or not it was needed, so a listed file need not exist.
        const bool needed = k.need == 0 || (k.need == 1 && (method == 1 || method == 2)) || (k.need == 2 && method == 4) ||
                            (k.need == 3 && f.state == 2);
        if (needed && !exists(f.path)) {
            engine::write_line("Terminated in <STORAGE>::");
            engine::write_line(std::string(k.text) + f.path);
            engine::write_line("should exist for this mode.");
            engine::TERMINATE(" ");
        }
        files.push_back(f);
        if (f.code == "ihi") {
            StorageFile e;
            e.code = "enr";
            e.state = ihi.enr_state;
            e.path = ihi.enrfile;
            if (e.state == 0 && weight_mesh_differs) engine::write_line("<STORAGE>:: ENRFILE DOES NOT EXIST, SLOW MODE!!!");
            // Only a name starting with lower-case "auto" is replaced by the project's .enr file
            // and tested here; another name is passed on as given, without a test.
            if (e.state == 2 && ihi.enrfile.substr(0, 4) == "auto") {
                e.path = p + ".enr";
                if (!exists(e.path)) engine::TERMINATE("<STORAGE>:: ENRFILE SHOULD EXIST");
            }
            files.push_back(e);
        }
    }
    return files;
}

// Gives 99 names, unit u at index u - 1. The directory and project are joined without a separator,
// so dir has to end in its own: "/tmp/" and "Fe" give "/tmp/Fe.scr07" for unit 7 of a whole list.
std::vector<std::string> storage_scratch_names(const std::string& dir, const std::string& project,
                                               const FlexTask& t) {
    std::string tail;
    if (t.IQMIN == t.IQMAX)
        tail = "q" + zero_padded(t.IQMIN, t.NQTOT);
    else if (!whole_list(t))
        tail = "q" + t.QRANGE_LABEL;
    std::vector<std::string> names;
    for (int u = 1; u <= 99; ++u)
        names.push_back(trimmed_right(dir) + trimmed_right(project) + ".scr" + two_digits(u) + tail);
    return names;
}

// Fills one name table per file kind, indexed directly by q-point, then tests the points this task
// touches. Flag 1 demands that a file is absent, flag 2 that it is present, and flag 0 skips the
// tests but keeps the names.
QFileNames q_file_names(const FlexTask& t, const IhiSettings& ihi, int NQPNT, int NKIRR,
                        const std::function<bool(const std::string&)>& exists_fn) {
    auto exists = [&](const std::string& name) {
        return exists_fn ? exists_fn(name) : std::filesystem::exists(name);
    };
    QFileNames r;
    for (int kind = 0; kind < QFILE_KINDS; ++kind) {
        const std::string base = ihi.qfile[static_cast<std::size_t>(kind)].substr(
            0, ihi.qfile[static_cast<std::size_t>(kind)].find(' '));
        const bool chi_like = kind <= HIIFILE, exchange = kind == JEYFILE || kind == JHIFILE;
        const int flag = flag_of(t, kind);
        auto& names = r.names[static_cast<std::size_t>(kind)];
        // The table, its digit count and the q-points checked.
        int top = NQPNT;
        std::vector<int> checked;
        auto range = [&](int from, int to) {
            for (int q = from; q <= to; ++q) checked.push_back(q);
        };
        bool local_zero = false;
        // A FLEX run numbers chi-like and exchange files by irreducible points, the others by the
        // full q count. It needs the chi-like files of all irreducible points whatever its own
        // range, or index 0 alone when the range is not positive. Exchange files are named but not
        // tested.
        if (t.TASK_CODE == TASK_FLEX) {
            top = chi_like || exchange ? NKIRR : NQPNT;
            if (chi_like) {
                if (t.IQMIN >= 1 && t.IQMAX >= 1)
                    range(1, NKIRR);
                else
                    checked.push_back(0);
            } else if (!exchange) {
                range(t.IQMIN, t.IQMAX);
            }
        } else if (t.TASK_CODE == TASK_LOCAL) {
            if (!exchange) {
                range(t.IQMIN, t.IQMAX);
                local_zero = true;
            }
        } else if (chi_like || exchange) {
            range(t.IQMIN, t.IQMAX);
        } else {
            // Chi and file set-up runs neither name nor test these.
            names.assign(2, "");
            continue;
        }
        // One entry more than top, because index 0 belongs to the local record. The checked
        // q-points index this table unguarded, so they must lie in 0..top.
        names.assign(static_cast<std::size_t>(top) + 1, "");
        for (int q = 0; q <= top; ++q) names[static_cast<std::size_t>(q)] = base + zero_padded(q, top);
        if (flag == 0) continue;
        const std::string id = qfile_id(kind);
        for (int q : checked) {
            const bool there = exists(names[static_cast<std::size_t>(q)]);
            const std::string& file = names[static_cast<std::size_t>(q)];
            if (there && flag == 1) {
                engine::write_line(" The " + id + " " + file + " of q-point " + std::to_string(q) +
                                   " is there already; this run would overwrite it.");
                engine::TERMINATE("<SETCHI>:: " + id + " EXIST, DELETE IT !");
            }
            if (!there && flag == 2) {
                engine::write_line(" The " + id + " " + file + " of q-point " + std::to_string(q) + " is not there.");
                engine::TERMINATE("<SETCHI>:: " + id + " DOES NOT EXIST   !");
            }
        }
        // The local step creates the file of index 0.
        if (local_zero && flag == 2 && exists(names[0])) engine::TERMINATE("<SETCHI>:: " + id + " EXIST, DELETE IT !");
    }
    return r;
}

// The names run over units first and q-points second: unit u of point q sits at 99 * q + u - 1, so
// unit 5 of point 2 is entry 202. Numbers are padded for the larger of the two point counts.
ScratchNameTable scratch_name_table(const std::string& dir, const std::string& project, const FlexTask& t,
                                    int NQPNT, int NKIRR) {
    ScratchNameTable s;
    s.nq = std::max(NQPNT, NKIRR);
    std::string tail;
    if (t.IQMIN == t.IQMAX)
        tail = "q" + zero_padded(t.IQMIN, s.nq);
    else if (!(t.IQMIN == 1 && t.IQMAX == NQPNT))
        tail = t.QRANGE_LABEL;
    const std::string head = trimmed_right(dir) + trimmed_right(project) + ".scr";
    for (int q = 0; q <= s.nq; ++q)
        for (int u = 1; u <= 99; ++u) s.names.push_back(head + two_digits(u) + "k" + zero_padded(q, s.nq) + tail);
    return s;
}

}  // namespace flex
