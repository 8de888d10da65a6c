/*
 * Prepares a panel of the band calculation: settles the band window, creates the record files and
 * prints the linearisation parameters per spin, sort, tail energy and l. BND_BNDPAR drives this;
 * on panel 0 it hands the window to band_record_lengths and opens the files with the byte counts
 * that come back, so a fixed window has to be in place first. The files stay in the caller's
 * scratch map under their unit numbers.
 */
#include "potpar/band_parameters.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace potpar {

namespace {

// The test divides before multiplying, so p·f is formed only when it fits in 64 bits. A zero
// factor is allowed and gives 0; a negative one stops the run.
std::int64_t checked_product(std::initializer_list<std::int64_t> factors, const char* what) {
    std::int64_t p = 1;
    for (std::int64_t f : factors) {
        if (f < 0 || (f > 0 && p > INT64_MAX / f))
            engine::stop_in("BND_BNDPAR", {std::string("The record length of ") + what + " cannot be represented."});
        p *= f;
    }
    return p;
}

// The two-character orbital label: principal number and the letter of l.
std::string orbital_label(int l, double pnu) {
    // The truncated sum is the digit: l = 2 and pnu = 0.8 give trunc(3.8) = 3, hence "3d".
    const auto n = static_cast<long long>(std::trunc(l + 1 + pnu));
    std::string s;
    s += (n >= 1 && n <= 9) ? static_cast<char>('0' + n) : '?';
    s += (l >= 0 && l <= 3) ? "spdf"[l] : '?';
    return s;
}

// The labels lie end to end, six characters each, in the order of EnuChoice: mnu = 2 starts at
// character 12, "bind.E". Values outside 0..3 give six blanks, which keeps the width.
std::string choice_label(int mnu) {
    static const char* labels = "fix.E fix.D bind.Ecenter";
    if (mnu < 0 || mnu > 3) return "      ";
    return std::string(labels + 6 * mnu, 6);
}

}  // namespace

BandRecordLengths band_record_lengths(const OrbitalSetup& s, const BandFileSettings& f, const BandWindow& w) {
    BandRecordLengths r;
    for (int a = 0; a < s.natom(); ++a) {
        const SortOrbitals& so = s.sort_of_atom(a);
        // An atom with lmaxt = 3 and lmaxb = 2 adds 25 + 2·9 = 43.
        r.ne += static_cast<std::int64_t>(so.lmaxt + 2) * (so.lmaxt + 2) + 2LL * (so.lmaxb + 1) * (so.lmaxb + 1);
        for (int l = 0; l <= so.lmaxb; ++l) {
            bool any = false;
            for (int k = 0; k < s.nkap.at(0); ++k) any = any || s.is_atom_basis(l, a, k, 0);
            // An l counts once however many tail energies of panel 0 carry it: s and d orbitals
            // add 1 + 25 = 26.
            if (any) r.q += static_cast<std::int64_t>(2 * l + 1) * (2 * l + 1);
        }
    }
    // Reads r.ne by reference, so it may be called only after the atom loop has finished the sum.
    auto nc = [&](int p) {
        return checked_product({s.nkap.at(static_cast<std::size_t>(p)), s.norbs, r.ne}, "the coefficients") +
               f.nadd.at(static_cast<std::size_t>(p));
    };
    r.nc1 = nc(0);
    r.nb = static_cast<std::int64_t>(w.ibtop.at(0)) - w.iblow.at(0) + 1;
    // The files are created once, on panel 0, so the PSKFILE record has to hold the largest panel,
    // not just the first.
    for (int p = 0; p < s.npan; ++p)
        r.m = std::max(r.m, checked_product({static_cast<std::int64_t>(f.nlmto.at(static_cast<std::size_t>(p))) +
                                                 f.nadd.at(static_cast<std::size_t>(p)),
                                             nc(p)},
                                            "PSKFILE"));
    const std::int64_t nlmto1 = f.nlmto.at(0);
    // The window includes both ends, so nb is negative when ibtop lies more than one below iblow;
    // the clamp to 0 keeps checked_product from stopping on it.
    r.psi = checked_product({16, s.nspin, std::max<std::int64_t>(r.nb, 0), r.nc1}, "PSIFILE");
    r.psk = checked_product({16, s.nspin, r.m}, "PSKFILE");
    r.pulay = checked_product({96, s.natom()}, "the Pulay-force terms");
    r.characters = f.fatdata == 1   ? checked_product({16, s.nspin, nlmto1, s.norbs, s.norbs, r.q}, "the partial characters")
                   : f.fatdata == 2 ? checked_product({8, s.natom(), s.nspin, nlmto1}, "the partial characters")
                                    : 16;
    r.correlated = checked_product({16, nlmto1, nlmto1, s.nspin, s.nspin}, "the correlated-pass matrices");
    r.projections = checked_product({16, f.ncorb, nlmto1, s.nspin, s.norbs}, "the correlated projections");
    return r;
}

// Here ipan counts from 0. The call for panel 0 creates the files, and repeating it replaces them.
void BND_BNDPAR(const StageContext& ctx, const BandFileSettings& files, BandWindow& window, BandScratchFiles& scratch,
                int ipan) {
    ctx.poll_abort();
    const OrbitalSetup& s = ctx.setup;
    const ParameterArrays& A = ctx.arrays;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    // Sort flags: the last atom of a sort decides.
    std::vector<char> flag(static_cast<std::size_t>(s.nsort() * std::max(nk, 1)), 0);
    for (int k = 0; k < nk; ++k)
        for (int a = 0; a < s.natom(); ++a) {
            bool any = false;
            for (int l = 0; l <= s.sort_of_atom(a).lmaxb; ++l) any = any || s.is_atom_basis(l, a, k, ipan);
            flag[static_cast<std::size_t>(s.atom_sort[static_cast<std::size_t>(a)] + s.nsort() * k)] = any;
        }
    // The fixed window applies only when all three values are set; a single −1 leaves the current
    // window untouched. It must precede band_record_lengths, which takes nb from it.
    if (window.ibtop_fix != -1 && window.iblow_fix != -1 && window.nbwin_fix != -1) {
        window.ibtop.at(0) = window.ibtop_fix;
        window.iblow.at(0) = window.iblow_fix;
        window.nbwin.at(0) = window.nbwin_fix;
    }
    if (ipan == 0) {
        const BandRecordLengths len = band_record_lengths(s, files, window);
        auto create = [&](int unit, const std::string& path, std::int64_t bytes) {
            // Assignment alone would construct the new RecordFile before releasing the old one,
            // leaving both open at once, possibly on the same path.
            scratch.erase(unit);  // closes a file still open on the unit
            scratch[unit] = std::make_unique<RecordFile>(path, bytes, -1);
        };
        if (files.ipsi == 1 || files.ipsi == 2)
            create(15, files.ipsi == 1 ? files.scratch_path(15) : files.project + ".psi", len.psi);
        if (files.ipsk == 1 || files.ipsk == 2)
            create(11, files.ipsk == 1 ? files.scratch_path(11) : files.project + ".psk", len.psk);
        if (files.frcpul != 0) create(16, files.scratch_path(16), len.pulay);
        if (files.ifat > 0 || files.idos > 0) create(17, files.scratch_path(17), len.characters);
        if (files.hub_scheme >= 3) {
            create(57, files.scratch_path(57), len.correlated);
            // With ncorb = 0 the projections record would be 0 bytes long, so this is checked
            // before unit 14 is created.
            if (files.ncorb == 0) engine::TERMINATE("<BND_BNDPAR> :: Correlated subset not defined");
            create(14, files.scratch_path(14), len.projections);
        }
    }
    using kernels::format_F;
    using kernels::format_I;
    for (int spin = 0; spin < s.nspin; ++spin) {
        if (s.nspin == 1)
            engine::write_line(" " + format_I(nk, 1) + "kappa panel #" + format_I(ipan + 1, 2) +
                               " : Band Structure Calculation of E(k) with :");
        else
            engine::write_line(" " + format_I(nk, 1) + "kappa spin-" + (spin == 0 ? "up" : "dn") + " panel #" +
                               format_I(ipan + 1, 2) + " : Band Structure Calculation of E(k) with :");
        for (int t = 0; t < s.nsort(); ++t)
            for (int k = 0; k < nk; ++k) {
                // The heading depends on the atoms' basis flags, the rows below on the sort's own
                // flags through is_basis.
                if (s.sortpan(t, ipan) != 0 && flag[static_cast<std::size_t>(t + s.nsort() * k)])
                    engine::write_line("     Eny:         Dny:         Cny:         Wny:     Et=" +
                                       format_F(s.ek(k, ipan).real(), 10, 3) +
                                       kernels::format_A(t < static_cast<int>(files.sort_names.size())
                                                             ? files.sort_names[static_cast<std::size_t>(t)]
                                                             : std::string(),
                                                         11));
                for (int l = 0; l <= s.sorts[static_cast<std::size_t>(t)].lmaxb; ++l) {
                    if (!s.is_basis(l, t, k, ipan)) continue;
                    std::string line;
                    // The order of the grids must match the heading's columns Eny, Dny, Cny, Wny.
                    for (const auto* g : {&A.ENU, &A.DNU, &A.CNU, &A.WNU}) line += " " + format_F((*g)(l, t, k, ipan, spin), 12, 5);
                    engine::write_line(line + " for " + orbital_label(l, A.PNU(l, t, k, ipan, spin)) + "-state, " +
                                       choice_label(s.mnu(l, t, k, ipan)));
                }
            }
    }
}

}  // namespace potpar
