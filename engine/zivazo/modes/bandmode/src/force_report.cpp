/*
 * Combines the force contributions of each atom into four total derivatives and prints them as
 * forces, sum rules and, unless frcpul is FORCES_NONE, a breakdown by contribution. BND_FORCES
 * first calls assemble_forces, which also zeroes tiny entries of the input arrays in place, so the
 * report shows the cut values. The totals are kept as derivatives and change sign only where they
 * are printed as forces.
 */
#include "bandmode/force_report.h"

#include "kernels/fortran_format.h"

#include <cmath>
#include <ostream>

namespace bandmode {

namespace {

using Vec = std::array<cplx, 3>;
using kernels::format_G;

// Here k counts from 0, while the lambdas named ptn, cou, exc, hf and T count from 1 as the
// printed labels do: ptn(4) reads block 3.
Vec slice(const DerivativeArray& F, int atom, int k) { return {F.at(0, atom, k), F.at(1, atom, k), F.at(2, atom, k)}; }
Vec operator+(Vec a, const Vec& b) {
    for (int i = 0; i < 3; ++i) a[static_cast<std::size_t>(i)] += b[static_cast<std::size_t>(i)];
    return a;
}
Vec operator-(Vec a, const Vec& b) {
    for (int i = 0; i < 3; ++i) a[static_cast<std::size_t>(i)] -= b[static_cast<std::size_t>(i)];
    return a;
}
Vec operator*(double f, Vec a) {
    for (auto& v : a) v *= f;
    return a;
}

// Only the real parts are printed, so an imaginary part does not show in the report. The letter
// names the columns: 'F' gives Fx, Fy and Fz, 'S' gives Sx, Sy and Sz.
std::string three(std::string_view label, char letter, const Vec& v) {
    const std::string l(1, letter);
    return " " + std::string(label) + l + "x=" + format_G(v[0].real(), 14, 7) + "; " + l + "y=" +
           format_G(v[1].real(), 14, 7) + "; " + l + "z=" + format_G(v[2].real(), 14, 7);
}

// The test is on the complex magnitude, so an entry with a zero real part and an imaginary part of
// 1e-3 is kept, while one of exactly 1e-10 is cleared.
void zero_small(DerivativeArray& F, int atom) {
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            if (std::abs(F.at(c, atom, k)) <= 1e-10) F.at(c, atom, k) = cplx{};
}

}  // namespace

// Block k - 1 of the result holds the total printed as tot k. The caller's arrays in `in` are
// modified as well, through zero_small.
DerivativeArray assemble_forces(ForceInputs& in) {
    const int natom = in.hf.natom();
    DerivativeArray pul(natom), tot(natom);
    // With FORCES_NONE the panels are not read at all, so the Pulay sums receive nothing.
    if (in.frcpul != FORCES_NONE)
        for (std::size_t p = 0; p < in.pulay.size(); ++p)
            for (int a = 0; a < natom; ++a)
                for (int part = 0; part < 2; ++part) {
                    // Each panel's vector is converted to Cartesian components before summing. The
                    // muffin-tin part (0) and the interstitial part (1) stay apart in pul until P
                    // adds them.
                    const Vec x = spherical_to_cartesian(in.pulay[p][static_cast<std::size_t>(a)][static_cast<std::size_t>(part)]);
                    for (int c = 0; c < 3; ++c) pul.at(c, a, part) += x[static_cast<std::size_t>(c)];
                }
    for (int a = 0; a < natom; ++a) {
        auto ptn = [&](int k) { return slice(in.ptn, a, k - 1); };
        auto cou = [&](int k) { return slice(in.cou, a, k - 1); };
        auto exc = [&](int k) { return slice(in.exc, a, k - 1); };
        auto hf = [&](int k) { return slice(in.hf, a, k - 1); };
        const Vec P = slice(pul, a, 0) + slice(pul, a, 1);
        const Vec mlt = slice(in.mlt, a, 0), mtz = slice(in.mtz, a, 0);
        // The full form takes the Pulay sum, the other one the correction hf(3) - ptn(3). With
        // hf(1) = 1.0, hf(3) = 0.5 and ptn(3) = 0.2 the short form gives 1.3; with P = 0.4, ptn(4)
        // = 0.3 and hf(2) = 0.1 the full form gives 1.2.
        const Vec t4 = in.frcpul == FORCES_FULL ? P - ptn(4) + hf(2) + hf(1) : hf(3) - ptn(3) + hf(1);
        const Vec t3 = P - ptn(1) - cou(3);
        const Vec t2 = P - cou(1) - exc(1) - exc(2) + mtz;
        // The two Coulomb blocks enter as their mean. For P = 1.0, mlt = 0.2, cou(1) = 0.4, cou(2)
        // = 0.2 and the rest zero, t1 is 1.2 - 0.3 = 0.9.
        const Vec t1 = P + mlt - 0.5 * (cou(1) + cou(2)) - exc(1) - exc(2) + mtz;
        const std::array<Vec, 4> t{t1, t2, t3, t4};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) tot.at(c, a, k) = t[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
        // Done after the totals are formed, so they are built from uncut values and then cut
        // themselves.
        for (DerivativeArray* F : {&pul, &in.mlt, &in.mtz, &tot, &in.ptn, &in.cou, &in.exc, &in.hf}) zero_small(*F, a);
    }
    return tot;
}

std::string dmft_force_warning(const std::string& scheme) {
    return " * WARNING: HUBFILE scheme = " + scheme +
           ": these forces leave out the DMFT terms (the self-energy on the\n"
           " * correlated shells moving with their atoms, and the DMFT occupations of the\n"
           " * window bands in the Pulay terms): they are not the derivatives of this run's\n"
           " * TOTAL ENERGY.  Take forces from scheme lda, lda+c or lda+u, or the force\n"
           " * constants from total energies of displaced cells.\n";
}

void BND_FORCES(ForceInputs& in, std::ostream& log) {
    // Method 1 prints nothing and leaves the inputs untouched.
    if (in.method == 1) return;
    const int natom = in.hf.natom();
    const DerivativeArray tot = assemble_forces(in);
    const bool full = in.frcpul == FORCES_FULL, fast = in.frcpul == FORCES_FAST, none = in.frcpul == FORCES_NONE;
    auto position = [&](int a) {
        const auto& p = in.positions[static_cast<std::size_t>(a)];
        return " * Position --> (" + format_G(p[0], 12, 5) + "," + format_G(p[1], 12, 5) + "," + format_G(p[2], 12, 5) +
               ") " + kernels::format_A(in.labels[static_cast<std::size_t>(a)], 10);
    };
    auto T = [&](int a, int k) { return slice(tot, a, k - 1); };

    // Forces that respect translational symmetry add up to zero over the atoms, so the size of
    // each sum shows how well that formula holds.
    Vec S[4] = {};
    for (int a = 0; a < natom; ++a)
        for (int k = 1; k <= 4; ++k) S[k - 1] = S[k - 1] + T(a, k);

    log << " * CALCULATED FORCES AT THE CENTERS OF ATOMS ------>\n";
    if (!in.dmft_scheme.empty()) log << dmft_force_warning(in.dmft_scheme);
    for (int a = 0; a < natom; ++a) {
        log << position(a) << "\n";
        if (full || fast) log << three("* QIR 1 FORCE: ", 'F', -1.0 * T(a, 1)) << "\n";
        if (full) {
            log << three("* QIR 2 FORCE: ", 'F', -1.0 * T(a, 2)) << "\n";
            log << three("* QIR 3 FORCE: ", 'F', -1.0 * T(a, 3)) << "\n";
            log << three("* HF+PL FORCE: ", 'F', -1.0 * T(a, 4)) << "\n";
        }
        if (none || fast) log << three("* HF    FORCE: ", 'F', -1.0 * slice(in.hf, a, 0)) << "\n";
        if (fast) {
            // This is the correction with the sign of a force. Added to the HF line above it gives
            // the HF+CR line: with hf(1) = 1.0, hf(3) = 0.5 and ptn(3) = 0.2, -1.0 and -0.3 make
            // -1.3.
            log << three("* CR    FORCE: ", 'F', slice(in.ptn, a, 2) - slice(in.hf, a, 2)) << "\n";
            log << three("* HF+CR FORCE: ", 'F', -1.0 * T(a, 4)) << "\n";
        }
    }
    log << " * CALCULATED SUM RULES FOR THESE FORCES     ------>\n";
    if (full || fast) log << three("* QIR 1 SUMRL: ", 'S', -1.0 * S[0]) << "\n";
    if (full) {
        log << three("* QIR 2 SUMRL: ", 'S', -1.0 * S[1]) << "\n";
        log << three("* QIR 3 SUMRL: ", 'S', -1.0 * S[2]) << "\n";
        log << three("* HF+PL SUMRL: ", 'S', -1.0 * S[3]) << "\n";
    }
    if (fast) log << three("* HF+CR SUMRL: ", 'S', -1.0 * S[3]) << "\n";

    if (!none) {
        const std::string stars = " " + std::string(51, '*');
        log << stars << "\n * DIFFERENT CONTRIBUTIONS TO DERIVATIVES    ------>\n";
        for (int a = 0; a < natom; ++a) {
            auto ptn = [&](int k) { return slice(in.ptn, a, k - 1); };
            auto cou = [&](int k) { return slice(in.cou, a, k - 1); };
            auto exc = [&](int k) { return slice(in.exc, a, k - 1); };
            auto hf = [&](int k) { return slice(in.hf, a, k - 1); };
            // The Pulay sum is rebuilt because assemble_forces keeps its own in a local array. The
            // cut here applies to the sum of both parts, not to each part, so tiny differences
            // from that array are possible.
            Vec P{};
            for (std::size_t p = 0; p < in.pulay.size(); ++p)
                for (int part = 0; part < 2; ++part)
                    P = P + spherical_to_cartesian(in.pulay[p][static_cast<std::size_t>(a)][static_cast<std::size_t>(part)]);
            for (auto& v : P)
                if (std::abs(v) <= 1e-10) v = cplx{};
            const Vec mlt = slice(in.mlt, a, 0), mtz = slice(in.mtz, a, 0);
            auto d = [&](std::string_view label, const Vec& v) { log << three(std::string(label) + " deriv: ", 'F', v) << "\n"; };
            log << position(a) << "\n * QIR 1 Contributions to the Derivatives    ------>\n";
            d("* bnd  ", P);
            d("* mlt  ", mlt);
            // This line already contains mlt. The total tot 1 is therefore bnd + cou 1 + exc +
            // mtz, and adding the separate mlt line would count it twice.
            d("* cou 1", mlt - 0.5 * (cou(1) + cou(2)));
            // Subtracting from an empty vector negates, since Vec has no unary minus here.
            d("* exc  ", Vec{} - exc(1) - exc(2));
            d("* mtz  ", mtz);
            d("* tot 1", T(a, 1));
            if (full) {
                log << " * QIR 2 Contributions to the Derivatives    ------>\n";
                d("* bnd  ", P);
                d("* cou 2", Vec{} - cou(1));
                d("* exc  ", Vec{} - exc(1) - exc(2));
                d("* mtz  ", mtz);
                d("* tot 2", T(a, 2));
                log << " * QIR 3 Contributions to the Derivatives    ------>\n";
                d("* bnd  ", P);
                d("* ptn  ", Vec{} - ptn(1));
                d("* cou 3", Vec{} - cou(3));
                d("* tot 3", T(a, 3));
                log << " * Hellmann-Feynman and Pulay Derivatives    ------>\n";
                // The lines pul, cor and hlf add up to tot 4: the hf(3) and ptn(3) terms cancel
                // and leave P - ptn(4) + hf(2) + hf(1).
                d("* pul  ", P + hf(2) - hf(3) - ptn(4) + ptn(3));
                d("* cor  ", hf(3) - ptn(3));
                d("* hlf  ", hf(1));
                // Taken in place of hlf, this line makes the sum with pul and cor equal to P -
                // ptn(1) - cou(3), which is tot 3.
                d("* hlf \"", ptn(4) - hf(2) - ptn(1) - cou(3));
                d("* tot 4", T(a, 4));
            }
            log << " * Comparison between Surface Integrals      ------>\n";
            const std::array<std::pair<const char*, const DerivativeArray*>, 4> surfaces{
                {{"mt0", &in.mtz}, {"ptn", &in.ptn}, {"cou", &in.cou}, {"exc", &in.exc}}};
            for (const auto& [label, F] : surfaces) {
                // The "p" line adds the first two blocks and the "s" line takes the fourth; the
                // third appears in neither.
                log << three(std::string("* ") + label + "\"p\"deriv: ", 'F', slice(*F, a, 0) + slice(*F, a, 1)) << "\n";
                log << three(std::string("* ") + label + "\"s\"deriv: ", 'F', slice(*F, a, 3)) << "\n";
            }
            log << " * Panel Contributions and Error  Estimates  ------>\n";
            for (std::size_t p = 0; p < in.pulay.size(); ++p) {
                log << " * Panel # " << kernels::format_I(static_cast<long long>(p + 1), 2)
                    << " : MT-part,Int-part, Rho-dot error\n";
                d("* bnd 1", spherical_to_cartesian(in.pulay[p][static_cast<std::size_t>(a)][0]));
                d("* bnd 2", spherical_to_cartesian(in.pulay[p][static_cast<std::size_t>(a)][1]));
                // Without the energy-derivative density there is no error
                // estimate to show, rather than a zero that looks like one.
                if (p < in.rhodot.size())
                    log << " * Int {dRho/dE*Vnmt}dr =" << format_G(in.rhodot[p][static_cast<std::size_t>(a)], 14, 7) << "\n";
            }
        }
        log << stars << "\n";
    }
    log.flush();
}

}  // namespace bandmode
