/*
 * Reduces the matrices, labels and optional record of one run to the scalars the crystal-field
 * kernel takes, indexed by representation and spin channel. The constructor works in a fixed
 * chain: labels give the sublevels, these give the shell, and the shell gives the configuration
 * table whose sizes the record block follows. Channel occupations then yield the double counting,
 * which the levels need before a record's fixed levels can replace them.
 */
#include "crystal_field_setup.h"

#include "engine/run_stop.h"
#include "impurity_solvers/hubbard1.h"

namespace devuzu6::detail {
namespace {

std::size_t at(int n) { return static_cast<std::size_t>(n); }

impsolvers::RunSublevels sublevels(const std::vector<int>& labels, const impurity::RunOrbitals& sel, int nspin) {
    return impsolvers::derive_sublevels(labels, sel, nspin, impsolvers::SpinRule::labels_with_one_spin);
}

}  // namespace

CrystalFieldRun::CrystalFieldRun(int irun, const std::vector<int>& labels, const impurity::RunOrbitals& sel,
                                 const ImpurityShellSettings& shell, const ImpurityRunValues& run, bool has_info,
                                 impsolvers::RecordReader& records, impsolvers::Dialect d, int nw, const RunCopies& w,
                                 double u, double j)
    : sub(sublevels(labels, sel, run.nspin)),
      cshell(older_shell(impsolvers::run_shell(sub, sel.size()))),
      table(cshell, false, false),
      nrep(sub.nrep),
      ns(sub.nspin) {
    const int m = sel.size(), n1 = cshell.ncnf, n2 = cshell.ncnf0;
    const double mu = run.efermi, alpha = shell.aconst;
    const bool fixlev = shell.dcount >= 40 && shell.dcount <= 49, even = shell.dcount % 2 == 0;

    block.eloc_read = block.zmas = block.sig0 = impsolvers::RepTable<double>(nrep, ns, 0.0);
    block.rmas = impsolvers::RepTable<double>(nrep, ns, 1.0);
    block.flags = impsolvers::PairTable<int>(n1, n2, 0);
    block.w = block.psik = impsolvers::PairTable<double>(n1, n2, 0.0);
    if (has_info) impsolvers::read_crf_block(records, irun, table, d, false, block);

    hyb = impsolvers::RepMesh(nw, nrep, ns);
    // Orbitals sharing a representation and channel write the same element, so the last one stands
    // and nothing is summed; this relies on the caller having averaged delw and dinf over the
    // classes.
    for (int a = 1; a <= m; ++a)
        for (int n = 0; n <= nw; ++n) hyb(n, rep(a), chan(a)) = w.delw(n, a, a) - w.dinf(a, a);
    std::vector<double> nch(3, 0.0);
    for (int a = 1; a <= m; ++a) nch[at(chan(a))] += w.occ(a, a).real();
    if (even) nch[1] = nch[at(ns)] = 0.5 * (nch[1] + nch[at(ns)]);
    occ_tot = nch;
    if (block.kfix == 0) {
        block.w.fill(0.0);
        block.psik.fill(0.0);
    }

    // Double counting per spin-orbital, the levels and old levels per
    // representation and channel.
    const double q = ns / 2.0;
    // The factor q brings a channel sum to one spin. With U = 4, J = 1, alpha = 0.5 and code 12, a
    // single channel of 2 has q = 1/2 and gives (8 + 6)/2 - 1.5 = 5.5, the same as two channels of
    // 1 with q = 1.
    dc.assign(at(m + 1), 0.0);
    for (int a = 1; a <= m; ++a) {
        const int s = chan(a), so = ns == 2 ? 3 - s : s;
        const double nsp = nch[at(s)], nso = nch[at(so)];
        double v = 0.0;
        switch (shell.dcount) {
        case 11:
        case 12: v = (nso * u + nsp * (u - j)) * q - alpha * (u - j); break;
        case 21:
        case 22: v = nso * q * u + nsp * q * (u - j) - nsp * q * (u - j) / (m / 2.0); break;
        case 30:
        case 40:
        case 50:
        case 60: v = w.vdc(a, a).real(); break;
        default: break;
        }
        dc[at(a)] = v;
    }
    level = e0 = impsolvers::RepTable<double>(nrep, ns, 0.0);
    for (int a = 1; a <= m; ++a) {
        // The old sinf goes out and the old vdc comes back before the new dc is subtracted. For
        // codes 30, 50 and 60 dc is the old vdc, so the two cancel.
        level(rep(a), chan(a)) = (w.eimp(a, a) - mu - dc[at(a)] - w.sinf(a, a) + w.vdc(a, a)).real();
        e0(rep(a), chan(a)) = (w.eimp(a, a) - w.sinf(a, a) + w.vdc(a, a)).real();
    }
    if (fixlev) {
        if (!has_info) engine::TERMINATE("Eloc not set");
        level = block.eloc_read;
    }
    if (even)
        for (int k = 1; k <= nrep; ++k) {
            if (!fixlev) level(k, 1) = level(k, ns) = 0.5 * (level(k, 1) + level(k, ns));
            e0(k, 1) = e0(k, ns) = 0.5 * (e0(k, 1) + e0(k, ns));
        }
}

}  // namespace devuzu6::detail
