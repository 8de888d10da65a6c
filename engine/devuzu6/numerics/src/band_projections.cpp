/*
 * Builds l-resolved projections between pairs of k-points from band coefficients kept in a binary
 * file. The record length follows from the l limits of the atoms; one record per k is loaded into
 * memory, and then each pair (k, k2) combines X and Y coefficients with four coupling tables. The
 * result is summed over m and averaged over the atoms of a sort. Indices of k, sort, band and spin
 * count from 1 and l from 0, and the arrays are laid out with the first index fastest.
 */
#include "numerics/band_projections.h"

#include "engine/run_stop.h"

#include <fstream>
#include <string>

namespace devuzu6 {

namespace {

// Number of (l, m) pairs up to and including l, which is also the offset where l + 1 begins: 9 for
// l = 2.
long sq(int l) { return static_cast<long>(l + 1) * (l + 1); }

struct Coefficients {
    std::vector<long> xstart, ystart;  // first value of each atom's X and Y in a record
    std::vector<cplx> values;          // the nk records one after the other
    long per_record = 0;
};

// Records count from 1 and have no markers between them, so record n starts at (n - 1) * bytes. A
// file that does not open, a record number below 1 and a short read all end in the same stop.
void read_record(const std::filesystem::path& file, long record, long values, cplx* out) {
    std::ifstream in(file, std::ios::binary);
    const auto bytes = static_cast<std::streamoff>(values) * static_cast<std::streamoff>(sizeof(cplx));
    if (in) in.seekg((record - 1) * bytes);
    if (!in || record < 1 || !in.read(reinterpret_cast<char*>(out), bytes))
        engine::stop_in("LMTBND_LPROJ",
                        {"Record " + std::to_string(record) + " of the band file " + file.string() +
                             " cannot be read."});
}

}  // namespace

// A record holds two blocks sized by lmaxb and then one sized by lmaxt, each running over all
// atoms. One atom with lmaxb 2 and lmaxt 3 gives 2*9 + 16 = 34 values, with Y starting at 18.
long band_record_values(const BandProjectionSetup& s) {
    long n = 0;
    for (const int is : s.sort_of_atom) {
        const auto k = static_cast<std::size_t>(is - 1);
        n += 2 * sq(s.lmaxb[k]) + sq(s.lmaxt[k]);
    }
    return n;
}

void LMTBND_LPROJ(std::span<cplx> w, int p, int q, int r, int kpt, const BandProjectionSetup& s, int selector) {
    if (selector != 0 && selector != 1)
        engine::stop_in("LMTBND_LPROJ", {"The band-file selector " + std::to_string(selector) + " is not 0 or 1."});
    const int nsort = s.nsort();
    const auto lw = static_cast<std::size_t>(s.lmax_w + 1);
    const auto nk1 = static_cast<std::size_t>(s.nk1);
    // The strides use nk1 although the loops run to nk, so this size covers the indices for nk up
    // to nk1.
    if (w.size() < lw * static_cast<std::size_t>(nsort) * nk1 * nk1)
        engine::stop_in("LMTBND_LPROJ", {"The l-projection array is smaller than its tables."});
    // Last index of the tables: q when norbs is 1, where r is not used, and r when norbs is 2.
    const int b = s.norbs == 1 ? q : (s.norbs == 2 ? r : 0);

    Coefficients c;
    c.per_record = band_record_values(s);
    const int natom = static_cast<int>(s.sort_of_atom.size());
    long pos = 0;
    for (int a = 0; a < natom; ++a) {
        c.xstart.push_back(pos);
        pos += sq(s.lmaxb[static_cast<std::size_t>(s.sort_of_atom[static_cast<std::size_t>(a)] - 1)]);
    }
    pos *= 2;  // past block 2
    for (int a = 0; a < natom; ++a) {
        c.ystart.push_back(pos);
        pos += sq(s.lmaxt[static_cast<std::size_t>(s.sort_of_atom[static_cast<std::size_t>(a)] - 1)]);
    }
    c.values.resize(static_cast<std::size_t>(c.per_record) * static_cast<std::size_t>(s.nk));
    for (int k = 1; k <= s.nk; ++k) {
        long record = 0;
        if (selector == 0) {
            // k runs fastest, then p, q and b; the b term vanishes for norbs = 1. With nb = 10, nk
            // = 8, p = 3, q = 2 and k = 5 the record is (1*10 + 2)*8 + 5 = 101.
            record = ((static_cast<long>(s.norbs - 1) * s.nspin * (b - 1) + q - 1) * s.nb + p - 1) * s.nk + k;
        } else {
            // Here only bands first1..nb1 are stored, m of them, kpt is the slowest index and the
            // k stride is nk1. With norbs = 1, nspin = 2, first1 = 3, nb1 = 6, nk1 = 8, p = 4, q =
            // 2, kpt = 2 and k = 1 the record is (8 + 1 + 4)*8 + 1 = 105.
            const long m = s.nb1 - s.first1 + 1;
            record = ((static_cast<long>(s.norbs - 1) * (b - 1) + static_cast<long>(kpt - 1) * s.norbs) * s.nspin * m +
                      (p - s.first1) + static_cast<long>(q - 1) * m) *
                         s.nk1 +
                     k;
        }
        read_record(selector == 0 ? s.below_file : s.kept_file, record, c.per_record,
                    c.values.data() + static_cast<std::size_t>(c.per_record) * static_cast<std::size_t>(k - 1));
    }

    auto value = [&](long start, int k, long lm) {
        return c.values[static_cast<std::size_t>(c.per_record * (k - 1) + start + lm)];
    };
    auto table = [&](std::span<const cplx> t, int k, int k2, int l, int is) {
        const std::size_t i =
            static_cast<std::size_t>(k - 1) +
            nk1 * (static_cast<std::size_t>(k2 - 1) +
                   nk1 * (static_cast<std::size_t>(l) +
                          lw * (static_cast<std::size_t>(is - 1) +
                                static_cast<std::size_t>(nsort) * static_cast<std::size_t>(b - 1))));
        return t[i];
    };
    auto flag = [&](int l, int is, int k) {
        return s.basis[static_cast<std::size_t>(l) +
                       lw * (static_cast<std::size_t>(is - 1) + static_cast<std::size_t>(nsort) * (static_cast<std::size_t>(k - 1)))] != 0;
    };

    for (int k = 1; k <= s.nk; ++k)
        for (int k2 = 1; k2 <= s.nk; ++k2)
            for (int is = 1; is <= nsort; ++is) {
                int count = 0;
                for (const int a : s.sort_of_atom) count += a == is ? 1 : 0;
                // Entries of w above lmaxt keep what the caller had there. l is the fastest index
                // of w and of the tables, so lmaxt must not exceed lmax_w.
                for (int l = 0; l <= s.lmaxt[static_cast<std::size_t>(is - 1)]; ++l) {
                    const bool g = flag(l, is, k), g2 = flag(l, is, k2);
                    // X is stored only up to lmaxb; a higher l would read values belonging to the
                    // next atom or block.
                    if ((g || g2) && l > s.lmaxb[static_cast<std::size_t>(is - 1)])
                        engine::stop_in("LMTBND_LPROJ", {"Sort " + std::to_string(is) + " has a basis orbital of l=" +
                                                             std::to_string(l) + " above its lmaxb."});
                    const cplx t1 = table(s.t1, k, k2, l, is), t2 = table(s.t2, k, k2, l, is);
                    const cplx t3 = table(s.t3, k, k2, l, is), t4 = table(s.t4, k, k2, l, is);
                    cplx sum = 0.0;
                    for (int a = 0; a < natom; ++a) {
                        if (s.sort_of_atom[static_cast<std::size_t>(a)] != is) continue;
                        const long xs = c.xstart[static_cast<std::size_t>(a)];
                        const long ys = c.ystart[static_cast<std::size_t>(a)];
                        // The m values of l occupy l*l up to (l+1)^2 - 1, for example 4..8 for l =
                        // 2.
                        for (long lm = static_cast<long>(l) * l; lm < sq(l); ++lm) {
                            const cplx yk = value(ys, k, lm), yk2 = value(ys, k2, lm);
                            // The k side is conjugated and X enters with a minus sign, so the
                            // mixed terms are subtracted. An X factor counts only where its own k
                            // has a basis orbital; the Y term is added regardless.
                            if (g && g2) sum += std::conj(value(xs, k, lm)) * t4 * value(xs, k2, lm);
                            if (g2) sum -= std::conj(yk) * t3 * value(xs, k2, lm);
                            if (g) sum -= std::conj(value(xs, k, lm)) * t2 * yk2;
                            sum += std::conj(yk) * t1 * yk2;
                        }
                    }
                    // A sort without atoms has a zero sum, and the divisor 1 keeps its entry at
                    // zero instead of 0/0.
                    w[static_cast<std::size_t>(l) +
                      lw * (static_cast<std::size_t>(is - 1) +
                            static_cast<std::size_t>(nsort) *
                                (static_cast<std::size_t>(k - 1) + nk1 * static_cast<std::size_t>(k2 - 1)))] =
                        sum / static_cast<double>(count > 0 ? count : 1);
                }
            }
}

}  // namespace devuzu6
