// The older self-energy operator against the newer engine's LDA+U: with
// Sigma - Vdc = U on a correlated shell, the records of VUR_HUBPAR carried
// into the LMTO basis by SGMMAT are the change the newer k-matrix assembly
// makes when its one-centre records receive the same U (BND_PARIO, then
// BND_KMATS), on the newer parameter stage of a model sort, at random
// structure constants.  This fixes how the older records read the band
// pass's tables: the structure constants, the basis positions and the
// sphere overlaps of the local projection.
#include "lmtopar/band_pass_tables.h"

#include "potpar/hubbard_terms.h"
#include "potpar/k_matrices.h"
#include "potpar/non_muffin_tin.h"
#include "stage_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace devuzu6 {
namespace {

using potpar::testing::ModelSort;

struct NewerStage : potpar::testing::Stage {
    std::unique_ptr<potpar::OneCentreRecords> records;
    zivazo::hub::LocalSet vhub{35, 2, 2, 1}, vdbc{35, 2, 2, 1}, vcns{35, 2, 2, 1};
    potpar::HubbardInput hub;

    explicit NewerStage(int nspin)
        : Stage({ModelSort{29.0, 2.6, 2, 3, 1}, ModelSort{8.0, 2.0, 1, 2, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}, nspin) {
        setup.atom_sort = {0, 1};
        setup.sbasis(2, 0, 1, 0) = 0;  // tail energy 2 has no d head on atom 1
        auto ctx = context();
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
        potpar::BND_OVRPAR(ctx, 0);
        const std::string path =
            (std::filesystem::temp_directory_path() / ("lmtopar_lda_u_" + std::to_string(::getpid()) + ".scr")).string();
        records = std::make_unique<potpar::OneCentreRecords>(path, potpar::one_centre_layout(setup, 0));
        for (int a = 0; a < 2; ++a) {
            potpar::OneCentreBlocks zero;
            const int nb = (setup.sorts[static_cast<std::size_t>(a)].lmaxb + 1) * (setup.sorts[static_cast<std::size_t>(a)].lmaxb + 1);
            const int nt = (setup.sorts[static_cast<std::size_t>(a)].lmaxt + 1) * (setup.sorts[static_cast<std::size_t>(a)].lmaxt + 1);
            zero.resize(nb, nt);
            for (int s = 0; s < nspin; ++s)
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2) records->put(0, s, a, k1, k2, zero);
        }
        // A Hermitian U on the d shell of atom 1, different per spin.
        std::mt19937 rng(7u);
        std::uniform_real_distribution<double> u(-0.3, 0.3);
        for (int s = 1; s <= nspin; ++s)
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r <= c; ++r) {
                    const cplx x(u(rng), r == c ? 0.0 : u(rng));
                    vhub(10 + r + 5 * c, 1, s, 1) = x;
                    vhub(10 + c + 5 * r, 1, s, 1) = std::conj(x);
                }
        hub.scheme = 2;
        hub.shell_correlated = {{0, 0, 1}, {0, 0}};
        hub.vhub = &vhub, hub.vdbc = &vdbc, hub.vcns = &vcns;
    }
    ~NewerStage() { records->remove(); }
};

TEST(LmtoSigmaMatrices, HermitianSelfEnergyGivesTheNewerLdaUCorrectionOfTheKMatrix) {
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        NewerStage st(nspin);
        auto ctx = st.context();
        const potpar::BasisPositions basis = potpar::basis_positions(st.setup, 0);
        potpar::StructureConstants sk;
        sk.allocate(st.setup.lmaxtmax, st.setup.lmaxbmax, 2, 2);
        std::mt19937 rng(19u);
        std::uniform_real_distribution<double> u(-0.4, 0.4);
        for (auto& x : sk.SK) x = cplx(u(rng), u(rng));
        for (auto& x : sk.SKDOT) x = cplx(u(rng), u(rng));
        const int n = nspin * basis.nlmto;
        potpar::KMatrices without, with;
        without.clear(n);
        with.clear(n);
        potpar::BND_KMATS(ctx, *st.records, sk, basis, without, 0);
        potpar::BND_PARIO(ctx, st.hub, *st.records, 0);
        potpar::BND_KMATS(ctx, *st.records, sk, basis, with, 0);

        const LmtoSites sites = lmto_sites(st.setup);
        HubbardRecords rec(sites);
        VUR_HUBPAR(sites, projection_overlaps(st.arrays),
                   [&st](int atom, int spin, int block, int l, int mv, int mu) -> cplx {
                       if (atom != 1 || l != 2) return 0.0;
                       return st.vhub(10 + (mv + 2) + 5 * (mu + 2), 1, spin, block);
                   },
                   rec);
        const KMatrixShape shape{nspin, 1, basis.nlmto, 0};
        const std::vector<cplx> zero(static_cast<std::size_t>(n) * n);
        const KPointMatrices older = SGMMAT(sites, shape, zero, zero, 0.0, rec, structure_constants(sk), basis_rows(basis));
        double largest = 0.0, worst = 0.0;
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const std::size_t e = static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * c;
                const cplx change = with.HAMK[e] - without.HAMK[e];
                largest = std::max(largest, std::abs(change));
                worst = std::max(worst, std::abs(older.k[e] - change));
                EXPECT_EQ(with.OVLK[e], without.OVLK[e]);
            }
        EXPECT_GT(largest, 0.01);
        EXPECT_LT(worst, 1e-12 * (1.0 + largest));
    }
}

}  // namespace
}  // namespace devuzu6
