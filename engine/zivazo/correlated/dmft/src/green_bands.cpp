/*
 * Finds the poles of the lattice Green function in the band window of one k-point and frequency
 * slot, and derives from their vectors the spectrum, band weights, band-energy expectations and
 * projections. band_step does the whole work and can solve in place. Alternatively stage_window
 * copies the matrices, solve_window solves the copy, and band_step later takes the result in at
 * the point's turn. Either way HMAT ends up with the conjugate left vectors and OMAT with the
 * right vectors, one column per pole, and all sums after the solve build on that.
 */
#include "dmft/green_bands.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_general.h"
#include "numlib/eigen_herm.h"
#include "potpar/complex_product.h"
#include "potpar/record_file.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool finite_values(const std::vector<cplx>& v) {
    for (const cplx& x : v)
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
    return true;
}

// Compares each element on or above the diagonal with its mirror. On the diagonal the difference
// is twice the imaginary part, so complex diagonal elements are caught too. It has to run before
// the solver, which overwrites both matrices.
void check_hermitian(PassContext& c, int k, int iw) {
    auto& p = c.pass;
    const int n = p.z.order();
    double worst = 0.0;
    const char* which = "HMAT";
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= j; ++i) {
            const double dh = std::abs(p.h(j, i) - std::conj(p.h(i, j)));
            const double d_o = std::abs(p.o(j, i) - std::conj(p.o(i, j)));
            if (dh > worst) worst = dh, which = "HMAT";
            if (d_o > worst) worst = d_o, which = "OMAT";
        }
    // The Gutzwiller scheme's HMAT holds no self-energy of its own: it is
    // the quasiparticle Hamiltonian of the mixed BMAS, SIG0, VDBC and EIMP.
    const bool gutzwiller = c.hub.ctrl.scheme == zivazo::hub::SCHEME_GUZ;
    if (worst >= 1e-5)
        engine::stop_in("VUR_GRFBND",
                        {std::string(which) + " of k-point " + std::to_string(k) + " at frequency slot " + std::to_string(iw) +
                             " is not Hermitian (largest |A(j,i) - conj A(i,j)| =" + kernels::format_E(worst, 12, 4) + ").",
                         gutzwiller ? "With scheme guz-dmft and hermit = true in HUBFILE gloc the quasiparticle Hamiltonian of "
                                      "the Gutzwiller matrices (BMAS, SIG0, VDBC, EIMP) must be Hermitian; set hermit = none."
                                    : "With hermit = true in HUBFILE gloc the self-energy must be Hermitian; set hermit = none."},
                        "HMAT is not hermitian");
}

// The Hermitian solver leaves the vectors of block b in columns (b-1) m + j
// in both matrices; the pole order p = (j - 1) nblocks + b and the
// conjugate left vectors in HMAT are made here.
void hermitian_solve(const PassContext& c, std::vector<cplx>& hmat, std::vector<cplx>& omat, std::vector<cplx>& eig,
                     int k, int iw, engine::MemoryBook* memory) {
    const auto& p = c.pass;
    // Collinear spins give two independent blocks (nspin = 2, norbs = 1); one spin, or two coupled
    // ones, give a single block.
    const int n = p.z.order(), blocks = p.z.nspin - p.z.norbs + 1;
    std::vector<double> e(at(n));
    int fallback = 0;
    if (numlib::LIB_EIGEN1C(n, hmat, omat, e, p.z.nspin, p.z.norbs, 1, fallback, 0, 1e-5, memory) != numlib::kEigOk)
        engine::stop_in("VUR_GRFBND", {"The Hermitian eigenproblem of k-point " + std::to_string(k) + " at frequency slot " +
                                       std::to_string(iw) + " could not be solved."},
                        "Error in diagonalization");
    const int m = n / blocks;
    // The columns are reordered from a copy because source and target overlap. With n = 6 and two
    // blocks, columns 0 to 5 move to 0, 2, 4, 1, 3, 5, so the spin runs fastest over the poles, as
    // in the spectrum's states.
    const std::vector<cplx> x = omat;
    for (int b = 0; b < blocks; ++b)
        for (int j = 0; j < m; ++j) {
            const int from = b * m + j, to = j * blocks + b;
            for (int r = 0; r < n; ++r) {
                omat[at(r) + at(n) * at(to)] = x[at(r) + at(n) * at(from)];
                hmat[at(r) + at(n) * at(to)] = std::conj(x[at(r) + at(n) * at(from)]);
            }
        }
    for (int q = 0; q < n; ++q) eig[at(q)] = e[at(q)];
}

void general_solve(const PassContext& c, std::vector<cplx>& hmat, std::vector<cplx>& omat, std::vector<cplx>& eig,
                   int k, int iw, engine::MemoryBook* memory) {
    const auto& p = c.pass;
    int status = 0;
    numlib::CMPEIG1A(p.z.order(), hmat, omat, eig, p.z.nspin, p.z.norbs, 1, status, 0, 1e-5, memory);
    if (status != 0)
        engine::stop_in("VUR_GRFBND", {"The complex eigenproblem of k-point " + std::to_string(k) + " at frequency slot " +
                                       std::to_string(iw) + " could not be solved (status " + std::to_string(status) + ")."},
                        "<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM");
    // A pole that is not finite stops the run here even when the solver reports success, before it
    // can enter the stored spectrum and the sums over it.
    for (const cplx& x : eig)
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
            engine::stop_in("VUR_GRFBND", {"A pole of k-point " + std::to_string(k) + " at frequency slot " + std::to_string(iw) +
                                           " is not a number."},
                            "Error in diagonalization");
}

// Right and conjugate-left orbital components of every state of point k:
// the band-pass vectors outside the window, the window poles' combinations
// of them inside.  Only the tight-binding basis is kept: its rows are the
// model's orbitals.
void tight_binding_components(PassContext& c, int k) {
    auto& p = c.pass;
    const auto& z = p.z;
    const int nz = z.nbnds * z.nspin, nb = z.nb(), rows = z.nspin * z.ntborb;
    // Z reads a square matrix of nz states, and its rows are addressed as orbitals below, so the
    // two counts must agree.
    if (nz != rows)
        engine::stop_in("VUR_GRFBND", {"The band eigenvectors hold " + std::to_string(nz) + " states for " +
                                       std::to_string(rows) + " tight-binding orbitals."});
    // The vectors start at zero and stay so when no eigenvector source is set; the components then
    // come out as zero as well.
    std::vector<cplx> evec(at(nz) * at(nz));
    if (c.bands.eigenvectors) c.bands.eigenvectors(k, evec);
    auto Z = [&](int q, int col) { return evec[at(q - 1) + at(nz) * at(col - 1)]; };
    auto R = [&](int q, int t) -> cplx& { return p.tbcof_r[at(q - 1) + at(rows) * at(t - 1)]; };
    auto L = [&](int q, int t) -> cplx& { return p.tbcof_l[at(q - 1) + at(rows) * at(t - 1)]; };
    for (int s = 1; s <= z.nspin; ++s)
        for (int i = 1; i <= z.nt(); ++i) {
            const int t = (i - 1) * z.nspin + s;
            if (!z.in_window(i)) {
                const int col = (z.band_of(i) - 1) * z.nspin + s;
                for (int q = 1; q <= rows; ++q) {
                    R(q, t) = Z(q, col);
                    L(q, t) = std::conj(Z(q, col));
                }
                continue;
            }
            // Poles run with spin fastest, whereas rows of HMAT and OMAT run through all nb
            // entries of one spin before the next.
            const int pole = (i - z.iblow) * z.nspin + s;
            for (int s1 = 1; s1 <= z.nspin; ++s1) {
                if (z.norbs == 1 && s1 != s) {
                    for (int q = (s1 - 1) * z.ntborb + 1; q <= s1 * z.ntborb; ++q) R(q, t) = L(q, t) = 0.0;
                    continue;
                }
                for (int q = (s1 - 1) * z.ntborb + 1; q <= s1 * z.ntborb; ++q) {
                    cplx right{}, left{};
                    for (int s2 = 1; s2 <= z.nspin; ++s2) {
                        if (z.norbs == 1 && s2 != s1) continue;
                        for (int j = 1; j <= z.nbwin(); ++j) {
                            // Two numberings meet here. With iblow = 3, nspin = 2 and nb = 5,
                            // entry j = 2 of spin 2 is eigenvector column 8 (band 4, spin 2) but
                            // matrix row 7. The stride is nb although j stops at nbwin, so rows
                            // past nbwin add nothing.
                            const int col = (z.iblow + j - 2) * z.nspin + s2, r = (s2 - 1) * nb + j;
                            right += Z(q, col) * p.o(r, pole);
                            left += std::conj(Z(q, col)) * p.h(r, pole);
                        }
                    }
                    R(q, t) = right;
                    L(q, t) = left;
                }
            }
        }
}

}  // namespace

// The plain entry: no staged window is passed, so the solve happens in place on the pass's own
// matrices.
void VUR_GRFBND(PassContext& c, int k, int iw, int job, int final) { band_step(c, k, iw, job, final, false); }

// Copies everything the solve needs, so the pass can build the next window in hmat and omat
// meanwhile. The Hermitian check is made here because band_step does not repeat it for a solved
// window. Clearing printed and failed lets w be used again.
void stage_window(PassContext& c, int k, int iw, StagedWindow& w) {
    const auto& p = c.pass;
    if (c.hub.gloc.hermit == 1 && p.z.order() > 0) check_hermitian(c, k, iw);
    w.k = k;
    w.iw = iw;
    w.hmat = p.hmat;
    w.omat = p.omat;
    w.eig.assign(at(p.z.order()), cplx{});
    w.printed.clear();
    w.failed = nullptr;
}

// Reads the pass and writes its results only to w. The null memory book means that nothing is
// charged to c.memory from here.
void solve_window(const PassContext& c, StagedWindow& w) {
    // The solver's lines (a failed block's report) are kept for the
    // point's turn; so is its stop.
    // The calling thread may be the loop's own, whose stream goes back.
    std::ostringstream printed;
    std::ostream* const before = &engine::output();
    engine::set_output(&printed);
    try {
        if (c.hub.gloc.hermit == 1) hermitian_solve(c, w.hmat, w.omat, w.eig, w.k, w.iw, nullptr);
        else general_solve(c, w.hmat, w.omat, w.eig, w.k, w.iw, nullptr);
    } catch (...) {
        w.failed = std::current_exception();
    }
    // Every exception is caught above, so this line is reached after a failure too; the stream
    // must go back before the local buffer it points to is destroyed.
    engine::set_output(before);
    w.printed = printed.str();
}

// With job = 1 only the fine-mesh energies are stored; otherwise the weights, expectations and
// projections follow as well. quasiparticle forces the Hermitian solver whatever gloc.hermit says,
// and skips the Hermitian check.
void band_step(PassContext& c, int k, int iw, int job, int final, bool quasiparticle, StagedWindow* solved) {
    c.poll();
    auto& p = c.pass;
    const auto& z = p.z;
    auto& s = p.sums;
    const int n = z.order(), nb = z.nb(), scheme = c.hub.ctrl.scheme;
    const bool hermit = c.hub.gloc.hermit == 1 || quasiparticle;
    // Sixteen bytes for each complex number of eig, of the two projection arrays and of the band
    // projections. The factors are multiplied as doubles, so large sizes cannot overflow an int.
    const double work_mb =
        engine::MemoryBook::megabytes(16.0 * (n + 2.0 * z.ncororb * z.nspin * n + double(z.ncororb) * z.nspin * z.nbnds * z.nspin));
    engine::MemoryCharge charge(c.memory, work_mb, "VUR_GRFBND");

    std::vector<cplx> eig(at(n));
    if (solved) {
        // A staged result is accepted only for the very point, slot and size asked for; swapping
        // in another window would attach its poles to the wrong point without any sign of it.
        if (solved->k != k || solved->iw != iw || quasiparticle || solved->eig.size() != at(n))
            engine::TERMINATE("<VUR_GRFBND>: the solved window is not that of k-point " + std::to_string(k) + ".");
        // The held lines are printed before the stored exception is thrown again, so a failed
        // solve still shows its report ahead of the stop.
        if (!solved->printed.empty()) engine::output() << solved->printed << std::flush;
        if (solved->failed) std::rethrow_exception(solved->failed);
        // Swapping avoids copying the matrices; w is left with the pass's old buffers, which
        // stage_window overwrites on its next use.
        p.hmat.swap(solved->hmat);
        p.omat.swap(solved->omat);
        eig.swap(solved->eig);
    } else {
        if (hermit && !quasiparticle && n > 0) check_hermitian(c, k, iw);
        if (hermit) hermitian_solve(c, p.hmat, p.omat, eig, k, iw, c.memory);
        else general_solve(c, p.hmat, p.omat, eig, k, iw, c.memory);
    }

    // The spectrum of the k-point: band-pass energies outside the window.
    const bool fine = job == 1;
    const bool same_meshes = z.nkx == z.nkf;
    auto spectrum = [&](int slot) {
        for (int sp = 1; sp <= z.nspin; ++sp)
            for (int i = 1; i <= z.nt(); ++i) {
                // States count the bands below the window, then its poles, then the bands above,
                // with spin fastest; band_of gives the band number of a state outside the window.
                const int t = (i - 1) * z.nspin + sp;
                cplx v;
                if (!z.in_window(i)) {
                    const int tb = (z.band_of(i) - 1) * z.nspin + sp;
                    v = fine ? c.bands.fine_energy(tb, k) : c.bands.energy(tb, k);
                } else {
                    v = eig[at((i - z.iblow) * z.nspin + sp - 1)];
                }
                if (fine) {
                    p.ebndf(t, k, slot) = v;
                } else {
                    s.zbnd(t, k, slot) = v;
                    if (same_meshes) p.ebndf(t, k, slot) = v;
                }
                // Real energies are taken only from slots 0 and nw + 1. If both are solved, the
                // later call overwrites the earlier one. Comparing slot with iw keeps the loop
                // over all slots from writing them again.
                if (slot == iw && (iw == 0 || iw == z.nw + 1)) {
                    if (fine) {
                        p.ebandf(t, k) = v.real();
                    } else {
                        s.ebndv(t, k) = v.real();
                        if (same_meshes) p.ebandf(t, k) = v.real();
                    }
                }
            }
    };
    // In these two schemes the solution of slot 0 serves every frequency, so its spectrum is
    // copied to slots 0 to nw + 1, and the expectations are copied likewise further down.
    const bool static_scheme = scheme == zivazo::hub::SCHEME_RAT || scheme == zivazo::hub::SCHEME_GUZ;
    if (iw == 0 && static_scheme) {
        for (int slot = 0; slot <= z.nw + 1; ++slot) spectrum(slot);
    } else {
        spectrum(iw);
    }
    if (job == 1) return;

    // Weight and band-energy expectation of every state, and the band
    // shares of the states whose real energies the slot leaves in ebndv.
    const bool keep_shares = c.bands.keep_band_shares && (iw == 0 || iw == z.nw + 1) &&
                             p.band_shares.size() == p.share_count();
    for (int sp = 1; sp <= z.nspin; ++sp)
        for (int i = 1; i <= z.nt(); ++i) {
            const int t = (i - 1) * z.nspin + sp;
            if (!z.in_window(i)) {
                const int tb = (z.band_of(i) - 1) * z.nspin + sp;
                // A state outside the window is a pure band: its weight is 1 and its expectation
                // is its own energy.
                s.zbndwt(t, k) = 1.0;
                s.eband(t, k, iw) = c.bands.energy(tb, k);
                continue;
            }
            const int pole = (i - z.iblow) * z.nspin + sp;
            cplx norm{}, energy{};
            for (int s2 = 1; s2 <= z.nspin; ++s2)
                for (int j = 1; j <= z.nbwin(); ++j) {
                    const int r = (s2 - 1) * nb + j;
                    // HMAT already holds the conjugate left vector, so no conjugation is applied.
                    // With one band, one extra row and the real vector (0.8, 0.6), only the band
                    // row counts: the weight is 0.64, and a band energy of -2 gives an expectation
                    // of -1.28, not divided by the weight.
                    const cplx cr = p.h(r, pole) * p.o(r, pole);
                    norm += cr;
                    energy += cr * c.bands.energy((z.iblow + j - 2) * z.nspin + s2, k);
                    // Shares are filed with spin fastest, unlike row r of the matrices, because
                    // on_band_row looks them up by band and spin in that order.
                    if (keep_shares) p.band_shares[p.share_index((j - 1) * z.nspin + s2, pole, k)] = cr.real();
                }
            s.zbndwt(t, k) = norm;
            s.eband(t, k, iw) = energy;
        }
    if (iw == 0 && static_scheme)
        for (int slot = 1; slot <= z.nw + 1; ++slot)
            for (int t = 1; t <= z.nbd(); ++t) s.eband(t, k, slot) = s.eband(t, k, 0);

    // Projections of the window poles on the correlated orbitals.
    impurity::Projections pr(z.ncororb, z.nspin, n);
    // The orbital index runs fastest, then spin, then band column, which lets the finite branch
    // walk all orbitals of one column through a single pointer.
    std::vector<cplx> band(at(z.ncororb) * at(z.nspin) * at(z.nbnds * z.nspin));
    if (c.bands.projections) c.bands.projections(k, band);
    auto P = [&](int m, int t, int col) { return band[at((m - 1) + z.ncororb * ((t - 1) + z.nspin * (col - 1)))]; };
    // On finite values every orbital's sums are made together, both parts
    // of a number side by side, with the operations and the order of the
    // complex products; a NaN or an infinity takes the complex products,
    // whose rescue of infinities the plain formula lacks.
    const bool finite = finite_values(band) && finite_values(p.hmat) && finite_values(p.omat);
    std::vector<potpar::ComplexPair> right_sums(at(z.ncororb)), left_sums(at(z.ncororb));
    for (int sp = 1; sp <= z.nspin; ++sp)
        for (int q = 1; q <= nb; ++q) {
            const int pole = (q - 1) * z.nspin + sp;
            for (int s1 = 1; s1 <= z.nspin; ++s1) {
                if (z.norbs == 1 && s1 != sp) continue;
                if (finite) {
                    // Both branches form the same two sums over the window's bands: p1 collects P
                    // times the right vector, p2 the conjugate of P times the left one. A change
                    // to either branch has to be made in the other.
                    std::fill(right_sums.begin(), right_sums.end(), potpar::ComplexPair{0.0, 0.0});
                    std::fill(left_sums.begin(), left_sums.end(), potpar::ComplexPair{0.0, 0.0});
                    for (int s2 = 1; s2 <= z.nspin; ++s2) {
                        if (z.norbs == 1 && s2 != s1) continue;
                        for (int j = 1; j <= z.nbwin(); ++j) {
                            const int col = (z.iblow + j - 2) * z.nspin + s2, r = (s2 - 1) * nb + j;
                            const cplx ov = p.o(r, pole), hv = p.h(r, pole);
                            const potpar::ComplexPair orr = potpar::real_part_pair(ov), oi = potpar::imaginary_part_pair(ov);
                            const potpar::ComplexPair hr = potpar::conj_real_part_pair(hv),
                                                      hi = potpar::conj_imaginary_part_pair(hv);
                            const cplx* x = &band[at(z.ncororb * ((s1 - 1) + z.nspin * (col - 1)))];
                            for (int m = 0; m < z.ncororb; ++m) {
                                right_sums[at(m)] += potpar::times(x[m], orr, oi);
                                left_sums[at(m)] += potpar::times(x[m], hr, hi);
                            }
                        }
                    }
                    for (int m = 1; m <= z.ncororb; ++m) {
                        pr.p1[pr.index(m, s1, pole)] = potpar::as_complex(right_sums[at(m - 1)]);
                        pr.p2[pr.index(m, s1, pole)] = potpar::as_complex(left_sums[at(m - 1)]);
                    }
                    continue;
                }
                for (int m = 1; m <= z.ncororb; ++m) {
                    cplx right{}, left{};
                    for (int s2 = 1; s2 <= z.nspin; ++s2) {
                        if (z.norbs == 1 && s2 != s1) continue;
                        for (int j = 1; j <= z.nbwin(); ++j) {
                            const int col = (z.iblow + j - 2) * z.nspin + s2, r = (s2 - 1) * nb + j;
                            right += P(m, s1, col) * p.o(r, pole);
                            left += std::conj(P(m, s1, col)) * p.h(r, pole);
                        }
                    }
                    pr.p1[pr.index(m, s1, pole)] = right;
                    pr.p2[pr.index(m, s1, pole)] = left;
                }
            }
        }
    if (p.projections) {
        // Each point and slot has a record of its own: with nkx = 10, point 3 of slot 2 goes to
        // record 23. The projections are written in solver order here, and VUR_ORDBND rewrites
        // them once the order is known.
        const std::span<const cplx> pieces[2] = {pr.p1, pr.p2};
        p.projections->write(static_cast<std::int64_t>(z.nkx) * iw + k, std::span<const std::span<const cplx>>(pieces, 2));
    }

    // The states in the basis of the band method.
    if (final == 1 && c.method == METHOD_FTB) tight_binding_components(c, k);
}

}  // namespace dmft
