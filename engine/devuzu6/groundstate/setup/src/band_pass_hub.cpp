/*
 * Copies correlated-shell data and local matrices between two state layouts, in both directions.
 * The forward copy rebuilds the newer state from nothing, fills its shell tables and then its
 * matrices; the backward copy overwrites only the matrices asked for. Both share one scale factor
 * for the spin-flip blocks, divided out on the way in and multiplied in on the way back, so an
 * unchanged block returns to its older value up to rounding.
 */
#include "setup/band_pass_hub.h"

#include <algorithm>
#include <numbers>

namespace devuzu6 {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The older sets hold the spin-flip block of row spin s (set 2) times +sqrt 2
// in slot 1 and times -sqrt 2 in slot 2; the newer tables hold the block
// itself, with the same pairing (row spin s, column spin the other).
double older_scale(int s, int k, int nspin) {
    // Spin-diagonal blocks and runs without two spins pass unchanged. For X = 0.02 the older slots
    // hold about 0.0283 (s = 1) and -0.0283 (s = 2); dividing by the factor gives 0.02 in both.
    if (k == 1 || nspin != 2) return 1.0;
    return s == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
}
}  // namespace

bool older_static_scheme(int scheme) { return scheme == hub::SCHEME_LDAC || scheme == hub::SCHEME_LDAU; }

void band_pass_hub(const hub::OlderHubInputs& older_in, const hub::OlderHubState& older, const zivazo::hub::HubRunInputs& in,
                   zivazo::hub::HubState& h) {
    using zivazo::hub::ShellTable;
    // Starting from a fresh state matters because the orbital and block totals below are
    // accumulated with +=.
    h = zivazo::hub::HubState{};
    h.ctrl.scheme = older.ctrl.scheme;  // the two static codes are the same in both dialects
    h.ctrl.yharm = older.ctrl.yharm;
    h.ctrl.ncrl = older.ctrl.ncrl;
    h.ctrl.format = older.ctrl.format;
    h.rewrites_hubfile = false;

    const int L = in.lmax(), n = in.natom;
    auto& c = h.corr;
    c.catom.assign(at(n), 0);
    c.cshell = ShellTable<int>(L, n, 0);
    c.split = ShellTable<double>(L, n, 0.0);
    c.axmag = c.axold = ShellTable<zivazo::hub::Axis>(L, n, zivazo::hub::Axis{0.0, 0.0, 1.0});
    c.slater = ShellTable<std::vector<double>>(L, n, {});
    for (auto* t : {&c.sigfun, &c.delfun, &c.sigint, &c.delint, &c.sigrat, &c.delrat, &c.solver, &c.fixsig, &c.sigmai,
                    &c.implev, &c.dcount, &c.crdsys, &c.imprun, &c.npol, &c.npld, &c.ncpa, &c.impinf, &c.ninfo, &c.ispl})
        *t = ShellTable<int>(L, n, 0);
    c.aconst = ShellTable<double>(L, n, 0.0);

    const std::vector<hub::Shell> shells = hub::correlated_shells(older_in, older);
    const int nlm = (L + 1) * (L + 1);
    c.coridx.assign(at(nlm * n), 0);
    int orbital = 0;
    for (const hub::Shell& sh : shells) {
        const hub::CorrSlot& s = older.slot(sh.atom, sh.l);
        c.catom[at(sh.atom - 1)] = 1;
        c.cshell(sh.l, sh.atom) = s.nprinc;
        c.slater(sh.l, sh.atom) = s.slater_f;
        // The older solver "matfock" is the Hartree-Fock potential of the shell.
        c.sigmai(sh.l, sh.atom) = s.solver == 11 ? 11 : 0;
        c.solver(sh.l, sh.atom) = s.solver;
        c.dcount(sh.l, sh.atom) = s.dcount;
        c.aconst(sh.l, sh.atom) = s.aconst;
        c.split(sh.l, sh.atom) = s.split;
        c.ispl(sh.l, sh.atom) = s.ispl;
        c.axmag(sh.l, sh.atom) = c.axold(sh.l, sh.atom) = s.axmag;
        // The offset l*l skips the lower l of the same atom, and nlm steps to the next atom. With
        // L = 2, a d shell on atom 1 fills entries 4 to 8 and atom 2 starts at entry 9. Numbering
        // runs on from shell to shell; 0 marks an uncorrelated orbital.
        for (int m = 1; m <= 2 * sh.l + 1; ++m) c.coridx[at(sh.l * sh.l + m - 1 + nlm * (sh.atom - 1))] = ++orbital;
        c.ncororb += 2 * sh.l + 1;
        c.ncorblk += (2 * sh.l + 1) * (2 * sh.l + 1);
    }
    // Counted from the flags after the loop, so an atom with two correlated shells counts once.
    c.ncoratom = static_cast<int>(std::count(c.catom.begin(), c.catom.end(), 1));

    // The same l-blocked layout in both dialects: element, atom, spin, block.
    for (int k = 0; k < hub::NMATS; ++k) {
        const hub::LocalSet& from = older.mats[at(k)];
        zivazo::hub::LocalSet& to = h.mats.local[at(k)];
        // Shaped before the empty check, so a matrix absent from the older state still gets the
        // run's dimensions.
        to = zivazo::hub::LocalSet(from.n1, in.natom, in.nspin, in.norbs);
        if (from.v.empty()) continue;
        for (int b = 1; b <= std::min(in.norbs, from.norbs); ++b)
            for (int s = 1; s <= in.nspin; ++s)
                for (int a = 1; a <= in.natom; ++a)
                    for (int e = 0; e < from.n1; ++e) to(e, a, s, b) = from.at(e, a, s, b) / older_scale(s, b, in.nspin);
    }
}

void take_local_matrices(const zivazo::hub::HubState& h, std::initializer_list<int> codes, hub::OlderHubState& older) {
    for (int code : codes) {
        const zivazo::hub::LocalSet& from = h.mats.local[at(code - 1)];
        hub::LocalSet& to = older.mats[at(code - 1)];
        // Codes count from 1, the arrays from 0. A matrix missing on either side is skipped,
        // leaving the older one as it was.
        if (from.empty() || to.v.empty()) continue;
        for (int k = 1; k <= to.norbs; ++k)
            for (int s = 1; s <= to.nspin; ++s)
                for (int a = 1; a <= to.natom; ++a)
                    for (int e = 0; e < to.n1 && e < from.nlm(); ++e)
                        to.at(e, a, s, k) = from(e, a, s, k) * older_scale(s, k, to.nspin);
    }
}

}  // namespace devuzu6
