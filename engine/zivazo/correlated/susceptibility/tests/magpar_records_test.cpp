// The magnetic records of the LMTO chi step against the chi vertex of the
// same band pair: MAGPAR_WRITE stores D(m, m') times the head/tail overlaps
// and MAGPAR_READ contracts them with the coefficients, which is the sum
// over the orbital pairs of D(m, m') times the channel vertex
// chiband((m, m'), p, p') that CHI_LBLKSUM builds from the same overlaps
// and coefficients.  The two routines share no code.

#include "susceptibility/magpar_records.h"

#include "susceptibility/chi_sums.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;

TEST(Magpar, RecordsContractToTheChannelVertex) {
    const fs::path dir = engine::testing::unique_temp_path("magpar_records");
    fs::create_directories(dir);
    // Atom 1 with a correlated p shell; atom 2 without correlated shells.
    CorrelatedShells cs;
    cs.nspin = 2;
    cs.lmaxb = {1, 1};
    cs.corrat = {true, false};
    cs.corrl = {{false, true}, {false, false}};
    const ChiChannels ch(cs);
    ChiDims d;
    d.natom = 2;
    d.nsort = 1;
    d.nspin = 2;
    d.nkap = 2;
    d.lmxb = 1;
    d.lmxt = 2;
    d.nlbk = 14;
    d.nchi = ch.nchi();
    d.ncsite = 1;
    d.nbas = d.nbw = 2;
    d.method = ChiMethod::asa;
    ChiArrays A;
    A.CHI_ALLOCATE('A', d, ChiFlags{1, 0, 0, 0, 1}, nullptr);
    auto value = [](std::size_t i, double a, double b) { return cplx(std::sin(a * double(i) + 0.3), std::cos(b * double(i) + 0.1)); };
    for (std::size_t i = 0; i < A.vecb1.size(); ++i) {
        A.vecb1[i] = value(i, 0.7, 1.3);
        A.vecb2[i] = value(i, 1.1, 0.4);
    }
    for (std::size_t i = 0; i < A.vect1.size(); ++i) {
        A.vect1[i] = value(i, 0.9, 0.6);
        A.vect2[i] = value(i, 0.2, 1.7);
    }
    for (std::size_t i = 0; i < A.Dmag.size(); ++i) A.Dmag[i] = value(i, 0.35, 0.8);
    chiq::OverlapParameters P;
    P.nkap = 2;
    P.lmax = 2;
    P.nsort = 1;
    P.nspin = 2;
    const std::size_t n = 2 * 3 * 2 * 1 * 2 * 2;
    for (auto* v : {&P.HH, &P.HJ, &P.JH, &P.JJ}) v->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        P.HH[i] = value(i, 0.5, 0.2);
        P.HJ[i] = value(i, 1.3, 0.9);
        P.JH[i] = value(i, 0.8, 1.9);
        P.JJ[i] = value(i, 2.1, 0.3);
    }
    take_overlaps(A, P);
    MagparInput in;
    in.atom_sort = {1, 1};
    in.lmaxb = {1};
    in.lmaxt = {2};
    // The p orbitals with the second tail energy are not in the basis.
    in.in_basis = [](int l, int, int kappa) { return !(l == 1 && kappa == 2); };
    ChiBasis basis;
    basis.sort = {1, 1};
    basis.lmxb = 1;
    for (int kap = 1; kap <= 2; ++kap)
        for (int atom = 1; atom <= 2; ++atom)
            for (int l = 0; l <= 1; ++l) basis.flags.push_back(in.in_basis(l, atom, kap));
    CHI_LBLKSUM(A, ch, basis, 1);

    chiq::MagparFile file(dir / "magpar", magpar_sizes(A, in));
    MAGPAR_WRITE(file, A, ch, P, in);
    // Kind 3 (the commutator with the magnetic potential) is zero here.
    for (int j = 1; j <= 2; ++j)
        for (int c = -1; c <= 1; ++c)
            for (int s1 = 1; s1 <= 2; ++s1)
                for (int s2 = 1; s2 <= 2; ++s2)
                    for (int a = 1; a <= 2; ++a)
                        for (int b = 1; b <= 2; ++b) file.write(3, j, c, s1, s2, a, b, chiq::FourBlocks(1, 2));
    // Atom 2 has no correlated shell: its records hold zeros.
    const chiq::FourBlocks zero = file.read(1, 2, 0, 1, 2, 2, 1);
    for (const auto* v : {&zero.HH, &zero.JH, &zero.HJ, &zero.JJ})
        for (const cplx x : *v) EXPECT_EQ(x, cplx{});

    MAGPAR_READ(file, A, ch, in);
    for (int t = 1; t <= 3; ++t)
        for (int c = -1; c <= 1; ++c)
            for (int sB = 1; sB <= 2; ++sB)
                for (int sA = 1; sA <= 2; ++sA)
                    for (int p = 1; p <= 4; ++p)
                        for (int pp = 1; pp <= 4; ++pp) {
                            cplx want{};
                            if (t < 3)
                                for (int m = -1; m <= 1; ++m)
                                    for (int mp = -1; mp <= 1; ++mp)
                                        want += A.dmag(lblock_slot(1, m, mp), 1, sB, sA, c, t) * A.chib(ch(1, m, mp, 1, sB, sA), p, pp);
                            EXPECT_NEAR(std::abs(A.jeyb(p, pp, sB, sA, c, 1, t) - want), 0.0, 1e-12)
                                << "kind " << t << " c " << c << " spins " << sB << sA << " states " << p << pp;
                        }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace susceptibility
