/*
 * Sums the real-space blocks of screened structure constants over each atom's cluster, with a
 * Bloch phase per member, into the k-dependent matrices s.sk and s.skdot. Panel 0 takes its blocks
 * from rs.valence; another panel has them formed on first use and kept in rs, so further k-points
 * of that panel repeat just the phase sum. A new panel replaces the kept blocks, so alternating
 * between such panels forms them again at each change.
 */
#include "potpar/real_space_screening.h"
#include "potpar/work_memory.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace potpar {

namespace {

[[noreturn]] void mismatch(int ie, int atom, int member, const std::string& what) {
    engine::stop_in("SCRSTR", {"Screened constants of tail energy " + std::to_string(ie + 1) + ", atom " +
                                   std::to_string(atom + 1) + ", cluster member " + std::to_string(member) + ":",
                               what});
}

}  // namespace

void SCRSTR(const StageContext& ctx, RealSpaceScreening& rs, const lattice::Vec3& k, StructureConstants& s,
            int ipan) {
    using lattice::operator+;
    using lattice::operator-;
    using lattice::operator*;
    ctx.poll_abort();
    const OrbitalSetup& set = ctx.setup;
    if (set.lmto != 3) return;
    const lattice::ClusterTables& cl = *rs.clusters;
    // The blocks of one atom's cluster, (NLMT + NLMB)·(NCLMAX + 1)·NLMB twice over.
    const double nlmt = (set.lmaxtmax + 1) * (set.lmaxtmax + 1), nlmb = (set.lmaxbmax + 1) * (set.lmaxbmax + 1);
    const engine::MemoryCharge work(ctx.memory, complex_megabytes(2.0 * (nlmt + nlmb) * (cl.NENVMAX + 1) * nlmb), "SCRSTR");
    const int nk = set.nkap.at(static_cast<std::size_t>(ipan));
    const double twopi = 2.0 * std::acos(-1.0);
    const std::vector<std::vector<std::vector<lattice::ScreenedRecord>>>* blocks = &rs.valence->records;
    if (ipan != 0 && nk > 0) {
        if (rs.formed_panel != ipan) {
            if (!rs.step) engine::stop_in("SCRSTR", {"No screening set-up for the tail energies of panel " + std::to_string(ipan + 1) + "."});
            // Works on a copy so that rs.step stays as it was for the next panel. ipan counts from
            // 0 and the set-up from 1: ipan 1 becomes panel 2.
            lattice::ScrconSetup panel = *rs.step;
            panel.panel = ipan + 1;
            panel.EK.clear();
            for (int ie = 0; ie < nk; ++ie) panel.EK.push_back(set.ek(ie, ipan));
            rs.formed.clear();
            // No panel is marked as held while its blocks are formed: if screened_records leaves
            // by an exception, the next call starts again instead of using a partial list.
            rs.formed_panel = -1;
            for (int ie = 0; ie < nk; ++ie) rs.formed.push_back(lattice::screened_records(panel, ie));
            rs.formed_panel = ipan;
        }
        blocks = &rs.formed;
    }
    for (int ie = 0; ie < nk; ++ie)
        for (int i = 0; i < s.natom; ++i) {
            const SortOrbitals& si = set.sort_of_atom(i);
            const int ncl = cl.NENV.at(static_cast<std::size_t>(i));
            // Passed over before the clearing below, so the columns of such an atom in s keep what
            // they held.
            if (ncl < 0 || si.lmaxb < 0) continue;
            const int nbi = (si.lmaxb + 1) * (si.lmaxb + 1);
            // Several members can be images of one atom n and add into the same elements, so these
            // are cleared beforehand; atoms absent from the cluster stay zero.
            for (int n = 0; n < s.natom; ++n) {
                const SortOrbitals& sn = set.sort_of_atom(n);
                for (int Lp = 0; Lp < nbi; ++Lp) {
                    for (int L = 0; L < (sn.lmaxt + 1) * (sn.lmaxt + 1); ++L) s.sk(L, n, Lp, i, ie) = 0.0;
                    for (int L = 0; L < (sn.lmaxb + 1) * (sn.lmaxb + 1); ++L) s.skdot(L, n, Lp, i, ie) = 0.0;
                }
            }
            for (int c = 0; c <= ncl; ++c) {
                const int n = cl.IATENV.at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(c)) - 1;
                const lattice::Vec3& clv = cl.RENV[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
                const SortOrbitals& sn = set.sort_of_atom(n);
                const int ntn = (sn.lmaxt + 1) * (sn.lmaxt + 1), nbn = (sn.lmaxb + 1) * (sn.lmaxb + 1);
                // Blocks: S (tail rows of the member, basis columns of i), D (basis rows).
                const lattice::ScreenedRecord& r =
                    blocks->at(static_cast<std::size_t>(ie)).at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(c));
                // The sums below index raw pointers, so shapes are checked first. With lmaxt = 3
                // and lmaxb = 2 throughout, S must hold 16 x 9 = 144 values and D 9 x 9 = 81.
                if (r.NT != ntn || r.NB != nbi || r.S.size() != static_cast<std::size_t>(ntn * nbi) ||
                    r.SD.size() != static_cast<std::size_t>(nbn * nbi))
                    mismatch(ie, i, c, "block of " + std::to_string(r.NT) + " x " + std::to_string(r.NB) +
                                           " where the orbitals need " + std::to_string(ntn) + " x " +
                                           std::to_string(nbi) + ".");
                // S: the member's rows to its tail cut-off; D: its basis rows.
                const cplx *S = r.S.data(), *D = r.SD.data();
                const int lds = ntn, ldd = nbn, drows = nbn;
                const lattice::Vec3 d = rs.positions[static_cast<std::size_t>(i)] - rs.positions[static_cast<std::size_t>(n)] + clv;
                // The factor 2π is applied here, not carried by k: k·d = 0.25 gives exp(-iπ/2) =
                // -i.
                const cplx phase = std::exp(cplx(0.0, -twopi * lattice::dot(k, d)));
                for (int Lp = 0; Lp < nbi; ++Lp) {
                    for (int L = 0; L < ntn; ++L)
                        s.sk(L, n, Lp, i, ie) += phase * S[static_cast<std::size_t>(L + lds * Lp)];
                    for (int L = 0; L < drows; ++L)
                        s.skdot(L, n, Lp, i, ie) += phase * D[static_cast<std::size_t>(L + ldd * Lp)];
                }
            }
        }
}

}  // namespace potpar
