/*
 * Finds the eigenvector whose orbital parts cancel each other most and turns it into a readable
 * stop message. most_cancelling_state scores the columns and splits the worst one's score by atom
 * and l; garbage_state then judges that score together with the state's energy.
 * stop_on_dependent_orbitals takes the same record, merges its parts by sort, writes the lines and
 * terminates the run. Column 0 in the record means that no state was found, so the judgement has
 * to come before the message.
 */
#include "bands/dependent_orbitals.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace bands {

// Column j of z starts at element n (j - 1), so z is read as a full n by n matrix stored by
// columns. Bands, atoms, kappas, spins and rows all count from 1 here, hence the shifts by one at
// each array access.
CancellingState most_cancelling_state(const PanelBasis& basis, int n, std::span<const std::complex<double>> z,
                                      std::span<const double> diagonal, std::span<const double> e, int ncol) {
    CancellingState worst;
    const std::size_t nn = static_cast<std::size_t>(n);
    // Spans too short for n leave the result at column 0, which garbage_state takes as nothing
    // wrong.
    if (z.size() < nn * nn || diagonal.size() < nn || e.size() < nn) return worst;
    for (int j = 1; j <= ncol && j <= n; ++j) {
        const std::complex<double>* zj = z.data() + nn * static_cast<std::size_t>(j - 1);
        double q = 0.0;
        // The squared magnitudes drop the signs, so parts that cancel in the state itself still
        // add up here: coefficients 10 and -10 on rows with diagonal 1 give q = 200.
        for (std::size_t r = 0; r < nn; ++r) q += std::norm(zj[r]) * diagonal[r];
        // A part that is not a number makes the state the worst at once.
        const bool worse = std::isnan(q) || worst.column == 0 || q > worst.cancellation;
        // Once a NaN is held no later column replaces it; without this test a second NaN column
        // would take its place. On equal values the earlier column stays.
        if (worse && !std::isnan(worst.cancellation)) {
            worst.column = j;
            worst.energy = e[static_cast<std::size_t>(j - 1)];
            worst.cancellation = q;
        }
    }
    if (worst.column == 0) return worst;
    // The parts of q by atom and l, the largest first.
    const std::complex<double>* zj = z.data() + nn * static_cast<std::size_t>(worst.column - 1);
    for (int at = 1; at <= basis.natom; ++at)
        for (int l = 0; l <= basis.lmaxb_of(at) && l <= basis.lmax; ++l) {
            double part = 0.0;
            bool any = false;
            for (int k = 1; k <= basis.nkapp; ++k) {
                if (!basis.in_basis(l, at, k)) continue;
                any = true;
                for (int spin = 1; spin <= basis.nspin; ++spin)
                    for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                        const int r = basis.row(lm, at, k, spin);
                        // Rows outside 1..n have no coefficient in this matrix and are passed
                        // over.
                        if (r >= 1 && r <= n)
                            part += std::norm(zj[r - 1]) * diagonal[static_cast<std::size_t>(r - 1)];
                    }
            }
            // An orbital block absent for every kappa gets no entry, while one that is present but
            // contributes nothing is kept with its zero share. With q = 200, a block that sums to
            // 50 gets 0.25.
            if (any) worst.parts.push_back({at, l, part / worst.cancellation});
        }
    // A part that is not a number comes first.
    std::stable_sort(worst.parts.begin(), worst.parts.end(), [](const auto& x, const auto& y) {
        // NaN has to be ordered explicitly, since a plain > is false both ways and would break the
        // ordering the sort relies on. Two NaNs count as equal and keep their order.
        return std::isnan(x.share) ? !std::isnan(y.share) : x.share > y.share;
    });
    return worst;
}

bool garbage_state(const CancellingState& s, double lowest) {
    if (s.column == 0) return false;
    // The negated comparison also catches NaN, which a plain > would let through.
    if (!(s.cancellation <= kCancellationBound)) return true;
    // Below the bound, strong cancellation alone is not enough: the energy must also lie more than
    // kFarBelow under the lowest one given.
    return s.cancellation > kDeepCancellation && s.energy < lowest - kFarBelow;
}

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string energy_text(std::complex<double> ek) {
    char text[64];
    if (ek.imag() == 0.0)
        std::snprintf(text, sizeof text, "%g", ek.real());
    else
        std::snprintf(text, sizeof text, "(%g,%g)", ek.real(), ek.imag());
    return text;
}

std::string fixed_text(double e) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", e);
    return text;
}

std::string percent_text(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", 100.0 * share);
    return text;
}

std::string factor_text(double q) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1E", q);
    return text;
}

}  // namespace

void stop_on_dependent_orbitals(const CancellingState& s, const PanelBasis& basis, const BasisNames& names, int ik,
                                int ipan, int nspin, bool no_cholesky, double lowest) {
    // The parts by sort and l: the atoms of a sort hold the same orbitals.
    struct Named {
        int sort, atom, l;
        double share;
    };
    std::vector<Named> named;
    // Shares of equivalent atoms add up: two atoms of one sort with 0.3 each at l = 1 become one
    // entry of 0.6. The first atom met stands for the sort when its kappas are looked up below.
    for (const CancellingState::Part& p : s.parts) {
        const int sort = basis.sort(p.atom);
        auto same = std::find_if(named.begin(), named.end(), [&](const Named& x) { return x.sort == sort && x.l == p.l; });
        if (same == named.end())
            named.push_back({sort, p.atom, p.l, p.share});
        else
            same->share += p.share;
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& x, const Named& y) {
        return std::isnan(x.share) ? !std::isnan(y.share) : x.share > y.share;
    });
    // Those that hold a tenth of it or more, three at most, and the largest
    // always.
    std::size_t shown = 0;
    while (shown < named.size() && shown < 3 && (shown == 0 || named[shown].share >= 0.1)) ++shown;
    // A panel beyond the list leaves this null, and its tail energies are then printed as question
    // marks.
    const auto* ek = static_cast<std::size_t>(ipan) <= names.ek.size() ? &names.ek[static_cast<std::size_t>(ipan - 1)]
                                                                        : nullptr;
    const auto sort_name = [&](int sort) {
        return sort >= 1 && static_cast<std::size_t>(sort) <= names.sort_names.size()
                   ? trimmed(names.sort_names[static_cast<std::size_t>(sort - 1)])
                   : std::to_string(sort);
    };
    std::vector<std::string> lines{"Terminated in <BND_LMTBND>:"};
    // Band column j holds band (j - 1) / nspin + 1 of spin (j - 1) % nspin + 1.
    const int band = (s.column - 1) / nspin + 1;
    // With nspin = 2, column 5 is band 3 of spin 1 and column 6 is band 3 of spin 2.
    const std::string spin = nspin > 1 ? " (spin " + std::to_string((s.column - 1) % nspin + 1) + ")" : "";
    const std::string where = "Band " + std::to_string(band) + spin + " of k-point " + std::to_string(ik) +
                              " of panel " + std::to_string(ipan) + " lies at " + fixed_text(s.energy) + " Ry,";
    // A state within the bound was reported for its depth, so the text compares its energy with
    // the lowest one. A NaN fails this test and gets the plain wording.
    if (s.cancellation <= kCancellationBound) {
        lines.push_back(where + " far below every");
        lines.push_back("linearisation energy (the lowest is " + fixed_text(lowest) + " Ry), made of orbitals");
    } else {
        lines.push_back(where + " made of orbitals");
    }
    lines.push_back("that cancel each other " + factor_text(s.cancellation) + " times over: the basis is close to");
    lines.push_back(no_cholesky ? "linear dependence, and the overlap matrix has no Cholesky decomposition."
                                : "linear dependence, and such bands are garbage.");
    lines.push_back("Its orbitals by sort and l, with their share of the parts that cancel:");
    // Shares of 0.6, 0.25 and 0.08 give two lines, as the count ended at the first one below a
    // tenth.
    for (std::size_t i = 0; i < shown; ++i) {
        const Named& x = named[i];
        std::string tails, energies;
        for (int k = 1; k <= basis.nkapp; ++k) {
            if (!basis.in_basis(x.l, x.atom, k)) continue;
            tails += (tails.empty() ? "" : ",") + std::to_string(k);
            // The kappa number picks the tail energy within the panel's list, so both texts stay
            // in step even where a kappa is missing from the basis.
            const bool known = ek && static_cast<std::size_t>(k) <= ek->size();
            energies += " " + (known ? energy_text((*ek)[static_cast<std::size_t>(k - 1)]) : std::string("?"));
        }
        lines.push_back("  l = " + std::to_string(x.l) + " of sort " + sort_name(x.sort) + " on tail energies EK(" +
                        tails + ") =" + energies + " Ry: " + percent_text(x.share));
    }
    // Only a single listed entry can be named outright; otherwise the choice among them is left to
    // the user.
    if (shown == 1)
        lines.push_back("Give l = " + std::to_string(named[0].l) + " of sort " + sort_name(named[0].sort) +
                        " fewer tail energies (its bas(:) lines),");
    else
        lines.push_back("Give one of them fewer tail energies (the bas(:) lines of its sort),");
    lines.push_back("or spread the tail energies ek(:) further apart.");
    for (const std::string& line : lines) engine::write_line(line);
    engine::TERMINATE(" ");
}

}  // namespace bands
