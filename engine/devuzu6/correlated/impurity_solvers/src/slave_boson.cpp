/*
 * Runs the slave-boson mean-field solvers of impsolvers and hands their results back in the
 * caller's arrays. Both functions pass the hybridisation, the amplitudes and the history path to
 * the library, then copy self-energy, Green function, mass and occupation out of its step object.
 * The output arrays are indexed but not resized here, so they must already cover the mesh and the
 * channels.
 */
#include "impurity_solvers/slave_boson.h"

#include "impurity_solvers/hubbard1.h"

#include "impsolvers/slave_boson.h"
#include "numlib/eigen_general.h"

namespace devuzu6 {

void IMP_SUNSBMF(int ndeg, double wsearch, double upar, double eloc, const impsolvers::KernelMesh& mesh,
                 const impsolvers::RepMesh& delta, impsolvers::RepMesh& gff, impsolvers::RepMesh& sigma,
                 std::vector<double>& psi, const std::filesystem::path& history, impsolvers::RepTable<double>& zqp,
                 impsolvers::RepTable<double>& occ) {
    // The hybridisation of channel (1, 1) serves all ndeg orbitals and is flattened to nmsc + 1
    // values.
    std::vector<impsolvers::cplx> hyb(static_cast<std::size_t>(mesh.nmsc + 1));
    for (int n = 0; n <= mesh.nmsc; ++n) hyb[static_cast<std::size_t>(n)] = delta(n, 1, 1);
    const std::vector<int> none(static_cast<std::size_t>(ndeg + 1), 0);
    impsolvers::SunSlaveBosonStep out;
    // NoLevelRoot::stop selects what the solver does when it finds no root for the level.
    impsolvers::IMP_SUNSBMF(ndeg, wsearch, upar, eloc, hyb, psi, none, 0, mesh, history, out, impsolvers::NoLevelRoot::stop,
                            numlib::CHECK_EIGENVECTORS);
    // sigma and gff are copied as a pair and neither is moved afterwards, unlike in IMP_SUNHUB1.
    for (int n = 0; n <= mesh.nmsc; ++n) {
        sigma(n, 1, 1) = out.solution.sigma[static_cast<std::size_t>(n)];
        gff(n, 1, 1) = out.solution.gimp[static_cast<std::size_t>(n)];
    }
    zqp(1, 1) = out.solution.mass;
    // This occupation is taken from the step itself, whereas IMP_CRFSBMF reads it per channel from
    // the solution.
    occ(1, 1) = out.zpsi;
}

void IMP_CRFSBMF(const impsolvers::CrfShell& shell, double wsearch, double upar, double jpar,
                 const impsolvers::RepTable<double>& eloc, const impsolvers::KernelMesh& mesh,
                 const impsolvers::RepMesh& delta, impsolvers::RepMesh& gff, impsolvers::RepMesh& sigma,
                 impsolvers::PairTable<double>& psik, const std::filesystem::path& history,
                 impsolvers::RepTable<double>& zqp, impsolvers::RepTable<double>& occ) {
    const impsolvers::PairTable<int> none(shell.ncnf, shell.ncnf0, 0);
    impsolvers::CrfSlaveBosonStep out;
    impsolvers::IMP_CRFSBMF(older_shell(shell), wsearch, upar, jpar, eloc, delta, psik, none, 0, mesh, history, out,
                            impsolvers::NoLevelRoot::stop, numlib::CHECK_EIGENVECTORS);
    // Channels count from 1 and mesh points from 0, for the solver's tables as well as the
    // caller's.
    for (int s = 1; s <= shell.nspin; ++s)
        for (int l = 1; l <= shell.nrep; ++l) {
            for (int n = 0; n <= mesh.nmsc; ++n) {
                sigma(n, l, s) = out.solution.sigma(n, l, s);
                gff(n, l, s) = out.solution.gimp(n, l, s);
            }
            zqp(l, s) = out.solution.zmas(l, s);
            occ(l, s) = out.solution.zrep(l, s);
        }
}

}  // namespace devuzu6
