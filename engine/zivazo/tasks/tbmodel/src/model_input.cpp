/*
 * Replaces computed hoppings by ones that come from input, in one of two ways chosen by hopmod.
 * FTB_READMAT reads dynamical matrices once from HOPFILE, keeps them in run.qblocks, and for each
 * band point turns one block from Cartesian components into the p harmonics of run.m.H. FTB_MLTHOP
 * works in real space instead and overwrites the intersite hoppings with a multipole formula. Each
 * polls first and returns without changes when its mode is not selected.
 */
#include "tbmodel/model_input.h"

#include "engine/run_stop.h"
#include "harmonics/gaunt.h"
#include "harmonics/side_matrices.h"
#include "harmonics/ylm.h"
#include "hopping/hopping_arrays.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "lattice/clusters.h"
#include "settings/hop_model.h"
#include "keyinput/input_file.h"

#include <cmath>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The three Cartesian displacements of an atom are carried by its l = 1 shell, so an atom without
// that shell takes no part in the matrices.
bool has_p(const FtbRun& run, int atom) { return run.basis.in_basis(1, atom); }

[[noreturn]] void block_fault(const FtbRun& run, int block, const std::string& what) {
    engine::stop_in("FTB_READMAT", {"The q-point block " + std::to_string(block) + " of the section <dmat> of HOPFILE",
                                    run.s.hopfile, what});
}

// The dmat section's blocks, every one of them, in file order.
void read_blocks(FtbRun& run) {
    const zivazo::InputFileScope scope(run.s.hopfile);
    std::vector<zivazo::Record> records = zivazo::read_records(run.s.hopfile);
    zivazo::Section s = zivazo::open_section(records, "dmat");
    if (!s.present())
        engine::stop_in("FTB_READMAT", {"HOPFILE " + run.s.hopfile, "has no section <dmat> of dynamical matrices."});
    int npnt = 0;
    zivazo::READ_CHAR(s, "npnt", npnt, zivazo::label40("! # of states to read"));
    const int natom = run.s.natom;
    int cursor = 2;  // 0-based: the record after the npnt item
    // Every record of the blocks is fetched through this function, which advances the cursor and
    // stops the run when the section is exhausted, naming the block being read.
    auto next = [&](int block) -> const zivazo::Record& {
        if (cursor >= s.nsec) block_fault(run, block, "ends before its records do.");
        return s.sect[at(cursor++)];
    };
    run.qblocks.clear();
    for (int i = 1; i <= npnt; ++i) {
        FtbRun::QBlock b;
        // Starts at zero because pairs in which either atom lacks a p shell are not filled below.
        b.D.assign(at(9 * natom * natom), cplx{});
        if (kernels::read_values(next(i), std::span<double>(b.q)) != kernels::ListStatus::ok)
            block_fault(run, i, "does not begin with a q-point of three numbers.");
        for (int j = 1; j <= natom; ++j)
            for (int k = 1; k <= natom; ++k) {
                // The position of the two has_p tests mirrors the file layout. If j has no p shell
                // nothing is stored for the pair, but if only k lacks one the label line is still
                // there and must be consumed. With two atoms, of which only the first has p, a
                // block is 6 records: the q-point, label and three rows for (1, 1), and the label
                // for (1, 2).
                if (!has_p(run, j)) continue;
                next(i);  // the pair's label line
                if (!has_p(run, k)) continue;
                for (int r = 1; r <= 3; ++r) {
                    std::array<cplx, 3> row{};
                    if (kernels::read_values(next(i), std::span<cplx>(row)) != kernels::ListStatus::ok)
                        block_fault(run, i, "has a row of atoms " + std::to_string(j) + " and " + std::to_string(k) +
                                                " that is not three complex numbers.");
                    // The row component runs fastest, then atom j, then the column component, then
                    // atom k. With natom = 2, the element r = 2, j = 1, beta = 3, k = 2 lands at 1
                    // + 3 * (0 + 2 * (2 + 3)) = 31. The accessor D in FTB_READMAT uses the same
                    // formula, so the two must change together.
                    for (int beta = 1; beta <= 3; ++beta)
                        b.D[at((r - 1) + 3 * ((j - 1) + natom * ((beta - 1) + 3 * (k - 1))))] = row[at(beta - 1)];
                }
            }
        run.qblocks.push_back(std::move(b));
    }
    // Set even when npnt is zero, so the file is not opened again for later points.
    run.qblocks_read = true;
}

}  // namespace

// Point p counts from 1 and selects both the block and the band point. The block is cleaned of
// small values, rotated from Cartesian components to p harmonics, added into H and finally made
// Hermitian.
void FTB_READMAT(FtbRun& run, int p) {
    run.poll();
    if (run.s.hppflag < 1 || run.s.hopmod != HOPMOD_KINT) return;
    if (run.s.scheme != MODEL_PHONONS)
        engine::stop_in("FTB_READMAT",
                        {"Hoppings from k-space matrices (hopmod = kint) need the dynamical matrices of the phonon model:",
                         std::string("the section <") + (run.s.scheme == MODEL_ELECTRONS ? "hmat" : "jmat") +
                             "> of HOPFILE " + run.s.hopfile,
                         "has no layout this engine reads, and zero matrices would replace the hoppings."});
    const int n = run.nroot();
    // H must be cleared because the rotated blocks are added to it further down. The overlap
    // becomes the unit matrix, so the states are treated as orthonormal.
    std::fill(run.m.H.begin(), run.m.H.end(), cplx{});
    std::fill(run.m.O.begin(), run.m.O.end(), cplx{});
    for (int i = 0; i < n; ++i) run.m.o(i, i) = 1.0;
    if (!run.qblocks_read) read_blocks(run);
    if (p > static_cast<int>(run.qblocks.size()))
        block_fault(run, p, "is missing: the section holds " + std::to_string(run.qblocks.size()) +
                                " blocks for the " + std::to_string(run.nk(LIST_BAND)) + " points of the band mesh.");
    // Works on a copy, so that setting small values to zero leaves the stored block as it was
    // read.
    FtbRun::QBlock b = run.qblocks[at(p - 1)];
    const Vec3& kp = run.s.kband[at(p - 1)];
    // A difference above 1e-5 in any component only writes a message with both points; the block
    // is used all the same.
    if (std::abs(b.q[0] - kp[0]) > 1e-5 || std::abs(b.q[1] - kp[1]) > 1e-5 || std::abs(b.q[2] - kp[2]) > 1e-5) {
        engine::write_line(" Q-POINTS MISMATCH" + kernels::list_directed_int(p));
        engine::write_line(kernels::list_directed_real(b.q[0]) + kernels::list_directed_real(b.q[1]) +
                           kernels::list_directed_real(b.q[2]));
        engine::write_line(kernels::list_directed_real(kp[0]) + kernels::list_directed_real(kp[1]) +
                           kernels::list_directed_real(kp[2]));
    }
    const int natom = run.s.natom;
    auto D = [&](int alpha, int j, int beta, int k) -> cplx& {
        return b.D[at((alpha - 1) + 3 * ((j - 1) + natom * ((beta - 1) + 3 * (k - 1))))];
    };
    for (int j = 1; j <= natom; ++j)
        for (int k = 1; k <= natom; ++k) {
            if (!has_p(run, j) || !has_p(run, k)) continue;
            for (int alpha = 1; alpha <= 3; ++alpha)
                for (int beta = 1; beta <= 3; ++beta) {
                    cplx& d = D(alpha, j, beta, k);
                    // Real and imaginary parts are tested separately, so 0.3 + 1e-6i becomes 0.3.
                    // The imaginary part of a diagonal element is dropped whatever its size,
                    // because the diagonal of a Hermitian matrix is real.
                    d = {std::abs(d.real()) <= 1e-5 ? 0.0 : d.real(),
                         std::abs(d.imag()) <= 1e-5 || (j == k && alpha == beta) ? 0.0 : d.imag()};
                }
        }
    // The Cartesian components in the order of the cubic p harmonics:
    // U(m, alpha), the coefficient of Y(1, m) in cubic harmonic alpha.
    auto U = [](int mm, int alpha) { return harmonics::detail::cubic_coefficient(alpha, mm, 1); };
    const ModelBasis& bs = run.basis;
    for (int pass = 1; pass <= run.s.norbs; ++pass)
        for (int s = 1; s <= run.s.nspin; ++s) {
            const int s2 = pass == 1 ? s : run.s.nspin + 1 - s;
            for (int j = 1; j <= natom; ++j)
                for (int k = 1; k <= natom; ++k) {
                    if (!has_p(run, j) || !has_p(run, k)) continue;
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2) {
                            // Computes U D U^dagger for one pair of atoms: the row side takes
                            // U(m1, alpha) and the column side the conjugate of U(m2, beta).
                            cplx sum{};
                            for (int alpha = 1; alpha <= 3; ++alpha)
                                for (int beta = 1; beta <= 3; ++beta)
                                    sum += U(m1, alpha) * D(alpha, j, beta, k) * std::conj(U(m2, beta));
                            run.m.h(bs.index(j, 1, m1, s), bs.index(k, 1, m2, s2)) += sum;
                        }
                }
        }
    // Replaces H by the mean of itself and its conjugate transpose. Starting at j = i handles each
    // pair once, and v is formed before either element is overwritten. Elements 1 + 2i and 1 - 4i
    // across the diagonal become 1 + 3i and 1 - 3i.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const cplx v = 0.5 * (run.m.h(i, j) + std::conj(run.m.h(j, i)));
            run.m.h(i, j) = v;
            run.m.h(j, i) = std::conj(v);
        }
    // FTB_DYNSUM takes its acoustic sum from G, which has to be the matrix at q = 0. At other
    // points G keeps its present content.
    if (std::abs(b.q[0]) <= 1e-5 && std::abs(b.q[1]) <= 1e-5 && std::abs(b.q[2]) <= 1e-5) run.m.G = run.m.H;
}

// Sets each hopping to hscale * gaunt * conj(Y(L, M)) * (-i)^L / d^(L + 1), with L = l1 + l2, M =
// m1 - m2 and d the bond length. It changes the real-space table, so it has to run before the
// Bloch sums that should see these values.
void FTB_MLTHOP(FtbRun& run) {
    run.poll();
    if (run.s.hppflag < 1 || (run.s.hopmod != HOPMOD_SIGN && run.s.hopmod != HOPMOD_MULT)) return;
    const ModelBasis& b = run.basis;
    const lattice::ClusterTables& env = *run.env;
    hopping::HoppingArrays& h = run.hop->hop;
    int lmax = 0;
    for (int l : b.lmax) lmax = std::max(lmax, l);
    // L reaches 2 * lmax, so the harmonics need (2 * lmax + 1)^2 entries: 25 for lmax = 2.
    std::vector<cplx> ylm(at((2 * lmax + 1) * (2 * lmax + 1)));
    for (int pass = 1; pass <= run.s.norbs; ++pass)
        for (int s = 1; s <= run.s.nspin; ++s) {
            // Only the blocks of equal spins take multipole hoppings.
            if ((pass == 1 ? s : run.s.nspin + 1 - s) != s) continue;
            for (int a = 1; a <= b.natom; ++a)
                for (int n = 0; n <= env.NENV[at(a - 1)]; ++n) {
                    const int nb = env.IATENV[at(a - 1)][at(n)];
                    const auto& R = env.RENV[at(a - 1)][at(n)];
                    const double d = std::sqrt(R[0] * R[0] + R[1] * R[1] + R[2] * R[2]);
                    // The skip also avoids dividing by a vanishing d, and the on-site hoppings
                    // keep the values they had.
                    if (d <= 1e-8) continue;  // the atom itself
                    harmonics::LIB_YLM(R[0] / d, R[1] / d, R[2] / d, 2 * lmax, ylm);
                    for (int l1 = 0; l1 <= b.lmax[at(a - 1)]; ++l1) {
                        if (!b.in_basis(l1, a)) continue;
                        for (int l2 = 0; l2 <= b.lmax[at(nb - 1)]; ++l2) {
                            if (!b.in_basis(l2, nb)) continue;
                            const int L = l1 + l2;
                            // The factor runs through 1, -i, -1 and i for L = 0, 1, 2 and 3.
                            const cplx c = std::pow(cplx(0.0, -1.0), L);
                            for (int m1 = -l1; m1 <= l1; ++m1)
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    const int M = m1 - m2;
                                    const double g = harmonics::gaunt_coefficient(l1, m1, L, l2, m2);
                                    // This is an assignment, so earlier hoppings are replaced and
                                    // not added to. Since |m1 - m2| <= l1 + l2, the index for (L,
                                    // M) stays inside ylm. Two s shells fall off as 1/d and two p
                                    // shells as 1/d^3.
                                    h.hoppings[h.at(l1 * (l1 + 1) + m1 + 1, l2 * (l2 + 1) + m2 + 1, a, n, s, pass)] =
                                        run.hop->hscale * g * std::conj(ylm[at(harmonics::ylm_index(L, M))]) * c /
                                        std::pow(d, L + 1);
                                }
                        }
                    }
                }
        }
}

}  // namespace tbmodel
