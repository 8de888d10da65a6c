#include "supercond/magnon_storage.h"

#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lrt_chi/drofile_header.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/file_plan.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <tuple>

namespace supercond {

namespace {

// A name as the pieces make it, without the blanks a blank piece leaves at its end.
std::string joined(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// The magnon pass takes the structure constants at k and k+q from the
// Bloch sums of CONFILE; the real-space screened constants are FTRFILE's
// cluster blocks, which the magnon run neither reads nor builds (its band
// pass would stop at the first k-point without them).
void refuse_real_space_constants(const zivazo::IniSettings& ini) {
    constexpr int kLmtoRspace = 3;
    if (ini.lmto != kLmtoRspace) return;
    engine::stop_in("STORAGE", {"INIFILE " + zivazo::trimmed(ini.ini_name) + ", key lmto = rspace:",
                                "the magnon pass takes the structure constants at k and k+q from the Bloch sums of",
                                "CONFILE; the real-space screened constants are FTRFILE's clusters, which the magnon",
                                "run does not read: the magnon pass cannot be made on them.",
                                "Make the ground state and the magnon runs with lmto = bare."});
}

// The local-orbital kinds of field apply none: the applied-field step, the
// symmetrisation and the printout all pass them by, so the response would
// have no source and come out zero at every iteration.
void refuse_fieldless_kind(const LinearResponseSettings& lrt) {
    if (lrt.pfield / 10 == 0) return;
    engine::stop_in("STORAGE", {"LRTFILE key pfield = locorb" + std::to_string(lrt.pfield - 11) +
                                    ": the local-orbital fields apply no field to the crystal,",
                                "so their response would be zero at every iteration.",
                                "Give pfield = plwave0, plwave1, plwave2 (plane-wave fields) or cstate0, cstate1, cstate2",
                                "(fields on the correlated states)."});
}

}  // namespace

void MAG_STORAGE(zivazo::RunState& run, MagnonControl& c, zivazo::IniSettings& ini, LinearResponseSettings& lrt,
                 MagnonFiles& f) {
    refuse_real_space_constants(ini);
    refuse_fieldless_kind(lrt);
    if (lrt.nptb > 999) engine::TERMINATE("<MAG_STORAGE>:: NPTB>999 NOT ASSUMED");
    if (lrt.plzmax > 999) engine::TERMINATE("<MAG_STORAGE>:: IPLZ>999 NOT ASSUMED");
    f.psi_switch = 1;
    f.psk_switch = c.MODE == 5 ? 0 : 1;
    f.open_band_window = c.MODE != 5;
    check_mesh_multiples(ini);
    // The magnon run takes rat-dmft's correlated shells through their
    // static self-energy (magnonmode's set-up binds it), in the
    // spin-diagonal sphere records only.
    const CheckedFile hub = check_hub_file(run, true);
    refuse_rational_spinors(hub, ini, "magnon");
    f.hub = hub.name;
    f.HUBFLAG = hub.flag;
    check_enr_file(run, ini, lrt);
    const CheckedFile con = check_con_file(run);
    f.con = con.name;
    f.CONFLAG = con.flag;

    const std::string q = name_piece(c.Qvector), w = name_piece(c.OmegaHi), task = name_piece(c.task_letters);
    const std::string qw = q + "w" + w;
    f.wgt = joined(base_of(lrt.wgtfile) + qw);
    const bool wgt_present = file_exists(f.wgt);
    f.WGTFLAG = c.MODE == 5 ? 0 : wgt_present ? 2 : 1;
    engine::write_line(wgt_present ? "<STORAGE>:: WGTFILE EXIST, WILL BE CHECKED"
                                   : "<STORAGE>:: WGTFILE DOES NOT EXIST, WILL BE MADE");
    f.EEIFLAG = c.MODE == 5 ? 1 : 0;
    f.eei = joined(base_of(lrt.eeifile) + qw);
    if (f.EEIFLAG == 1 && file_exists(f.eei)) refuse_existing("EEIFILE", f.eei);

    f.plz.clear();
    f.pls.clear();
    if (lrt.plzshl != 0) {
        for (auto [list, first, flag, id] :
             {std::tuple{&f.plz, &lrt.plzfiles, &f.PLZFLAG, "PLZFILE"}, std::tuple{&f.pls, &lrt.plsfiles, &f.PLSFLAG, "PLSFILE"}}) {
            const std::string base = base_of(first->empty() ? std::string() : (*first)[0]);
            *flag = 1;
            for (int i = 1; i <= lrt.plzmax; ++i) {
                list->push_back(joined(base + q + "g" + std::to_string(i)));
                if (file_exists(list->back())) *flag = 2;
            }
            engine::write_line(*flag == 2 ? "<STORAGE>:: " + std::string(id) + "  EXIST, WILL BE CHECKED"
                                          : "<STORAGE>:: " + std::string(id) + " DOES NOT EXIST, WILL BE MADE");
        }
    } else {
        f.PLZFLAG = 0;
    }

    // The response files of the active pairs.
    const auto& it = lrt.iter;
    const std::size_t pairs = it.niter.size();
    auto table = [&](const std::vector<std::string>& from, std::string_view fallback) {
        std::vector<std::string> out(pairs);
        const std::string base = base_of(from.empty() ? std::string(fallback) : from[0]);
        for (int k = 1; k <= it.nptb; ++k)
            for (int i = it.mymin; i < it.mymin + it.ncomp; ++i)
                if (it.niter[it.at(i, k)] > 0)
                    out[it.at(i, k)] = joined(base + q + "p" + std::to_string(k) + "w" + w + lrt.label(i));
        return out;
    };
    f.dsv = table(lrt.dsvfiles, "dsv");
    f.dpv = table(lrt.dpvfiles, "dpv");
    f.DSVFLAG = f.DPVFLAG = 0;
    f.dro = table(lrt.drofiles, "dro");
    f.dps = table(lrt.dpsfiles, "dps");
    for (auto [list, flag, id] : {std::tuple{&f.dro, &f.DROFLAG, "DROFILE"}, std::tuple{&f.dps, &f.DPSFLAG, "DPSFILE"}}) {
        *flag = 1;
        std::string present;
        for (const std::string& name : *list)
            if (!name.empty() && file_exists(name)) {
                *flag = 2;
                if (present.empty()) present = name;
            }
        if (*flag == 1 && c.MODE == 2) {
            engine::write_line("<STORAGE>:: " + std::string(id) + " DOES NOT EXIST, MODE IS SET TO ONE");
            c.MODE = 1;
        }
        if (*flag == 2 && c.MODE == 1) refuse_existing(id, present);
    }

    const std::string out = zivazo::without_blanks(lrt.outfile);
    std::string folded = base_of(out);
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    f.OUTFLAG = folded == "stdout" ? 0 : 2;
    f.out = f.OUTFLAG == 2 ? joined(base_of(out) + qw + task) : std::string();
    open_listing(run, f.out);

    // Numbered scratch names of the three families; the orderly stop deletes them.
    const std::string stem = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr");
    auto scratch = [&run](const std::string& name) {
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    };
    f.scratch.clear();
    for (int j = 1; j <= 99; ++j) f.scratch.push_back(joined(stem + two_digits(j) + "q" + qw + task));
    for (const std::string& name : f.scratch) scratch(name);
    for (const std::string& name : f.scratch)
        for (int i = 1; i <= lrt.plzmax; ++i) scratch(base_of(name) + "g" + std::to_string(i));
    for (int i = it.mymin; i < it.mymin + it.ncomp; ++i)
        for (const std::string& name : f.scratch)
            for (int k = 1; k <= it.nptb; ++k) scratch(base_of(name) + "p" + std::to_string(k) + lrt.label(i));

    // Starting mixing bounds: (in use, -, lower, upper) of the density and
    // magnetization mixing of every pair.
    auto& t = lrt.iter;
    for (std::size_t n = 0; n < t.niter.size(); ++n) {
        auto& a = t.admix[n];
        a[2] = std::max(0.0, 0.5 * a[0]);
        a[3] = std::min(1.0, 2.0 * a[0]);
        auto& b = t.adspin[n];
        b[2] = b[3] = b[0];
        if (c.MODE != 2 && t.ibroy[n] == 0) t.ibroy[n] = 1;
    }

    // A resumed run takes over what each pair's stored density reached: a
    // converged pair is not computed again, the others start from their
    // stored mixing bounds.
    if (c.MODE >= 2) {
        if (t.residual.size() != t.niter.size()) t.residual.assign(t.niter.size(), {});
        const lrt_chi::DroCounts counts{ini.natom, ini.nsort, ini.nspin, ini.norbs};
        for (int k = 1; k <= it.nptb; ++k)
            for (int i = it.mymin; i < it.mymin + it.ncomp; ++i) {
                const std::size_t n = t.at(i, k);
                if (t.niter[n] <= 0 || f.dro[n].empty() || !file_exists(f.dro[n])) continue;
                const lrt_chi::IterationState st = lrt_chi::read_drofile_state(f.dro[n], counts, "STORAGE");
                t.residual[n] = st.err;
                const double r = std::abs(st.err[0]);
                double m = 0.0;
                if (ini.nspin == 2)
                    m = ini.norbs == 1 ? std::abs(st.err[3])
                                       : std::sqrt(std::norm(st.err[1]) + std::norm(st.err[2]) + std::norm(st.err[3]));
                const double required = t.epsrho[n];
                if (required >= r && required >= m && c.MODE == 2) t.niter[n] = 0;
                const std::string& name = f.dro[n];
                zivazo::print_line(run, " Accuracy reached=" + kernels::format_G(std::max(r, m), 9, 2) +
                                            "; required=" + kernels::format_G(required, 9, 2) + "; Niter set to " +
                                            kernels::format_I(t.niter[n], 3) + " for " + name.substr(0, std::max<std::size_t>(1, name.find(' '))));
                if (c.MODE == 2 && t.counter1[n] == 0) {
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

}  // namespace supercond
