/*
 * Writes whichever of the fat, dos and frs files is requested, from the lattice poles. One
 * ResultBands, with the real parts of the pole energies, serves all three writers, and each set of
 * settings is copied so that the Fermi level passed in replaces its own. The dos callbacks
 * recompute the weights in w for an energy, so w does not keep what it held on entry.
 */
#include "scf/rational_task_files.h"

#include <algorithm>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void write_rational_task_files(const RationalTaskFiles& f, const FtbDmftInput& in, const LatticePoles& poles,
                               GreenWeights& w, double ef) {
    ResultBands b;
    b.nspin = f.nspin;
    b.norbs = f.norbs;
    b.nb = f.nb;
    b.first = 1;
    b.last = b.nb;
    b.nk = poles.nkp;
    b.energy = [&poles](int j, int k) { return poles.ebndg(j, k).real(); };
    b.kpoint = f.kpoint;
    b.projections = in.projections;
    if (f.fat) {
        FatFileSettings s = *f.fat;
        s.efermi = ef;
        write_fat_file(s, b);
    }
    if (f.dos) {
        // The reference-band weights of the extra point at each energy,
        // every state counted with its band norm.
        const int nspin = f.nspin, nmsb = in.pass.nmsb;
        DosWeights dw;
        dw.totals = [&](double e, std::vector<double>& tos, std::vector<double>& dosv) {
            double t = 0.0, g = 0.0;
            VUR_TTRINT(in.ksum, poles, w, e, nmsb + 1, cplx(0.0), t, g, 0, 1, 0);
            std::fill(tos.begin(), tos.end(), 0.0);
            std::fill(dosv.begin(), dosv.end(), 0.0);
            for (int sp = 1; sp <= nspin; ++sp)
                for (int k = 1; k <= poles.nkp; ++k)
                    for (int bb = 1; bb <= b.nb; ++bb) {
                        // Spins alternate within a band: with nspin 2, band 3 of spin 1 is state
                        // 5.
                        const int j = nspin * (bb - 1) + sp;
                        const double rho = poles.bnorm(j, k).real();
                        tos[at(sp - 1)] += w.wocc0(j, k) * rho;
                        dosv[at(sp - 1)] += w.wdos0(j, k) * rho;
                    }
            if (f.norbs == 2)
                for (std::vector<double>* v : {&tos, &dosv}) {
                    // With norbs 2 the spin totals are pooled and shared equally: for nspin 2,
                    // values 3 and 1 give a total of 4 and 2 each.
                    const double total = 0.5 * nspin * ((*v)[0] + v->back());
                    for (double& x : *v) x = 0.5 * total;
                }
        };
        // Belongs to the energy of the latest totals call, which fills w; the band norm is not
        // included here.
        dw.weight = [&w](int j, int k) { return w.wdos0(j, k); };
        DosFileSettings s = *f.dos;
        s.efermi = ef;
        write_dos_file(s, b, dw);
    }
    if (f.frs) {
        FrsFileSettings s = *f.frs;
        s.efermi = ef;
        write_frs_file(s, b);
    }
}

}  // namespace devuzu6
