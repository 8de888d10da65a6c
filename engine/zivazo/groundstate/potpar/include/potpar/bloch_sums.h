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

#include <array>
#include <functional>
#include <map>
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
// ider 1 (optics): columns l' <= lmaxb+1; ider kSecondGradientRows: as 0
// with SKDOT rows l <= min(lmaxb+2, lmaxt+1), whose sums the lattice lists
// must hold (second_gradient_lists); other values: the plain ranges.
constexpr int kSecondGradientRows = 3;
void STRSUM_K(const StageContext& ctx, const BlochSumSetup& bs, const BlochSumSource& source, int ipan, int ider,
              StructureConstants& s);

// The lattice lists `l` with the energy-derivative sums of every vector
// class taken one l further, within the sums' own range: those the SKDOT
// rows of kSecondGradientRows take.
lattice::LatticeLists second_gradient_lists(const lattice::LatticeLists& l);

// The Bloch sums of the k-points of a run kept in memory from one band pass
// to the next, for the passes that read no CONFILE: the sums depend only on
// the k-point, the lattice and the tail energies.  An entry serves the
// panel, mesh and point it was made for only while its k-vector, its tail
// energies (EK ALAT², the energies STRSUM sums at) and the lattice lists
// (their sizes and l ranges, Ewald parameter and energy threshold) are
// those of the call; at most `max_bytes` are kept, further points are summed
// at every pass.
class BlochSumCache {
public:
    explicit BlochSumCache(std::size_t max_bytes);
    // The tail energies STRSUM sums panel ipan at.
    static std::vector<cplx> energies(const OrbitalSetup& s, int ipan);
    // The kept sums of a point, read as STRSUM_K reads the records; empty
    // when none fit the call.
    BlochSumSource find(int ipan, int mode, int point, const lattice::Vec3& k, const std::vector<cplx>& ekl,
                        const lattice::LatticeLists& lists) const;
    // Keeps the records STRSUM has just written for the point, if they fit.
    void keep(int ipan, int mode, int point, const lattice::Vec3& k, const std::vector<cplx>& ekl,
              const lattice::LatticeLists& lists, RecordFile& records);
    std::size_t bytes() const { return bytes_; }
    std::size_t entries() const { return kept_.size(); }

private:
    struct Entry {
        lattice::Vec3 k{};
        std::vector<cplx> ekl;
        std::vector<int> lattice;     // NLMS, NLMD, and the sizes of the vector lists
        double eta = 0.0, emin = 0.0;  // Ewald parameter, energy threshold of the Ewald sums
        std::vector<cplx> sums;       // per (ie, p): NLMS(p) values of SIGMA, NLMD(p) of SIGMD
        std::vector<std::size_t> offset;  // where record (ie, p) starts, at p + NDVEC ie
        std::size_t bytes() const;
    };
    static std::vector<int> lattice_key(const lattice::LatticeLists& lists);
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::map<std::array<int, 3>, Entry> kept_;
};

// STRSUM_K in two halves: the Gaunt coefficients, sphere-radius factors and
// powers of the scaled wave number of every SK and SKDOT element, which
// depend on the panel's orbitals and tail energies but not on the k-point,
// are gathered once; `apply` then expands the sums of each k-point.
class StructureConstantExpansion {
public:
    StructureConstantExpansion(const StageContext& ctx, const BlochSumSetup& bs, int ipan, int ider);
    void apply(const StageContext& ctx, const BlochSumSource& source, StructureConstants& s) const;

    // The sums of one k-point as `apply` reads them, each record once, in
    // the order it first asks for them: a source that serves one point at a
    // time (a file reader, the records STRSUM has just written) is read
    // here, and the point is expanded later from the copy, side by side
    // with other points.
    struct Gathered {
        std::vector<cplx> sigma, sigmd;      // ns and nd values per record
        std::vector<std::size_t> record_of;  // per group of the expansion
        std::size_t bytes() const;
    };
    void gather(const BlochSumSource& source, Gathered& out) const;
    void apply(const StageContext& ctx, const Gathered& sums, StructureConstants& s) const;

private:
    struct Term {
        int L2;
        cplx czn;    // c g z^n: the weight of SIGMA(L2) in SK
        double cdg;  // cd g, with z^n and n/2 z^(n-2) the weights in SKDOT
        cplx zn, en;
    };
    struct Entry {
        int L, Lp;
        bool deriv;
        std::size_t first_term, end_term;
    };
    // The entries of a tail energy and a pair of sorts, shared by every
    // pair of atoms of those sorts; the largest L'' of its terms, and of
    // those of SKDOT.
    struct Pattern {
        std::size_t first_entry, end_entry;
        int most, most_deriv;
    };
    struct Group {  // one record of sums: tail energy ie, pair class p, atoms (row j, column i)
        int ie, p, i, j;
        std::size_t pattern;
    };
    void expand(const Group& g, const cplx* sigma, const cplx* sigmd, StructureConstants& s) const;
    int ns_ = 1, nd_ = 1;
    int ndvec_ = 0, ne_ = 0;
    std::vector<Group> groups_;
    std::vector<Pattern> patterns_;
    std::vector<Entry> entries_;
    std::vector<Term> terms_;
};

}  // namespace potpar
