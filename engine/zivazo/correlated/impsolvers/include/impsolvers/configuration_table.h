#pragma once
// The configurations of a crystal-field shell: how many electrons sit in
// each of its representations (sublevels) in one spin block.  A
// configuration has a code 1..ncnf, a mixed-radix number of its occupations
// with the first representation fastest; the table lists the codes by
// electron number and, within one electron number, by code, and gives every
// listed configuration its position (from 1), its occupations and the number
// of one-electron determinants it stands for.  The same table serves the
// Hubbard-I, zero-and-pole and slave-boson kernels and the solver drivers.

#include "impsolvers/kernel_arrays.h"

#include <string>
#include <string_view>
#include <vector>

namespace impsolvers {

// The shell parameters a kernel receives.
struct CrfShell {
    int ndeg = 0;            // total degeneracy (both spin blocks)
    int nrep = 0;            // representations per spin block
    int nspin = 1;           // spin blocks, 1 or 2
    std::vector<int> lrepr;  // degeneracy of each representation in one block
    int ncnf = 0;            // configurations of the first block
    int ncnf0 = 1;           // configurations of the second block
    // With one block, J acts on the block's N electrons as a whole,
    // (U - J) N (N - 1)/2, as the older engine's solvers have it, instead of
    // on two halves of N/2 electrons each.
    bool whole_block_exchange = false;
};

class ConfigurationTable {
public:
    // Builds and checks the table; every failed check ends the run through
    // the orderly stop with its text ("Wrong configuration", "# of electrons
    // mismatch", "Wrong reciprocal pointer", "Configurations mismatch",
    // "Combinatorics mismatch", "nCnf.ne.nCnf0", "nCnf0 should be 1").
    // `summary` prints the table's summary (and makes its count check);
    // `every_count` requires a configuration for every electron number.
    ConfigurationTable(const CrfShell& shell, bool summary, bool every_count = true);

    int nmax() const { return nmax_; }
    int nrep() const { return shell_.nrep; }
    int nspin() const { return shell_.nspin; }
    int ncnf() const { return shell_.ncnf; }
    int ncnf0() const { return shell_.ncnf0; }
    int deg(int k) const { return shell_.lrepr[static_cast<std::size_t>(k - 1)]; }
    const CrfShell& shell() const { return shell_; }
    const std::vector<int>& strides() const { return stride_; }

    // Configurations listed with n electrons, and the first of their positions.
    int count(int n) const { return count_[static_cast<std::size_t>(n)]; }
    int first(int n) const { return first_[static_cast<std::size_t>(n)]; }
    int listed() const { return static_cast<int>(order_.size()); }
    int code(int p) const { return order_[static_cast<std::size_t>(p - 1)]; }
    int position_of_code(int c) const { return recip_[static_cast<std::size_t>(c - 1)]; }
    // Occupation of representation k in the configuration at position p.
    int occ(int p, int k) const { return occ_[static_cast<std::size_t>((p - 1) * shell_.nrep + (k - 1))]; }
    int electrons(int p) const { return nel_[static_cast<std::size_t>(p - 1)]; }
    double degen(int p) const { return degen_[static_cast<std::size_t>(p - 1)]; }
    // Position of the configuration with one electron more (less) in k;
    // only for occ(p, k) < deg(k) (occ(p, k) > 0).
    int plus(int p, int k) const;
    int minus(int p, int k) const;

private:
    CrfShell shell_;
    int nmax_ = 0;
    std::vector<int> stride_, count_, first_, order_, recip_, occ_, nel_;
    std::vector<double> degen_;
};

// The pair energies of the table: levels eloc(k, s), U and J.
// Checks "Ipnf0.ne.0" and "# of electrons mismatch".
PairTable<double> pair_energies(const ConfigurationTable& table, const RepTable<double>& eloc, double upar,
                                double jpar);

// Normalised Boltzmann probabilities per state of every pair at `temp`
// (weights from the lowest energy up, each step's exponent clipped to
// -60..60; at temp = 0 the lowest level and every level reached from it by
// steps of at most 1e-5).  A sum that is not 1 within 1e-10 stops the run
// with `failure`.
PairTable<double> boltzmann_probabilities(const ConfigurationTable& table, const PairTable<double>& energies,
                                          double temp, std::string_view failure);

// The same rule for any list of energies with their state counts g: the
// probability of one state of each level, normalised so that the sum of
// g * probability is 1.
std::vector<double> boltzmann_weights(std::span<const double> energies, std::span<const double> g, double temp,
                                      std::string_view failure);

// The lines that list the configuration pairs with a value per pair (its
// flag, the printed value and the pair energy), as the kernels print them and
// the impurity records hold them.  `wrap` > 0 continues the occupations on
// further lines after that many values.
std::vector<std::string> pair_listing(const ConfigurationTable& table, const PairTable<int>& flags,
                                      const PairTable<double>& values, const PairTable<double>& energies, int wrap,
                                      bool slave_boson_header);

// The listing of the ground-state form: per pair its electron counts, its
// place within its group, its value and energy in the general form (G14.7),
// then the occupations, 14 (one block) or 28 (two) per line.
std::vector<std::string> ground_state_listing(const ConfigurationTable& table, const PairTable<double>& values,
                                              const PairTable<double>& energies);

// The 10-character text of a table value (threshold 1e-10).
std::string value_text(double x);

// An integer right-justified in w characters, or in as many as it needs when
// it is wider: the listings and records are read back by free-form reading,
// which a field of asterisks would defeat.
std::string fit_I(long long v, int w);

}  // namespace impsolvers
