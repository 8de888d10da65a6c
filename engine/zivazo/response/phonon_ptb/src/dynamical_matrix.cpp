/*
 * Assembles the dynamical matrix in Cartesian axes from band sums and six separately computed
 * pieces, by up to four formulas, and prints it. BNDMAT drives the work: DYN_BANDTERMS adds the
 * panels' band sums and turns them to Cartesian components, the pieces fill their arrays in a
 * DynMatTerms, and the formulas combine both into DYNQ. DYN_REPORT then breaks the totals into
 * contributions. The arrays combined here share one layout, slots of 9*natom*natom elements,
 * addressed by pair_index with a direction and an atom on each side and a slot number from 1.
 */
#include "phonon_ptb/dynamical_matrix.h"

#include "pair_heading.h"
#include "phonon_ptb/spherical_blocks.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <string_view>

namespace phonon_ptb {

namespace {

using kernels::format_E;

// Three directions on each side for every ordered pair of atoms: two atoms give 9*2*2 = 36
// elements.
std::size_t slot_size(int natom) { return 9 * static_cast<std::size_t>(natom) * static_cast<std::size_t>(natom); }

// Element (mu, a, mu', b) of a spherical slice, mu from -1.
std::size_t spherical_index(int mu, int a, int nu, int b, int natom) { return pair_index(mu + 2, a, nu + 2, b, 1, natom); }

using Element = std::function<cplx(int i, int j)>;

std::string q_line(const std::array<double, 3>& q) {
    return " Q-vector: (" + format_E(q[0], 11, 4) + "," + format_E(q[1], 11, 4) + "," + format_E(q[2], 11, 4) + ")";
}

// A label line and the three rows of the current pair's 3x3 block.
void block(std::string_view label, const Element& x) {
    engine::write_line(" " + std::string(label));
    for (int i = 1; i <= 3; ++i) {
        std::string row = " ";
        for (int j = 1; j <= 3; ++j) {
            if (j > 1) row += "|";
            const cplx v = x(i, j);
            row += format_E(v.real(), 11, 4) + format_E(v.imag(), 11, 4);
        }
        engine::write_line(row);
    }
}

// A report label: the name in 35 columns, ':' and `blanks` blanks.
std::string label(std::string_view name, int blanks) {
    std::string t(name);
    t.resize(35, ' ');
    return t + ":" + std::string(static_cast<std::size_t>(blanks), ' ');
}

// Clears rounding noise so that terms which cancel print as plain zeros; the limit is absolute,
// and a value of exactly 1e-10 goes too.
void flush(cplx& x) {
    if (std::abs(x) <= 1e-10) x = cplx{};
}

}  // namespace

// Only the first index is turned: beta is Cartesian already in W, while the first runs over mu =
// -1, 0, 1. The three polarisations of each beta, atom pair and slot go through DYN_SPHCART
// together.
void polarisations_to_cartesian(std::span<const cplx> W, std::vector<cplx>& DM, int natom) {
    DM.assign(slot_size(natom) * kPieceSlots, cplx{});
    for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b)
            for (int beta = 1; beta <= 3; ++beta)
                for (int s = 1; s <= kPieceSlots; ++s) {
                    const std::array<cplx, 3> c = DYN_SPHCART({W[term_index(-1, a, beta, b, s, natom)],
                                                                W[term_index(0, a, beta, b, s, natom)],
                                                                W[term_index(1, a, beta, b, s, natom)]});
                    for (int alpha = 1; alpha <= 3; ++alpha)
                        DM[pair_index(alpha, a, beta, b, s, natom)] = c[static_cast<std::size_t>(alpha - 1)];
                }
}

// Adds the band sums over all panels into the slots the formulas and the report use, first in
// spherical components and then turned to Cartesian ones. Modes other than kModeDynmat get an
// array of zeros in the full size, so callers can index it regardless.
void DYN_BANDTERMS(const DynMatRun& run, std::vector<cplx>& DYNBAND) {
    const int n = run.natom;
    const std::size_t slot = slot_size(n);
    DYNBAND.assign(slot * kBandTermSlots, cplx{});
    if (run.LRTMODE != kModeDynmat) return;

    std::vector<cplx> sph(slot * kBandTermSlots, cplx{});
    auto task = [&](int mu, int atom) { return run.TASK[static_cast<std::size_t>((mu + 1) + 3 * (atom - 1))]; };
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    // A pair with either displacement outside the run's tasks keeps its zeros.
                    if (task(mu, a) <= 0 || task(nu, b) <= 0) continue;
                    const std::size_t e = spherical_index(mu, a, nu, b, n);
                    auto S = [&](int k, int p) {
                        return run.DYNBSUM[static_cast<std::size_t>(p - 1)].v[e + slot * static_cast<std::size_t>(k - 1)];
                    };
                    std::array<cplx, kBandTermSlots> s{};
                    for (int p = 1; p <= static_cast<int>(run.DYNBSUM.size()); ++p) {
                        // Sums 1 to 5 go to the first slot and sum 6 to the second, so the two
                        // together make the whole band term. Sum 5 also enters the third slot with
                        // sum 6, to be set beside sum 7 in the fourth.
                        s[0] += S(1, p) + S(2, p) + S(3, p) + S(4, p) + S(5, p);
                        s[1] += S(6, p);
                        s[2] += S(5, p) + S(6, p);
                        s[3] += S(7, p);
                        s[4] += S(8, p);
                        s[5] += S(10, p);
                    }
                    for (std::size_t k = 0; k < s.size(); ++k) sph[e + slot * k] = s[k];
                    // Sum 10 is held against the total of sums 1 to 6. If they give 0.50000 and
                    // sum 10 gives 0.50002, the gap of 2e-5 passes the limit and is printed, but
                    // the run goes on with the separate sums.
                    const double d = std::abs(s[0] + s[1] - s[5]);
                    if (d >= 1e-5) {
                        using kernels::list_directed_int;
                        engine::write_line(" <BNDMAT>:: LOST OF ACCURACY" + kernels::list_directed_real(d) +
                                           list_directed_int(nu) + list_directed_int(mu) + list_directed_int(b) +
                                           list_directed_int(a) + " " + kernels::list_directed_complex(s[5]));
                    }
                }
    for (std::size_t k = 0; k < kBandTermSlots; ++k)
        DYN_TRANSMAT(std::span<const cplx>(sph).subspan(k * slot, slot), std::span<cplx>(DYNBAND).subspan(k * slot, slot),
                     n);
}

// Leaves DYNQ untouched in the kModeEpimat mode; otherwise DYNQ is resized and its slots
// rewritten. The terms are combined first, then cleared of rounding noise, printed, and passed to
// DYN_REPORT unless the Pulay mode is kPulayNone.
void BNDMAT(const DynMatRun& run, const DynMatPieces& pieces, std::vector<cplx>& DYNQ) {
    if (run.LRTMODE == kModeEpimat) return;
    const int n = run.natom;
    const std::size_t slot = slot_size(n);

    std::vector<cplx> DYNBAND;
    DYN_BANDTERMS(run, DYNBAND);
    DynMatTerms t;
    // Every term array gets its full size and zeros before its piece runs, so a piece left unset
    // contributes nothing and the formulas need no special case.
    auto call = [&](const DynMatPiece& piece, std::vector<cplx>& terms) {
        terms.assign(slot * kPieceSlots, cplx{});
        if (piece) piece(terms);
    };
    // Pieces can share state. Those of DynMatStep do: the first call rereads the level changes,
    // and the Hartree and exchange-correlation steps are given callbacks that overwrite the
    // working potential.
    call(pieces.sphgrad, t.TSG);
    call(pieces.vzero, t.TVZ);
    call(pieces.intgrad, t.TIG);
    call(pieces.hartree, t.THA);
    call(pieces.plwsph, t.TPW);
    call(pieces.xcstep, t.TXC);

    DYNQ.assign(slot * kPieceSlots, cplx{});
    const bool full = run.FRCPUL == kPulayFull;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    auto at = [&](int s) { return pair_index(i, a, j, b, s, n); };
                    auto X = [&](const std::vector<cplx>& v, int s) { return v[at(s)]; };
                    const cplx band = DYNBAND[at(1)] + DYNBAND[at(2)];
                    const cplx xc = X(t.TXC, 1) + X(t.TXC, 2);
                    // The first two formulas differ only in the Coulomb part, -0.5*(THA1 + THA2) +
                    // TPW1 against -THA1, so they agree where TPW1 equals 0.5*(THA2 - THA1).
                    DYNQ[at(1)] = X(t.TVZ, 1) - 0.5 * (X(t.THA, 1) + X(t.THA, 2)) + X(t.TPW, 1) - xc + band;
                    DYNQ[at(2)] = X(t.TVZ, 1) - X(t.THA, 1) - xc + band;
                    DYNQ[at(3)] = -X(t.TIG, 1) - X(t.THA, 3) + band;
                    // Slot 4 changes its meaning with the Pulay mode: Hellman-Feynman plus Pulay
                    // terms in a full run, Hellman-Feynman plus core correction, without band
                    // terms, otherwise.
                    DYNQ[at(4)] = full ? X(t.TSG, 1) + X(t.TSG, 2) - X(t.TIG, 4) + band
                                       : X(t.TSG, 1) + X(t.TSG, 3) - X(t.TIG, 3);
                }
            // The clearing follows the formulas, so DYNQ is built from the unaltered terms; the
            // printed contributions can therefore miss their total by amounts of the order of
            // 1e-10.
            for (int s = 1; s <= kPieceSlots; ++s)
                for (int j = 1; j <= 3; ++j)
                    for (int i = 1; i <= 3; ++i) {
                        const std::size_t e = pair_index(i, a, j, b, s, n);
                        for (std::vector<cplx>* v : {&t.TSG, &t.TVZ, &t.TIG, &t.THA, &t.TPW, &t.TXC}) flush((*v)[e]);
                        flush(DYNQ[e]);
                    }
        }

    engine::write_line(" **** D Y N A M I C A L   M A T R I X (Ry/a.u**2) ****");
    engine::write_line(q_line(run.q));
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            engine::write_line(pair_heading(a, b, run.ISORT, run.SORTNAME));
            // The returned function keeps a reference to v but its own copies of the slot and the
            // pair, so it may be used only while the array lives.
            auto of = [&](const std::vector<cplx>& v, int s) -> Element {
                return [&v, s, a, b, n](int i, int j) { return v[pair_index(i, a, j, b, s, n)]; };
            };
            const Element hf = of(t.TSG, 1);
            const Element core = [&](int i, int j) {
                return t.TSG[pair_index(i, a, j, b, 3, n)] - t.TIG[pair_index(i, a, j, b, 3, n)];
            };
            const char* first = "First  Formula for Dynamical Matrix -------->";
            const char* hf_label = "HF     Formula for Dynamical Matrix -------->";
            const char* cr_label = "CR     Formula for Dynamical Matrix -------->";
            const char* hfcr_label = "HF+CR  Formula for Dynamical Matrix -------->";
            if (run.FRCPUL == kPulayFull) {
                block(first, of(DYNQ, 1));
                block("Second Formula for Dynamical Matrix -------->", of(DYNQ, 2));
                block("Third  Formula for Dynamical Matrix -------->", of(DYNQ, 3));
                block("HF+PL  Formula for Dynamical Matrix -------->", of(DYNQ, 4));
            } else {
                if (run.FRCPUL == kPulayFast) block(first, of(DYNQ, 1));
                block(hf_label, hf);
                block(cr_label, core);
                block(hfcr_label, of(DYNQ, 4));
            }
        }
    engine::write_line(" " + std::string(53, '*'));

    if (run.FRCPUL != kPulayNone) DYN_REPORT(run, t, DYNBAND, DYNQ);
}

// Prints, for each atom pair, the contributions behind the totals, then comparisons for judging
// the numerics by eye: surface integrals in two forms, Fermi-surface sums and the share of each
// panel. Nothing is tested here.
void DYN_REPORT(const DynMatRun& run, const DynMatTerms& terms, std::span<const cplx> DYNBAND,
                std::span<const cplx> DYNQ) {
    const int n = run.natom;
    const std::size_t slot = slot_size(n);
    std::vector<cplx> DYNPAN(slot);
    engine::write_line(" DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX ");
    engine::write_line(q_line(run.q));
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            engine::write_line(pair_heading(a, b, run.ISORT, run.SORTNAME));
            // X_s of the current pair, and sums of such terms.
            auto x = [&](std::span<const cplx> v, int s, int i, int j) { return v[pair_index(i, a, j, b, s, n)]; };
            const std::span<const cplx> TSG(terms.TSG), TVZ(terms.TVZ), TIG(terms.TIG), THA(terms.THA), TPW(terms.TPW),
                TXC(terms.TXC);
            auto band = [&](int i, int j) { return x(DYNBAND, 1, i, j) + x(DYNBAND, 2, i, j); };
            auto xc = [&](int i, int j) { return -(x(TXC, 1, i, j) + x(TXC, 2, i, j)); };
            auto mtz = [&](int i, int j) { return x(TVZ, 1, i, j); };
            auto total = [&](int s) -> Element { return [&, s](int i, int j) { return x(DYNQ, s, i, j); }; };
            auto formula = [&](std::string_view name, const Element& e) { block(label(name, 11), e); };
            auto other = [&](std::string_view name, const Element& e) { block(label(name, 13), e); };

            engine::write_line(" Contributions in the FIRST FORMULA are  ------>");
            formula("Band Contribution", band);
            formula("Multipole Contribution", [&](int i, int j) { return x(TPW, 1, i, j); });
            // The multipole term is part of this row as well as a row of its own above, so the
            // total is band + Coulomb1 + exchange-correlation + MT-zero, without adding the
            // multipole row again.
            formula("Coulomb1 Contribution",
                    [&](int i, int j) { return -0.5 * (x(THA, 1, i, j) + x(THA, 2, i, j)) + x(TPW, 1, i, j); });
            formula("Exchange-Correlation Contribution", xc);
            formula("MT-zero Contribution", mtz);
            formula("Total MATRIX 1", total(1));
            if (run.FRCPUL == kPulayFull) {
                engine::write_line(" Contributions in the SECOND FORMULA are ------>");
                formula("Band Contribution", band);
                formula("Coulomb2 Contribution", [&](int i, int j) { return -x(THA, 1, i, j); });
                formula("Exchange-Correlation Contribution", xc);
                formula("MT-zero Contribution", mtz);
                formula("Total MATRIX 2", total(2));

                engine::write_line(" Contributions in the THIRD FORMULA are  ------>");
                formula("Band Contribution", band);
                formula("Potential Contribution", [&](int i, int j) { return -x(TIG, 1, i, j); });
                formula("Coulomb3 Contribution", [&](int i, int j) { return -x(THA, 3, i, j); });
                formula("Total MATRIX 3", total(3));

                engine::write_line(" Contributions in the HF+PL FORMULA are  ------>");
                // This row and the next two add up to matrix 4: TSG3 and TIG3 cancel between the
                // Pulay and core rows, which leaves TSG1 + TSG2 - TIG4 + band.
                formula("Pulay Contribution", [&](int i, int j) {
                    return x(TSG, 2, i, j) - x(TSG, 3, i, j) + x(TIG, 3, i, j) - x(TIG, 4, i, j) + band(i, j);
                });
                formula("Core Correction", [&](int i, int j) { return x(TSG, 3, i, j) - x(TIG, 3, i, j); });
                formula("Hellman-Feynman Theorem", [&](int i, int j) { return x(TSG, 1, i, j); });
                // This is TSG1 obtained by setting the third formula equal to the fourth and
                // solving for it, so it matches the row above exactly as far as the two formulas
                // agree.
                formula("Hellman-Feynman\"Theorem", [&](int i, int j) {
                    return -x(TSG, 2, i, j) - x(TIG, 1, i, j) + x(TIG, 4, i, j) - x(THA, 3, i, j);
                });
                formula("Total MATRIX 4", total(4));
            }

            engine::write_line(" Comparison between SURFACE INTEGRALS      ------>");
            // Rows marked P use slots 1 and 2 (slot 1 alone for MTZ), rows marked S use slot 4,
            // and each S row is the counterpart of the P row above it.
            other("MTZ\"P integral", mtz);
            other("MTZ\"S integral", [&](int i, int j) { return x(TVZ, 4, i, j); });
            other("PTN\"P integral", [&](int i, int j) { return x(TIG, 1, i, j) + x(TIG, 2, i, j); });
            other("PTN\"S integral", [&](int i, int j) { return x(TIG, 4, i, j); });
            other("COU\"P integral", [&](int i, int j) { return x(THA, 1, i, j) + x(THA, 2, i, j); });
            other("COU\"S integral", [&](int i, int j) { return x(THA, 4, i, j); });
            other("EXC\"P integral", [&](int i, int j) { return -xc(i, j); });
            other("EXC\"S integral", [&](int i, int j) { return x(TXC, 4, i, j); });

            engine::write_line(" K-point Convergency Check in BZ-INTEGRALS ------>");
            static constexpr const char* kinds[] = {"Usual Weight  Contribution [1-5]", "Fermi Weight  Contribution [6]",
                                                    "Fermi States  Contribution [5+6]",
                                                    "Fermi States  Contribution [7=5+6]",
                                                    "Fermi Surface Contribution [8]"};
            // The first two rows add up to the band contribution; the third and fourth are two
            // forms of the Fermi-states term. The sixth slot, used in the accuracy check, is not
            // printed.
            for (int s = 1; s <= 5; ++s)
                other(kinds[s - 1], [&](int i, int j) { return x(DYNBAND, s, i, j); });

            engine::write_line(" Contributions from different PANELS       ------>");
            static constexpr const char* panel_kinds[] = {
                "d2[r]Hmt  Contribution     [1]", "d2[s]Hmt  Contribution     [2]", "d2[r]Vint Contribution     [3]",
                "d1[t]Htot Contribution     [4]", "d1[t]Htot Contribution     [5]", "d1[t]Htot Contribution     [6]"};
            for (int p = 1; p <= static_cast<int>(run.DYNBSUM.size()); ++p) {
                engine::write_line(" Panel # " + kernels::format_I(p, 2) + " : MT-parts,INT-parts:             ");
                const std::span<const cplx> sums(run.DYNBSUM[static_cast<std::size_t>(p - 1)].v);
                for (int k = 1; k <= 6; ++k) {
                    // DYNPAN holds one slot and is overwritten for each k, so it is printed before
                    // the next transform. These are the panel's own sums, without the task
                    // selection that DYN_BANDTERMS applies.
                    DYN_TRANSMAT(sums.subspan(slot * static_cast<std::size_t>(k - 1), slot), DYNPAN, n);
                    other(panel_kinds[k - 1], [&](int i, int j) { return x(DYNPAN, 1, i, j); });
                }
            }
        }
    engine::write_line(" " + std::string(51, '*'));
}

}  // namespace phonon_ptb
