/*
 * Lists the ways to fill a shell's sublevels with electrons, and builds on that list the energies,
 * thermal weights and printed tables of configuration pairs. The constructor numbers
 * configurations by mixed-radix codes, orders them by electron number into positions from 1, and
 * stops the run unless the list is complete and its degeneracies add up. pair_energies and
 * boltzmann_probabilities then work on pairs of positions, one per spin block. With a single block
 * the second position is always 1, the empty configuration. Callers pass positions, not codes, to
 * the table's methods.
 */
#include "impsolvers/configuration_table.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace impsolvers {

using kernels::format_I;

namespace {

// The table is square with n + 1 entries a side; a negative n still gives one entry.
std::vector<double> binomial_table(int n) {
    const std::size_t ld = static_cast<std::size_t>(std::max(n, 0)) + 1;
    std::vector<double> b(ld * ld, 0.0);
    numlib::LIB_BINOMTAB(b, n);
    return b;
}

// n must be the order the table was built with, as it sets the column length: in a table of order
// 4, the entry for 2 out of 4 sits at 2 + 5 * 4 = 22.
double binom(const std::vector<double>& table, int n, int k, int m) {  // m over k, table of order n
    const std::size_t ld = static_cast<std::size_t>(n) + 1;
    return table[static_cast<std::size_t>(k) + ld * static_cast<std::size_t>(m)];
}

void print_summary(const CrfShell& sh, int nmax, const std::vector<int>& count) {
    engine::write_line(" Total degeneracy, # of representations,spins = " + format_I(sh.ndeg, 2) + " " +
                       format_I(sh.nrep, 2) + " " + format_I(sh.nspin, 2));
    std::string line = " Subdegeneracies left => ";
    int on_line = 0;
    for (int k = 1; k <= sh.nrep; ++k) {
        // Testing before adding, not after, means exactly 14 values fill one line with no blank
        // line behind it.
        if (on_line == 14) {
            engine::write_line(line);
            line.clear();
            on_line = 0;
        }
        line += " " + format_I(sh.lrepr[static_cast<std::size_t>(k - 1)], 2);
        ++on_line;
    }
    engine::write_line(line);
    engine::write_line(" n     Cnf ");
    for (int n = 0; n <= nmax; ++n)
        engine::write_line(" " + format_I(n, 2) + "  " + format_I(count[static_cast<std::size_t>(n)], 5));
}

}  // namespace

// Each stage depends on the one before: strides, codes grouped by electron number, occupations by
// position, the reverse map, then degeneracies. Bad spin or sublevel counts are refused first
// because the strides and array sizes are computed from them.
ConfigurationTable::ConfigurationTable(const CrfShell& shell, bool summary, bool every_count) : shell_(shell) {
    const int nrep = shell_.nrep;
    if (shell_.nspin != 1 && shell_.nspin != 2)
        engine::stop_in("IMP_CNFTABLE", {"The number of spin blocks must be 1 or 2, not " + std::to_string(shell_.nspin) + "."});
    if (nrep < 0 || shell_.ncnf < 0 || static_cast<int>(shell_.lrepr.size()) < nrep ||
        std::any_of(shell_.lrepr.begin(), shell_.lrepr.begin() + nrep, [](int d) { return d < 0; }))
        engine::stop_in("IMP_CNFTABLE", {"The shell's representations or configurations have a negative count."});
    // Orbitals of one spin block, so also the largest electron number of a single configuration; a
    // pair in the two-spin case can hold twice as many.
    nmax_ = shell_.ndeg / shell_.nspin;
    stride_.assign(static_cast<std::size_t>(nrep + 1), 1);
    // A sublevel of degeneracy d holds 0 to d electrons, so it is a digit of base d + 1. With
    // degeneracies 2 and 3 the strides are 1, 3 and 12, and occupations (1, 2) have the code 1 + 1
    // * 1 + 2 * 3 = 8.
    for (int k = 1; k <= nrep; ++k)
        stride_[static_cast<std::size_t>(k)] = stride_[static_cast<std::size_t>(k - 1)] * (deg(k) + 1);

    // Enumeration by electron number, then code.
    count_.assign(static_cast<std::size_t>(std::max(nmax_, 0) + 1), 0);
    first_.assign(count_.size(), 0);
    std::vector<int> digits(static_cast<std::size_t>(nrep));
    std::vector<int> sum_of_code(static_cast<std::size_t>(shell_.ncnf));
    // Electron numbers are worked out once per code, so the grouping below need not decode every
    // code again for each n.
    for (int c = 1; c <= shell_.ncnf; ++c) {
        numlib::LIB_IDXDIGITS(nrep, stride_, c, digits);
        sum_of_code[static_cast<std::size_t>(c - 1)] = std::accumulate(digits.begin(), digits.end(), 0);
    }
    for (int n = 0; n <= nmax_; ++n) {
        // Stored before the group is filled, so an empty group points to the start of the next one
        // and has a count of 0. A code with more than nmax electrons is put in no group, and the
        // reverse map check below then stops the run.
        first_[static_cast<std::size_t>(n)] = static_cast<int>(order_.size()) + 1;
        for (int c = 1; c <= shell_.ncnf; ++c)
            if (sum_of_code[static_cast<std::size_t>(c - 1)] == n) {
                ++count_[static_cast<std::size_t>(n)];
                order_.push_back(c);
            }
    }
    occ_.assign(order_.size() * static_cast<std::size_t>(nrep), 0);
    nel_.assign(order_.size(), 0);
    for (int n = 0; n <= nmax_; ++n) {
        for (int i = 0; i < count(n); ++i) {
            const int p = first(n) + i;
            numlib::LIB_IDXDIGITS(nrep, stride_, code(p), digits);
            int sum = 0;
            for (int k = 1; k <= nrep; ++k) {
                const int d = digits[static_cast<std::size_t>(k - 1)];
                // A digit above its degeneracy would mean that strides and decoding disagree;
                // every later lookup by occupation would then be wrong.
                if (d < 0 || d > deg(k)) engine::TERMINATE("Wrong configuration");
                occ_[static_cast<std::size_t>((p - 1) * nrep + (k - 1))] = d;
                sum += d;
            }
            if (sum != n) engine::TERMINATE("# of electrons mismatch");
            nel_[static_cast<std::size_t>(p - 1)] = n;
        }
        if (every_count && count(n) == 0) engine::TERMINATE("# of electrons mismatch");
    }

    // The map runs from code to position, with -1 for codes not yet seen. Any -1 left means that a
    // code within 1..ncnf was not listed, and plus and minus could land on it.
    recip_.assign(static_cast<std::size_t>(shell_.ncnf), -1);
    for (int p = 1; p <= listed(); ++p) recip_[static_cast<std::size_t>(code(p) - 1)] = p;
    if (std::find(recip_.begin(), recip_.end(), -1) != recip_.end()) engine::TERMINATE("Wrong reciprocal pointer");

    if (summary) {
        print_summary(shell_, nmax_, count_);
        if (std::accumulate(count_.begin(), count_.end(), 0) != shell_.ncnf) engine::TERMINATE("Configurations mismatch");
        engine::write_line(" Total # of configurations = " + format_I(shell_.ncnf, 5));
    }

    const std::vector<double> b = binomial_table(shell_.ndeg);
    degen_.assign(order_.size(), 1.0);
    // The number of ways to place the electrons is a product over sublevels: degeneracies 2 and 3
    // with occupations 1 and 2 give 2 * 3 = 6 states.
    for (int p = 1; p <= listed(); ++p)
        for (int k = 1; k <= nrep; ++k) degen_[static_cast<std::size_t>(p - 1)] *= binom(b, shell_.ndeg, occ(p, k), deg(k));
    double total = 0.0;
    for (int n = 0; n <= nmax_; ++n) {
        double group = 0.0;
        for (int i = 0; i < count(n); ++i) group += degen(first(n) + i);
        // The states of a group must add up to the choices of n out of all nmax orbitals. For
        // degeneracies 2 and 3 and n = 3, the configurations (0,3), (1,2) and (2,1) give 1 + 6 + 3
        // = 10, which is 5 over 3. The total over all groups is tested against 2 to the power
        // nmax.
        if (std::abs(group - binom(b, shell_.ndeg, n, nmax_)) > 1e-7) engine::TERMINATE("Combinatorics mismatch");
        total += group;
    }
    if (std::abs(total - std::pow(2.0, nmax_)) > 1e-7) engine::TERMINATE("Combinatorics mismatch");
    // Pair tables are dimensioned ncnf by ncnf0, so two blocks need equal sizes and one block
    // needs a single column.
    if (shell_.nspin == 2 && shell_.ncnf0 != shell_.ncnf) engine::TERMINATE("nCnf.ne.nCnf0");
    if (shell_.nspin == 1 && shell_.ncnf0 != 1) engine::TERMINATE("nCnf0 should be 1");
}

// Adding one stride raises digit k by one electron. The caller must make sure that the sublevel
// has room: with degeneracies 2 and 3, adding to a full first sublevel turns code 3, (2,0), into
// code 4, which is (0,1) and not one electron more.
int ConfigurationTable::plus(int p, int k) const {
    return position_of_code(code(p) + stride_[static_cast<std::size_t>(k - 1)]);
}

// The reverse step, valid only while sublevel k holds at least one electron; otherwise the
// subtraction borrows from the next sublevel.
int ConfigurationTable::minus(int p, int k) const {
    return position_of_code(code(p) - stride_[static_cast<std::size_t>(k - 1)]);
}

// Energy of each pair: the level energies of both blocks plus an interaction that depends only on
// the electron numbers. A single block runs the same loops with the second position fixed at 1.
PairTable<double> pair_energies(const ConfigurationTable& t, const RepTable<double>& eloc, double upar, double jpar) {
    const int nspin = t.nspin();
    PairTable<double> e(t.ncnf(), t.ncnf0(), 0.0);
    for (int n1 = 0; n1 <= t.nmax(); ++n1)
        for (int i1 = 0; i1 < t.count(n1); ++i1) {
            const int p1 = t.first(n1) + i1;
            for (int n2 = 0; n2 <= (nspin == 2 ? t.nmax() : 0); ++n2)
                for (int i2 = 0; i2 < (nspin == 2 ? t.count(n2) : 1); ++i2) {
                    const int p2 = nspin == 2 ? t.first(n2) + i2 : 1;
                    // With one block, position 1 stands in for the absent second block. It must be
                    // empty, or its electrons would be added to every energy.
                    if (nspin == 1)
                        for (int k = 1; k <= t.nrep(); ++k)
                            if (t.occ(1, k) != 0) engine::TERMINATE("Ipnf0.ne.0");
                    double e1 = 0.0;
                    for (int k = 1; k <= t.nrep(); ++k)
                        e1 += t.occ(p1, k) * eloc(k, 1) + t.occ(p2, k) * eloc(k, nspin);
                    if (t.electrons(p1) != n1) engine::TERMINATE("# of electrons mismatch");
                    if (t.electrons(p2) != n2) engine::TERMINATE("# of electrons mismatch");
                    const double n = n1 + n2;
                    const bool whole = nspin == 1 && t.shell().whole_block_exchange;
                    // a and b are the electron numbers that exchange acts within. Two blocks use
                    // their own counts, one block is split into equal halves, and
                    // whole_block_exchange treats all n as parallel. For n = 2, upar = 4 and jpar
                    // = 1 the halves give 4 and the whole block gives 4 - 1 = 3.
                    const double a = whole ? n : nspin == 1 ? n / 2.0 : n1, b = whole ? 0.0 : nspin == 1 ? n / 2.0 : n2;
                    e(p1, p2) = e1 + 0.5 * (upar * n * (n - 1.0) - jpar * (a * (a - 1.0) + b * (b - 1.0)));
                }
        }
    return e;
}

// Returns the probability of one state at each level, not of the level: sum g x = 1. Two levels at
// equal energy with g = 2 and 1 both get 1/3. The output keeps the order of the input energies.
// Empty input cannot meet the sum test and ends the run with the caller's message.
std::vector<double> boltzmann_weights(std::span<const double> energies, std::span<const double> g, double temp,
                                      std::string_view failure) {
    const std::size_t n = energies.size();
    std::vector<std::size_t> q(n);
    std::iota(q.begin(), q.end(), std::size_t{0});
    // Sorting indices puts the lowest level first with weight 1, so each later factor has an
    // exponent of zero or below and the weights cannot overflow, however negative the energies
    // are.
    std::stable_sort(q.begin(), q.end(), [&](std::size_t a, std::size_t b) { return energies[a] < energies[b]; });
    std::vector<double> x(n, 0.0);
    double w = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            const double step = energies[q[i]] - energies[q[i - 1]];
            // Weights build up step by step from the level below. At zero temperature a step over
            // 1e-5 sets the weight to 0, and it stays 0 for all higher levels; smaller steps count
            // as degenerate and share the ground state. The test compares neighbours, not the
            // distance to the lowest level.
            if (temp > 0.0) w *= numlib::LIB_EXPCUT(-step / temp);
            else if (!(std::abs(step) <= 1e-5)) w = 0.0;
        }
        x[q[i]] = w;
    }
    double z = 0.0;
    for (std::size_t i = 0; i < n; ++i) z += g[i] * x[i];
    for (auto& v : x) v /= z;
    double check = 0.0;
    for (std::size_t i = 0; i < n; ++i) check += g[i] * x[i];
    // A level that is not a number makes the sum one too: it fails the test.
    if (!(std::abs(check - 1.0) <= 1e-10)) engine::TERMINATE(failure);
    return x;
}

// Flattens the pair table into one list so that all pairs share a single normalisation, weighted
// by the product of both degeneracies. The negative temperature is refused here because
// boltzmann_weights would treat it as zero.
PairTable<double> boltzmann_probabilities(const ConfigurationTable& t, const PairTable<double>& energies, double temp,
                                          std::string_view failure) {
    if (temp < 0.0) engine::stop_in("IMP_CRFHUB1_XNOT", {"The temperature is negative."}, failure);
    const int n1 = t.ncnf(), n2 = t.ncnf0();
    std::vector<double> e, g;
    for (int p2 = 1; p2 <= n2; ++p2)
        for (int p1 = 1; p1 <= n1; ++p1) {
            e.push_back(energies(p1, p2));
            g.push_back(t.degen(p1) * t.degen(p2));
        }
    const std::vector<double> w = boltzmann_weights(e, g, temp, failure);
    PairTable<double> x(n1, n2, 0.0);
    std::size_t i = 0;
    // Reads the weights back in the order they were pushed, p2 outside and p1 inside; changing one
    // loop without the other would assign weights to the wrong pairs.
    for (int p2 = 1; p2 <= n2; ++p2)
        for (int p1 = 1; p1 <= n1; ++p1) x(p1, p2) = w[i++];
    return x;
}

// A Fortran integer field that is too narrow fills with asterisks; the plain number is used
// instead, so 1000 in width 3 prints as 1000 and the columns shift but no value is lost.
std::string fit_I(long long v, int w) {
    std::string text = format_I(v, w);
    if (text.find('*') != std::string::npos) text = std::to_string(v);
    return text;
}

std::string value_text(double x) { return kernels::RELL_TO_CHAR(static_cast<const double&>(x), 1e-10); }

namespace {

// Appends `line` followed by the occupations of the configurations at
// `positions`, each as one blank and I3, continued on further lines after
// `wrap` values (wrap > 0).
void add_occupations(std::vector<std::string>& lines, const ConfigurationTable& t, std::string line,
                     std::initializer_list<int> positions, int wrap) {
    // The count runs on across both configurations of a pair, so the wrap applies to their joined
    // occupations and not to each one. The leading text of the first line is not counted.
    int on_line = 0;
    for (int p : positions)
        for (int k = 1; k <= t.nrep(); ++k) {
            if (wrap > 0 && on_line == wrap) {
                lines.push_back(line);
                line.clear();
                on_line = 0;
            }
            line += " " + fit_I(t.occ(p, k), 3);
            ++on_line;
        }
    lines.push_back(line);
}

}  // namespace

// One entry per pair, by electron number and then by place within that number's group. The printed
// configuration numbers are these places, counted from 1 for each electron number, not the
// positions that index the tables.
std::vector<std::string> pair_listing(const ConfigurationTable& t, const PairTable<int>& flags,
                                      const PairTable<double>& values, const PairTable<double>& energies, int wrap,
                                      bool slave_boson_header) {
    std::vector<std::string> lines;
    const bool two = t.nspin() == 2;
    if (!two)
        lines.push_back(std::string(slave_boson_header ? " f" : "!f") + "     <X>    Nel Conf    <E>");
    else
        lines.push_back(std::string(slave_boson_header ? " f" : "!f") + "      <X>  N_up N_dn C_up C_dn     <E>" +
                        (slave_boson_header ? "    " : "      ") + "Sublevels");
    for (int n1 = 0; n1 <= t.nmax(); ++n1)
        for (int j1 = 1; j1 <= t.count(n1); ++j1) {
            const int p1 = t.first(n1) + j1 - 1;
            if (!two) {
                add_occupations(lines, t,
                                " " + fit_I(flags(p1, 1), 1) + " " + value_text(values(p1, 1)) + fit_I(n1, 3) + " " +
                                    fit_I(j1, 3) + "  " + value_text(energies(p1, 1)),
                                {p1}, wrap);
                // With one block the first column of each table is the whole table, so the loops
                // over a second configuration are skipped.
                continue;
            }
            for (int n2 = 0; n2 <= t.nmax(); ++n2)
                for (int j2 = 1; j2 <= t.count(n2); ++j2) {
                    const int p2 = t.first(n2) + j2 - 1;
                    add_occupations(lines, t,
                                    " " + fit_I(flags(p1, p2), 1) + " " + value_text(values(p1, p2)) +
                                        fit_I(n1, 3) + "  " + fit_I(n2, 3) + "  " + fit_I(j1, 3) + "  " +
                                        fit_I(j2, 3) + "  " + value_text(energies(p1, p2)),
                                    {p1, p2}, wrap);
                }
        }
    return lines;
}

// Lists every pair, with no selection by energy or weight, in the order of pair_listing but
// without flags and with wider value fields. Lines wrap after 14 occupations for one block and 28
// for two, so both configurations of a pair fit on one line up to 14 sublevels.
std::vector<std::string> ground_state_listing(const ConfigurationTable& t, const PairTable<double>& values,
                                              const PairTable<double>& energies) {
    using kernels::format_G;
    std::vector<std::string> lines;
    const bool two = t.nspin() == 2;
    lines.push_back(two ? " N_up N_dn C_up C_dn       <X>            <E>    Sublevels" : " Nel Config    <X>   <E>");
    for (int n1 = 0; n1 <= t.nmax(); ++n1)
        for (int j1 = 1; j1 <= t.count(n1); ++j1) {
            const int p1 = t.first(n1) + j1 - 1;
            if (!two) {
                add_occupations(lines, t,
                                " " + fit_I(n1, 3) + " " + fit_I(j1, 3) + "  " + format_G(values(p1, 1), 14, 7) +
                                    "  " + format_G(energies(p1, 1), 14, 7),
                                {p1}, 14);
                continue;
            }
            for (int n2 = 0; n2 <= t.nmax(); ++n2)
                for (int j2 = 1; j2 <= t.count(n2); ++j2) {
                    const int p2 = t.first(n2) + j2 - 1;
                    add_occupations(lines, t,
                                    " " + fit_I(n1, 3) + "  " + fit_I(n2, 3) + "  " + fit_I(j1, 3) + "  " +
                                        fit_I(j2, 3) + "  " + format_G(values(p1, p2), 14, 7) + "  " +
                                        format_G(energies(p1, p2), 14, 7),
                                    {p1, p2}, 28);
                }
        }
    return lines;
}

}  // namespace impsolvers
