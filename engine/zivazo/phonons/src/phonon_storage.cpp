/*
 * Turns the control data into the run's file plan: it checks the q label and the meshes, builds
 * names from a base, the q label and a suffix where one is needed, and looks on disk to decide
 * what is to be made or checked. An existing phn or epi result of the mode at hand stops the run,
 * while an old listing and old scratch files are deleted. Order matters, because c.MODE can change
 * from 2 to 1 part-way and the flags set earlier rest on the mode at entry.
 */
#include "phonons/phonon_storage.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/linear_response_settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace phonons {

namespace {

// With the error_code form a file system error does not throw; it gives false, so a path that
// cannot be examined counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Deletes a file the run would otherwise reuse by mistake; only names the
// run builds itself come here.
void delete_old(const std::string& name) {
    // remove also returns false when there was no such file, and that stops the run too, so
    // callers test exists first.
    std::error_code ec;
    if (!std::filesystem::remove(name, ec) || ec)
        engine::stop_in("STORAGE", {"The file " + name, "cannot be deleted: " + ec.message()});
    engine::write_line(name + " DELETED !");
}

// The text before the first blank.
std::string base_of(const std::string& name) { return name.substr(0, name.find(' ')); }

// The label up to its first blank, all of it when it holds none, at least one character.
std::string name_part(const std::string& label) {
    // Padding to ten characters makes the search for a blank uniform, and a longer label is cut to
    // ten. "12" becomes "12" and eight blanks, the blank is found at 2, and "12" is returned.
    std::string s = label;
    s.resize(10, ' ');
    const std::size_t blank = s.find(' ');
    return s.substr(0, blank == std::string::npos ? 10 : std::max<std::size_t>(blank, 1));
}

// 7 gives "07" and 42 gives "42". From 100 on the first character would no longer be a digit, so n
// must lie in 0 to 99.
std::string two_digits(int n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

// For atom 3 the components -1, 0 and +1 give m03, z03 and p03.
std::string perturbation_label(int ipol, int atom) {
    return std::string(1, ipol < 0 ? 'm' : ipol == 0 ? 'z' : 'p') + two_digits(atom);
}

// Besides filling f, this changes its other arguments: c.MODE may go from 2 to 1,
// ini.semicore_mesh is overwritten, and run receives the print unit, the listing stream and the
// scratch names.
void PHN_STORAGE(zivazo::RunState& run, PhononControl& c, zivazo::IniSettings& ini,
                 const supercond::LinearResponseSettings& lrt, const PerturbationTable& ptbtask, PhononFiles& f) {
    {
        // The whole label must be read as a number: "12" and "-3" pass, "1.5" stops at the point
        // and "+3" fails at once. Only the check uses the value; the names use the text.
        const std::string q = zivazo::trimmed(c.QVEC);
        int value = 0;
        const auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), value);
        if (q.empty() || ec != std::errc() || end != q.data() + q.size())
            engine::TERMINATE("<STORAGE>:: the q-point label QVEC \"" + q + "\" is not an integer!");
    }
    const std::string lq = name_part(c.QVEC);
    // A blank task label must give an empty string here, since name_part returns at least one
    // character and would put a blank into the names.
    const std::string lt = zivazo::trimmed(c.TASKLBL).empty() ? std::string() : name_part(c.TASKLBL);
    const int natom = ini.natom;
    if (natom > 99) engine::TERMINATE("<STORAGE>:: INUC>99 NOT ASSUMED");
    f.ptblbl.clear();
    // The labels of one atom stand together: m01, z01, p01, m02 and so on, whether or not a
    // perturbation is selected.
    for (int atom = 1; atom <= natom; ++atom)
        for (int ipol = -1; ipol <= 1; ++ipol) f.ptblbl.push_back(perturbation_label(ipol, atom));
    const int nplz = lrt.plzmax;
    if (nplz > 999) engine::TERMINATE("<STORAGE>:: NPLZ>999 NOT ASSUMED");

    const int mode_at_entry = c.MODE;
    f.psi_switch = 1;
    f.psk_switch = mode_at_entry == 5 ? 0 : 1;
    f.open_band_window = mode_at_entry != 5;

    ini.semicore_mesh = ini.ndiv;
    for (int i = 0; i < 3; ++i) {
        const double d = ini.ndiv[static_cast<std::size_t>(i)], w = ini.weight_mesh[static_cast<std::size_t>(i)];
        // The weight mesh must be a whole multiple of the k mesh: 12 over 4 passes, 10 over 4
        // leaves 2 and stops. Zero is tested apart because fmod by zero gives NaN, which would
        // pass the comparison.
        if (d == 0.0 || std::abs(std::fmod(w, d)) > 1e-10) engine::TERMINATE(" Incommensurate k-point grids");
    }

    const std::string project = zivazo::trimmed(run.project);
    f.hub = zivazo::without_blanks(project + ".hub");
    f.HUBFLAG = supercond::names_code(run.INPINFO, "hub") ? 2 : 0;
    if (f.HUBFLAG == 2 && !exists(f.hub))
        engine::stop_in("STORAGE", {"Hubbard corrections HUBFILE " + f.hub, "should exist for this mode."});

    if (lrt.enr_source == 0 && ini.ndiv[0] != ini.weight_mesh[0])
        engine::write_line("<STORAGE>:: ENRFILE DOES NOT EXIST, SLOW MODE!!!");
    if (lrt.enr_source == 2 && lrt.enrfile.starts_with("auto") && !exists(project + ".enr"))
        engine::TERMINATE("<STORAGE>:: ENRFILE SHOULD EXIST");

    // Flag values here and for the wgt and plz files: 2 for a file that is present, 1 for one to
    // be made. The latter two also use 0, for not used.
    f.con = zivazo::without_blanks(project + ".con");
    if (exists(f.con)) {
        f.CONFLAG = 2;
    } else {
        engine::write_line("<STORAGE>:: CONFILE DOES NOT EXIST, WILL BE MADE");
        f.CONFLAG = 1;
    }

    const int mode = c.MODE;
    f.wgt = base_of(lrt.wgtfile) + lq;
    const bool wgt_present = exists(f.wgt);
    engine::write_line(wgt_present ? "<STORAGE>:: WGTFILE EXIST, WILL BE CHECKED"
                                   : "<STORAGE>:: WGTFILE DOES NOT EXIST, WILL BE MADE");
    // Mode 5 sets 0 even if the file is there; the message above depends on presence alone.
    f.WGTFLAG = mode == 5 ? 0 : wgt_present ? 2 : 1;

    f.PHNFLAG = mode == 4 ? 1 : 0;
    f.phn = base_of(lrt.phnfile) + lq;
    // An earlier result is not overwritten: the user has to remove it. The same holds for the epi
    // file in mode 5.
    if (f.PHNFLAG == 1 && exists(f.phn)) engine::TERMINATE("<STORAGE>:: PHNFILE EXIST, DELETE IT !");
    f.EPIFLAG = mode == 5 ? 1 : 0;
    f.epi = base_of(lrt.epifile) + lq;
    if (f.EPIFLAG == 1 && exists(f.epi)) engine::TERMINATE("<STORAGE>:: EPIFILE EXIST, DELETE IT !");

    f.plz.clear();
    f.pls.clear();
    if (lrt.plzshl == 0) {
        f.PLZFLAG = 0;
    } else {
        const std::string plz_base = base_of(lrt.plzfiles.empty() ? "plz" : lrt.plzfiles[0]);
        const std::string pls_base = base_of(lrt.plsfiles.empty() ? "pls" : lrt.plsfiles[0]);
        for (int j = 1; j <= nplz; ++j) {
            f.plz.push_back(plz_base + lq + "g" + std::to_string(j));
            f.pls.push_back(pls_base + lq + "g" + std::to_string(j));
        }
        if (!f.plz.empty()) {
            // Only the first file of the series is looked for; it stands for the whole set.
            f.PLZFLAG = exists(f.plz[0]) ? 2 : 1;
            engine::write_line(f.PLZFLAG == 2 ? "<STORAGE>:: PLZFILE  EXIST, WILL BE CHECKED"
                                              : "<STORAGE>:: PLZFILE DOES NOT EXIST, WILL BE MADE");
            engine::write_line(exists(f.pls[0]) ? "<STORAGE>:: PLSFILE  EXIST, WILL BE CHECKED"
                                                : "<STORAGE>:: PLSFILE DOES NOT EXIST, WILL BE MADE");
        }
        if ((mode == 4 || mode == 5) && f.PLZFLAG != 2) engine::TERMINATE("PLZFILE MUST EXIST IF MODE=5 AND LPLZ>0");
    }

    // The per-perturbation names of the perturbations the run computes.
    auto names = [&](const std::vector<std::string>& table, std::string_view fallback) {
        std::vector<std::string> out;
        const std::string base = base_of(table.empty() ? std::string(fallback) : table[0]);
        // Same order as ptblbl but with the selected perturbations only, so positions in the two
        // lists can differ. Base "dro", q label 3, atom 2 and component +1 give dro3p02.
        for (int atom = 1; atom <= natom; ++atom)
            for (int ipol = -1; ipol <= 1; ++ipol)
                if (ptbtask.at(ipol, atom) > 0) out.push_back(base + lq + perturbation_label(ipol, atom));
        return out;
    };
    f.dsv = names(lrt.dsvfiles, "dsv");
    f.dpv = names(lrt.dpvfiles, "dpv");
    f.DSVFLAG = f.DPVFLAG = 0;
    f.dro.clear();
    f.dps.clear();
    if (c.MODE != 5) {
        f.dro = names(lrt.drofiles, "dro");
        f.dps = names(lrt.dpsfiles, "dps");
        for (auto [list, id] : {std::pair{&f.dro, "DROFILE"}, std::pair{&f.dps, "DPSFILE"}})
            for (const std::string& name : *list) {
                const bool present = exists(name);
                // The mode is read afresh for each file: once a missing file has turned mode 2
                // into 1, a file found later in the loop stops the run here.
                if (present && c.MODE == 1) engine::TERMINATE("<STORAGE>:: " + std::string(id) + " EXIST, DELETE IT !");
                if (!present && c.MODE == 2) {
                    engine::write_line("<STORAGE>:: " + std::string(id) + " DOES NOT EXIST, MODE IS SET TO ONE");
                    c.MODE = 1;
                }
            }
    }

    // The listing: standard output, or the named output file made anew.
    const std::string out = zivazo::without_blanks(lrt.outfile);
    const std::string out_base = base_of(out);
    std::string folded = out_base;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (folded == "stdout") {
        f.OUTFLAG = 0;
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    } else {
        f.OUTFLAG = 2;
        f.out = out_base + lq + lt;
        if (exists(f.out)) delete_old(f.out);
        // Opening a stream that is already open fails, so an earlier listing is closed first.
        if (run.outfile.is_open()) run.outfile.close();
        run.outfile.open(f.out, std::ios::out | std::ios::trunc);
        if (!run.outfile) engine::stop_in("STORAGE", {"The output file OUTFILE " + f.out, "cannot be created."});
        run.outfile_path = f.out;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    }

    // Scratch names: per unit, per polarizability label and per perturbation;
    // what an earlier run of the same names left is deleted, and the orderly
    // stop deletes them at the end of this one.
    const std::string stem = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    f.scrname.clear();
    for (int k = 1; k <= 99; ++k) f.scrname.push_back(stem + two_digits(k) + "q" + lq + lt);
    // The existence test is required, since delete_old stops the run when there is nothing to
    // delete.
    auto scratch = [&run](const std::string& name) {
        run.scratch.add(1, name);
        if (exists(name)) delete_old(name);
    };
    for (const std::string& name : f.scrname) scratch(name);
    for (int k = 1; k <= 99; ++k)
        for (int j = 1; j <= nplz; ++j) scratch(f.scrname[static_cast<std::size_t>(k - 1)] + "g" + std::to_string(j));
    // The labels are appended to the unit's name: unit 7, q label 3, no task label and m01 end in
    // 07q3m01. The full label list is used, so leftovers of perturbations not selected now are
    // deleted too.
    for (int k = 1; k <= 99; ++k)
        for (const std::string& label : f.ptblbl) scratch(f.scrname[static_cast<std::size_t>(k - 1)] + label);

    // c.MODE is read again here, not the copy taken earlier, so a run that was switched from mode
    // 2 to 1 above passes.
    if (c.MODE != 1 && c.MODE != 5)
        for (int atom = 1; atom <= natom; ++atom)
            for (int ipol = -1; ipol <= 1; ++ipol)
                if (ptbtask.at(ipol, atom) > 0)
                    engine::TERMINATE("The restart check of the stored response densities (DROFILE) is not available "
                                      "in this build.");
}

}  // namespace phonons
