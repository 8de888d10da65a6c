#pragma once
// Structure constants of a k-point from the Bloch sums of the envelope
// functions: the sums of every connecting vector and tail energy are kept
// as records (or read from the cache of the whole k-mesh), and expanded with
// Gaunt coefficients and powers of κw into SK and SKDOT for all atom pairs.

#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"
#include "potpar/structure_constants.h"

#include "harmonics/gaunt.h"
#include "lattice/ewald.h"
#include "lattice/strmsh.h"
#include "lattice/vecgen.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace potpar {

struct BlochSumSetup {
    const lattice::LatticeLists* lists = nullptr;  // connecting vectors and their l ranges
    lattice::EwaldSums* sums = nullptr;            // the Ewald and direct lattice sums
    const harmonics::GauntTable* gnt = nullptr;    // covers l up to lmaxt + lmaxb + 2
    double avw = 0.0;                              // average Wigner-Seitz radius, bohr
};

// Record (ie, p) of one k-point: counts, then the sums and their derivatives.
std::unique_ptr<RecordFile> create_bloch_sum_records(const std::string& path, const lattice::LatticeLists& lists,
                                                     int nkapmax);

// The Bloch sums of the k-point k (lattice units, shift included) for the
// tail energies of panel ipan, written as records.  first/last bracket the
// k-points of a panel (the sums keep their energy tables in between).
void STRSUM(const StageContext& ctx, const BlochSumSetup& bs, RecordFile& records, const lattice::Vec3& k, int ipan,
            bool first, bool last);

// Where STRSUM_K reads the sums of tail energy ie and vector p: values into
// sigma (count_s) and sigmd (count_d).
using BlochSumSource = std::function<void(int ie, int p, std::span<cplx> sigma, std::span<cplx> sigmd)>;
BlochSumSource records_source(RecordFile& records, const lattice::LatticeLists& lists);
// The sums of band-mesh k-point kpoint of panel ipan from the cache of the
// whole k-mesh; with the cache in use STRSUM is not called for the band mesh.
BlochSumSource confile_source(lattice::ConfileReader& reader, int ipan, int kpoint);

// ider 0: rows l <= lmaxt+1 of the row atom, SKDOT rows l <= lmaxb+1;
// ider 1 (optics): columns l' <= lmaxb+1; other values: the plain ranges.
void STRSUM_K(const StageContext& ctx, const BlochSumSetup& bs, const BlochSumSource& source, int ipan, int ider,
              StructureConstants& s);

// STRSUM_K in two halves: the Gaunt coefficients, sphere-radius factors and
// powers of the scaled wave number of every SK and SKDOT element, which
// depend on the panel's orbitals and tail energies but not on the k-point,
// are gathered once; `apply` then expands the sums of each k-point.
class StructureConstantExpansion {
public:
    StructureConstantExpansion(const StageContext& ctx, const BlochSumSetup& bs, int ipan, int ider);
    void apply(const StageContext& ctx, const BlochSumSource& source, StructureConstants& s) const;

private:
    struct Term {
        int L2;
        cplx czn;    // c g z^n: the weight of SIGMA(L2) in SK
        double cdg;  // cd g, with z^n and n/2 z^(n-2) the weights in SKDOT
        cplx zn, en;
    };
    struct Entry {
        int L, j, Lp, i, ie;
        bool deriv;
        std::size_t first_term, end_term;
    };
    struct Group {  // one record of sums: tail energy ie, pair class p
        int ie, p;
        std::size_t first_entry, end_entry;
    };
    int ns_ = 1, nd_ = 1;
    std::vector<Group> groups_;
    std::vector<Entry> entries_;
    std::vector<Term> terms_;
};

}  // namespace potpar
