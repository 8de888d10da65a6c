#include "phonons/phonon_storage.h"

#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lrt_chi/completion_mark.h"
#include "lrt_chi/drofile_header.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/file_plan.h"
#include "supercond/linear_response_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace phonons {

namespace {

using supercond::base_of;
using supercond::two_digits;
bool exists(const std::string& path) { return supercond::file_exists(path); }

// The phonon pass takes the structure constants at k and k+q, and their
// energy derivatives, from the Bloch sums of CONFILE with the rows carried
// one l beyond the tails and the basis (the gradients of the orbitals'
// tails).  The real-space screened constants are cluster blocks that stop at
// the tails' l and whose derivatives stop at the basis' l, and the phonon run
// neither reads FTRFILE nor builds the clusters.  Refused here, before any
// file is made, rather than in the first band pass.
void refuse_real_space_constants(const zivazo::IniSettings& ini) {
    constexpr int kLmtoRspace = 3;
    if (ini.lmto != kLmtoRspace) return;
    engine::stop_in("STORAGE", {"INIFILE " + zivazo::trimmed(ini.ini_name) + ", key lmto = rspace:",
                                "the phonon pass needs the structure constants and their energy derivatives",
                                "one l beyond the tails (the displaced orbitals' gradients), which the Bloch sums of",
                                "CONFILE give; the real-space screened constants (FTRFILE) stop at the tails' l",
                                "and the phonon run reads no FTRFILE: the phonon pass cannot be made on them.",
                                "Make the ground state and the phonon runs with lmto = bare."});
}

}  // namespace

std::string perturbation_label(int ipol, int atom) {
    return std::string(1, ipol < 0 ? 'm' : ipol == 0 ? 'z' : 'p') + two_digits(atom);
}

void PHN_STORAGE(zivazo::RunState& run, PhononControl& c, zivazo::IniSettings& ini,
                 supercond::LinearResponseSettings& lrt, PerturbationTable& ptbtask, PhononFiles& f) {
    {
        const std::string q = zivazo::trimmed(c.QVEC);
        int value = 0;
        const auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), value);
        if (q.empty() || ec != std::errc() || end != q.data() + q.size())
            engine::TERMINATE("<STORAGE>:: the q-point label QVEC \"" + q + "\" is not an integer!");
    }
    refuse_real_space_constants(ini);
    const std::string lq = supercond::name_piece(c.QVEC);
    const std::string lt = zivazo::trimmed(c.TASKLBL).empty() ? std::string() : supercond::name_piece(c.TASKLBL);
    const int natom = ini.natom;
    if (natom > 99) engine::TERMINATE("<STORAGE>:: INUC>99 NOT ASSUMED");
    f.ptblbl.clear();
    for (int atom = 1; atom <= natom; ++atom)
        for (int ipol = -1; ipol <= 1; ++ipol) f.ptblbl.push_back(perturbation_label(ipol, atom));
    const int nplz = lrt.plzmax;
    if (nplz > 999) engine::TERMINATE("<STORAGE>:: NPLZ>999 NOT ASSUMED");

    const int mode_at_entry = c.MODE;
    f.psi_switch = 1;
    f.psk_switch = mode_at_entry == 5 ? 0 : 1;
    f.open_band_window = mode_at_entry != 5;

    supercond::check_mesh_multiples(ini);
    const std::string project = zivazo::trimmed(run.project);
    // The phonon run takes rat-dmft's correlated shells through their
    // static self-energy (phononmode's rational_self_energy), in the
    // spin-diagonal sphere records only.
    const supercond::CheckedFile hub = supercond::check_hub_file(run, true);
    supercond::refuse_rational_spinors(hub, ini, "phonon");
    f.hub = hub.name;
    f.HUBFLAG = hub.flag;
    supercond::check_enr_file(run, ini, lrt);
    const supercond::CheckedFile con = supercond::check_con_file(run);
    f.con = con.name;
    f.CONFLAG = con.flag;

    const int mode = c.MODE;
    f.wgt = base_of(lrt.wgtfile) + lq;
    const bool wgt_present = exists(f.wgt);
    engine::write_line(wgt_present ? "<STORAGE>:: WGTFILE EXIST, WILL BE CHECKED"
                                   : "<STORAGE>:: WGTFILE DOES NOT EXIST, WILL BE MADE");
    f.WGTFLAG = mode == 5 ? 0 : wgt_present ? 2 : 1;

    f.PHNFLAG = mode == 4 ? 1 : 0;
    f.phn = base_of(lrt.phnfile) + lq;
    if (f.PHNFLAG == 1 && exists(f.phn)) supercond::refuse_existing("PHNFILE", f.phn);
    f.EPIFLAG = mode == 5 ? 1 : 0;
    f.epi = base_of(lrt.epifile) + lq;
    if (f.EPIFLAG == 1 && exists(f.epi)) supercond::refuse_existing("EPIFILE", f.epi);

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
        for (int atom = 1; atom <= natom; ++atom)
            for (int ipol = -1; ipol <= 1; ++ipol)
                if (ptbtask.at(ipol, atom) > 0) out.push_back(base + lq + perturbation_label(ipol, atom));
        return out;
    };
    f.dsv = names(lrt.dsvfiles, "dsv");
    f.dpv = names(lrt.dpvfiles, "dpv");
    f.DSVFLAG = f.DPVFLAG = 0;
    // An epimat run starts from the stored densities of its own q-point
    // (the files an fstart at this q left): they are named as in the other
    // modes, and checked by their reader.
    f.dro = names(lrt.drofiles, "dro");
    f.dps = names(lrt.dpsfiles, "dps");
    if (c.MODE != 5) {
        // A fresh start makes the first-order files anew: every one that an
        // earlier run left is named, so that all of them can go at once.
        std::string first_kind, left;
        for (auto [list, id] : {std::pair{&f.dro, "DROFILE"}, std::pair{&f.dps, "DPSFILE"}})
            for (const std::string& name : *list) {
                const bool present = exists(name);
                if (present && c.MODE == 1) {
                    if (first_kind.empty()) first_kind = id;
                    left += (left.empty() ? "" : "\n") + std::string(id) + " " + name + " is there from an earlier run.";
                }
                if (!present && c.MODE == 2) {
                    engine::write_line("<STORAGE>:: " + std::string(id) + " DOES NOT EXIST, MODE IS SET TO ONE");
                    c.MODE = 1;
                }
            }
        if (!first_kind.empty()) engine::stop_in("STORAGE", {left}, "<STORAGE>:: " + first_kind + " EXIST, DELETE IT !");
    }

    // The listing: standard output, or the named output file made anew.
    const std::string out = zivazo::without_blanks(lrt.outfile);
    const std::string out_base = base_of(out);
    std::string folded = out_base;
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    f.OUTFLAG = folded == "stdout" ? 0 : 2;
    f.out = f.OUTFLAG == 2 ? out_base + lq + lt : std::string();
    supercond::open_listing(run, f.out);

    // Scratch names: per unit, per polarizability label and per perturbation;
    // what an earlier run of the same names left is deleted, and the orderly
    // stop deletes them at the end of this one.
    const std::string stem = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    f.scrname.clear();
    for (int k = 1; k <= 99; ++k) f.scrname.push_back(stem + two_digits(k) + "q" + lq + lt);
    auto scratch = [&run](const std::string& name) {
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    };
    for (const std::string& name : f.scrname) scratch(name);
    for (int k = 1; k <= 99; ++k)
        for (int j = 1; j <= nplz; ++j) scratch(f.scrname[static_cast<std::size_t>(k - 1)] + "g" + std::to_string(j));
    for (int k = 1; k <= 99; ++k)
        for (const std::string& label : f.ptblbl) scratch(f.scrname[static_cast<std::size_t>(k - 1)] + label);

    // Starting mixing bounds of every perturbation: (in use, -, lower, upper).
    auto& t = lrt.iter;
    const auto pairs = static_cast<std::size_t>(3 * natom);
    const bool tables = natom >= 1 && t.admix.size() >= pairs && t.adspin.size() >= pairs;
    if (tables) {
        for (std::size_t n = 0; n < pairs; ++n) {
            auto& a = t.admix[n];
            a[2] = std::max(0.5 * a[0], 0.0);
            a[3] = std::min(2.0 * a[0], 1.0);
            auto& b = t.adspin[n];
            b[2] = b[3] = b[0];
            if (c.MODE != 2 && n < t.ibroy.size() && t.ibroy[n] == 0) t.ibroy[n] = 1;
        }
    }

    // An epimat run starts from the stored densities of its q-point: each
    // one present must close a completed iteration.
    if (c.MODE == 5) {
        for (const std::string& name : f.dro)
            if (exists(name)) lrt_chi::require_completed_iteration(name, "DROFILE", "STORAGE");
        for (const std::string& name : f.dps)
            if (exists(name)) lrt_chi::require_completed_iteration(name, "DPSFILE", "STORAGE");
    }

    // A run on stored results checks each computed perturbation's density
    // against the set-up, drops the converged ones in a rstart and takes
    // over their stored mixing bounds in a rstart or update.
    if (c.MODE != 1 && c.MODE != 5 && natom >= 1) {
        const lrt_chi::DroCounts counts{natom, ini.nsort, ini.nspin, ini.norbs};
        if (t.residual.size() < pairs) t.residual.resize(pairs);
        std::size_t computed = 0;
        for (int atom = 1; atom <= natom; ++atom)
            for (int ipol = -1; ipol <= 1; ++ipol) {
                if (ptbtask.at(ipol, atom) <= 0) continue;
                const std::string name = computed < f.dro.size() ? f.dro[computed] : std::string();
                ++computed;
                if (name.empty() || !exists(name)) {
                    engine::write_line(" DROFILE " + (name.empty() ? std::string("(no name)") : name) + " of perturbation " +
                                       perturbation_label(ipol, atom) +
                                       " is not there: rstart, update, dynmat and epimat go on from the response "
                                       "files an fstart of this q-point left. Run fstart first (or check the "
                                       "drofile name in the LRTFILE).");
                    engine::TERMINATE("<STORAGE>:: DROFILE MUST EXIST!");
                }
                const lrt_chi::IterationState st = lrt_chi::read_drofile_state(name, counts, "STORAGE");
                lrt_chi::require_completed_iteration(name, "DROFILE", "STORAGE");
                if (computed <= f.dps.size() && exists(f.dps[computed - 1]))
                    lrt_chi::require_completed_iteration(f.dps[computed - 1], "DPSFILE", "STORAGE");
                const std::size_t n = static_cast<std::size_t>(ipol + 1 + 3 * (atom - 1));
                t.residual[n] = st.err;
                const double s1 = std::abs(st.err[0]);
                double s2 = 0.0;
                if (ini.nspin == 2)
                    s2 = ini.norbs == 1 ? std::abs(st.err[3])
                                        : std::sqrt(std::norm(st.err[1]) + std::norm(st.err[2]) + std::norm(st.err[3]));
                const double required = n < t.epsrho.size() ? t.epsrho[n] : 0.0;
                if (s1 <= required && s2 <= required && c.MODE == 2) ptbtask.at(ipol, atom) = 0;
                engine::write_line(" Accuracy reached=" + kernels::format_E(std::max(s1, s2), 9, 2) + "; required=" +
                                   kernels::format_E(required, 9, 2) + "; Niter set to " +
                                   kernels::format_I(ptbtask.at(ipol, atom), 3) + " for " +
                                   name.substr(0, std::max<std::size_t>(1, name.find(' '))));
                // the response-density update has kept no flag at set-up
                if ((c.MODE == 2 || c.MODE == 3) && tables && (n >= t.counter1.size() || t.counter1[n] == 0)) {
                    auto& a = t.admix[n];
                    a[2] = st.r[0];
                    a[3] = st.r[1];
                    a[0] = (st.r[0] + st.r[1]) / 2;
                    auto& b = t.adspin[n];
                    b[2] = st.r[2];
                    b[3] = st.r[3];
                    b[0] = (st.r[2] + st.r[3]) / 2;
                }
            }
    }
}

}  // namespace phonons
