#include "scfsetup/plane_waves.h"

#include "engine/allocation.h"
#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lattice/sites.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

namespace scfsetup {

// The vector operators live beside lattice::Vec3, a std::array, where
// argument lookup cannot find them.
using lattice::operator+;
using lattice::operator-;
using lattice::operator*;
namespace {

constexpr double TWO_PI = 6.283185307179586;

lattice::Vec3 combine(const lattice::Mat3& b, int g1, int g2, int g3) {
    return static_cast<double>(g1) * b[0] + static_cast<double>(g2) * b[1] + static_cast<double>(g3) * b[2];
}

std::string three_ints(const std::array<int, 3>& v) {
    std::string s;
    for (int x : v) s += kernels::format_I(x, 3) + " ";
    return s;
}

}  // namespace

PlaneWaves MAKEPLW(const PlaneWaveInput& in, engine::MemoryBook* book) {
    PlaneWaves pw;
    if (in.method != 2) return pw;
    engine::write_line(" Start building plane waves:");
    engine::write_line("");
    for (int d = 0; d < 3; ++d) {
        const int n = in.nfftg[static_cast<std::size_t>(d)];
        if (n < 4)
            engine::stop_in("MAKEPLW", {"FFT division " + std::to_string(d + 1) + " is " + std::to_string(n) +
                                        "; the plane-wave set needs at least 4."});
        pw.h[static_cast<std::size_t>(d)] = n / 2;
    }
    // The set is chosen in the strained lattice: b'_d(i) = sum_j STRAIN(j, i) b_d(j).
    lattice::Mat3 bsel = in.gbas;
    if (in.istrn == 1)
        for (std::size_t d = 0; d < 3; ++d)
            for (std::size_t i = 0; i < 3; ++i) {
                double s = 0.0;
                for (std::size_t j = 0; j < 3; ++j) s += in.strain[j][i] * in.gbas[d][j];
                bsel[d][i] = s;
            }

    const auto& h = pw.h;
    double gmin_len = std::numeric_limits<double>::max();
    for (int g3 = -(h[2] - 1); g3 <= h[2] - 1; ++g3)
        for (int g2 = -(h[1] - 1); g2 <= h[1] - 1; ++g2)
            for (int g1 = -(h[0] - 1); g1 <= h[0] - 1; ++g1)
                if (std::abs(g1) == h[0] - 1 || std::abs(g2) == h[1] - 1 || std::abs(g3) == h[2] - 1)
                    gmin_len = std::min(gmin_len, lattice::norm(combine(bsel, g1, g2, g3)));
    const double gcut = gmin_len + 1e-10;

    pw.gmin = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    pw.gmax = {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    try {
        for (int g3 = -h[2]; g3 <= h[2]; ++g3)
            for (int g2 = -h[1]; g2 <= h[1]; ++g2)
                for (int g1 = -h[0]; g1 <= h[0]; ++g1) {
                    const auto v = combine(bsel, g1, g2, g3);
                    if (lattice::norm(v) > gcut) continue;
                    pw.GPLW.push_back(v);
                    pw.KVEC.push_back({g1, g2, g3});
                    const std::array<int, 3> g{g1, g2, g3};
                    for (std::size_t d = 0; d < 3; ++d) {
                        pw.gmin[d] = std::min(pw.gmin[d], g[d]);
                        pw.gmax[d] = std::max(pw.gmax[d], g[d]);
                    }
                }
    } catch (const std::bad_alloc&) {
        engine::stop_on_allocation("MAKEPLW", "GPLW", engine::MemoryBook::megabytes(8.0 * (3.0 * static_cast<double>(pw.GPLW.size()) + 3.0)),
                                   engine::AllocationReport::problem_with_array);
    }
    pw.NPLW = static_cast<int>(pw.GPLW.size()) - 1;
    const int nbox = (2 * h[0] + 1) * (2 * h[1] + 1) * (2 * h[2] + 1);
    if (book)
        book->add(engine::MemoryBook::megabytes(8.0 * (3 * pw.NPLW + 3) + 4.0 * (3 * pw.NPLW + 3) + 4.0 * nbox),
                  "MAKEPLW");
    pw.INDG = engine::allocate_or_stop<int>(static_cast<std::size_t>(nbox), "MAKEPLW", "INDG",
                                            engine::AllocationReport::problem_with_array);
    std::fill(pw.INDG.begin(), pw.INDG.end(), -1);

    // The exchange sort (SITEGEN's) fixes the order among equally long
    // vectors, which stored densities rely on: keep it, do not replace it by
    // a stable sort.  The sort runs on the lengths and the positions they
    // came from; the vectors follow in one move at the end.
    const auto np = static_cast<std::size_t>(pw.NPLW + 1);
    std::vector<double> len(np);
    for (std::size_t i = 0; i < np; ++i) len[i] = lattice::norm(pw.GPLW[i]);
    const std::vector<std::size_t> from = lattice::exchange_order(len);
    {
        std::vector<lattice::Vec3> g(np);
        std::vector<std::array<int, 3>> k(np);
        for (std::size_t i = 0; i < np; ++i) {
            g[i] = pw.GPLW[from[i]];
            k[i] = pw.KVEC[from[i]];
        }
        pw.GPLW = std::move(g);
        pw.KVEC = std::move(k);
    }
    for (std::size_t i = 0; i < np; ++i) pw.INDG[pw.box_index(pw.KVEC[i])] = static_cast<int>(i);

    const double glast = len[from[np - 1]];
    pw.ECUTPLW = glast * glast * (TWO_PI / in.par) * (TWO_PI / in.par);
    std::array<int, 3> advice{};
    for (std::size_t d = 0; d < 3; ++d) {
        const int span = pw.gmax[d] - pw.gmin[d];
        advice[d] = in.nfftg[d] - span - 4 >= 2 ? span + 4 : in.nfftg[d];
    }
    engine::write_line(" Number of plane waves to be used " + kernels::format_I(pw.NPLW, 7));
    engine::write_line(" Plane-wave energy cutoff will be " + kernels::format_G(pw.ECUTPLW, 14, 7) + " Ry");
    engine::write_line(" Reciprocal lattice sphere radius " + kernels::format_G(glast, 14, 7) + " 2pi/a");
    engine::write_line(" Fast fourier transform divisions " + three_ints(in.nfftg));
    engine::write_line(" Orthorombicity optimizator gives " + three_ints(advice));
    engine::write_line("");

    // The vectors are stored in the unstrained lattice.
    if (in.istrn == 1)
        for (auto& g : pw.GPLW) {
            lattice::Vec3 out{};
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) out[i] += in.strain_inv[j][i] * g[j];
            g = out;
        }
    return pw;
}

namespace {

// Whether INDG indexes exactly the np triples of KVEC, each once.
bool indexed_consistently(const PlaneWaves& pw, std::size_t np) {
    const std::size_t box = static_cast<std::size_t>(2 * pw.h[0] + 1) * static_cast<std::size_t>(2 * pw.h[1] + 1) *
                            static_cast<std::size_t>(2 * pw.h[2] + 1);
    if (pw.INDG.size() != box || pw.KVEC.size() != np) return false;
    for (std::size_t i = 0; i < pw.KVEC.size(); ++i)
        if (pw.indg(pw.KVEC[i]) != static_cast<int>(i)) return false;
    return static_cast<std::size_t>(std::count_if(pw.INDG.begin(), pw.INDG.end(), [](int k) { return k != -1; })) ==
           pw.KVEC.size();
}

// The columns jg of row ig of the difference loop that may give a difference
// not met before.  For a shift u with K(ig) - u = K(i') in the set, i' < ig,
// a column whose K(jg) - u = K(j') is in the set too gives the difference
// K(j') - K(i') of row i': met already.  So a row need only visit the columns
// that every such shift moves out of the set, found exactly on the Miller
// triples; a row without such a shift visits them all.  The columns are
// grouped by the shifts that move them out, and the columns of the rows
// that have the same shifts are found once.
class RowColumns {
public:
    static constexpr std::size_t kColumnsPerChunk = 4096;

    // np: the vectors of the loop, every one of KVEC.
    RowColumns(const PlaneWaves& pw, std::size_t np) : pw_(pw) {
        all_.resize(np);
        for (std::size_t j = 0; j < np; ++j) all_[j] = static_cast<int>(j);
        if (!indexed_consistently(pw, np)) return;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c)
                    if (a != 0 || b != 0 || c != 0) shifts_.push_back({a, b, c});
        // Per column: the shifts that move it out of the set; each column's
        // own, so found in fixed chunks on the threads.
        std::vector<std::uint32_t> out_with(np, 0);
        engine::parallel_index_chunks(np, kColumnsPerChunk, 26.0 * static_cast<double>(np), [&](std::size_t first, std::size_t end) {
            for (std::size_t j = first; j < end; ++j)
                for (std::size_t k = 0; k < shifts_.size(); ++k)
                    if (pw.indg(minus(pw.KVEC[j], shifts_[k])) == -1) out_with[j] |= std::uint32_t{1} << k;
        });
        for (std::size_t j = 0; j < np; ++j) {
            if (out_with[j] == 0) continue;
            auto at = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.out_with == out_with[j]; });
            if (at == groups_.end()) at = groups_.insert(groups_.end(), Group{out_with[j], {}});
            at->columns.push_back(static_cast<int>(j));
        }
    }

    // The shifts that take row ig onto an earlier row: a row's own, so
    // found for every row at once, in fixed chunks on the threads.
    std::vector<std::uint32_t> needed_by_rows() const {
        const std::size_t np = all_.size();
        std::vector<std::uint32_t> needed(np, 0);
        engine::parallel_index_chunks(np, kColumnsPerChunk, 26.0 * static_cast<double>(np), [&](std::size_t first, std::size_t end) {
            for (std::size_t ig = first; ig < end; ++ig)
                for (std::size_t k = 0; k < shifts_.size(); ++k) {
                    const int earlier = pw_.indg(minus(pw_.KVEC[ig], shifts_[k]));
                    if (earlier >= 0 && static_cast<std::size_t>(earlier) < ig) needed[ig] |= std::uint32_t{1} << k;
                }
        });
        return needed;
    }

    // The columns of a row that the shifts `needed` (needed_by_rows) take
    // onto earlier rows.
    const std::vector<int>& of(std::uint32_t needed) {
        if (needed == 0) return all_;
        const auto known = by_needed_.find(needed);
        if (known != by_needed_.end()) return known->second;
        std::vector<int>& columns = by_needed_[needed];
        for (const Group& g : groups_)
            if ((g.out_with & needed) == needed) columns.insert(columns.end(), g.columns.begin(), g.columns.end());
        std::sort(columns.begin(), columns.end());
        return columns;
    }

private:
    struct Group {
        std::uint32_t out_with;    // the shifts that move these columns out of the set
        std::vector<int> columns;  // ascending
    };
    static std::array<int, 3> minus(const std::array<int, 3>& k, const std::array<int, 3>& u) {
        return {k[0] - u[0], k[1] - u[1], k[2] - u[2]};
    }

    const PlaneWaves& pw_;
    std::vector<int> all_;
    std::vector<std::array<int, 3>> shifts_;
    std::vector<Group> groups_;
    std::unordered_map<std::uint32_t, std::vector<int>> by_needed_;  // the columns of the rows with these shifts
};

}  // namespace

DifferencePlaces difference_places(const PlaneWaves& pw, std::size_t count, std::string_view routine) {
    const auto& h = pw.h;
    const std::array<std::ptrdiff_t, 3> span{4 * h[0] + 1, 4 * h[1] + 1, 4 * h[2] + 1};
    if (pw.KVEC.size() < count)
        engine::stop_in(routine, {"The plane-wave list holds " + std::to_string(pw.KVEC.size()) + " Miller triples, not " +
                                  std::to_string(count) + "."});
    DifferencePlaces d;
    d.origin = static_cast<std::ptrdiff_t>(pw.diff_index({0, 0, 0}));
    d.place.resize(count);
    for (std::size_t g = 0; g < count; ++g) {
        const auto& k = pw.KVEC[g];
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(k[c]) > h[c])
                engine::stop_in(routine, {"Miller triple " + std::to_string(g + 1) + " (" + std::to_string(k[0]) + " " +
                                          std::to_string(k[1]) + " " + std::to_string(k[2]) +
                                          ") lies outside the box of the plane waves."});
        d.place[g] = k[0] + span[0] * (k[1] + span[1] * static_cast<std::ptrdiff_t>(k[2]));
    }
    return d;
}

void PLW2MSH(PlaneWaves& pw, engine::MemoryBook* book) {
    if (pw.NPLW == -1) return;
    const auto& h = pw.h;
    const auto n2 = static_cast<std::size_t>((4 * h[0] + 1) * (4 * h[1] + 1) * (4 * h[2] + 1));
    pw.INDG2 = engine::allocate_or_stop<int>(n2, "PLW2MSH", "INDG2", engine::AllocationReport::problem_with_array);
    std::fill(pw.INDG2.begin(), pw.INDG2.end(), -1);
    pw.G2PLW.clear();
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    if (pw.NPLW < 0 || pw.KVEC.size() != np || pw.GPLW.size() != np)
        engine::stop_in("PLW2MSH", {"The plane-wave list holds " + std::to_string(pw.GPLW.size()) + " vectors and " +
                                    std::to_string(pw.KVEC.size()) + " Miller triples, NPLW+1 = " +
                                    std::to_string(pw.NPLW + 1) + "."});
    const DifferencePlaces places = difference_places(pw, np, "PLW2MSH");
    RowColumns columns(pw, np);
    const std::vector<std::uint32_t> needed = columns.needed_by_rows();
    for (std::size_t ig = 0; ig < np; ++ig) {
        for (const int j : columns.of(needed[ig])) {
            const auto jg = static_cast<std::size_t>(j);
            const std::size_t k = places.of(ig, jg);
            if (pw.INDG2[k] != -1) continue;
            pw.INDG2[k] = static_cast<int>(pw.G2PLW.size());
            try {
                pw.G2PLW.push_back(pw.GPLW[jg] - pw.GPLW[ig]);
            } catch (const std::bad_alloc&) {
                engine::stop_on_allocation("PLW2MSH", "G2PLW",
                                           engine::MemoryBook::megabytes(8.0 * (3.0 * static_cast<double>(pw.G2PLW.size()) + 3.0)),
                                           engine::AllocationReport::problem_with_array);
            }
        }
    }
    pw.NG2PLW = static_cast<int>(pw.G2PLW.size()) - 1;
    static std::atomic<std::uint64_t> made{0};
    pw.stamp.value = ++made;
    if (book) book->add(engine::MemoryBook::megabytes(8.0 * (3 * pw.NG2PLW + 3) + 4.0 * static_cast<double>(n2)), "PLW2MSH");
}

void FRC_PLWPROD(const PlaneWaves& pw, std::span<const std::complex<double>> a, std::span<const std::complex<double>> b,
                 std::vector<std::complex<double>>& y) {
    using cplx = std::complex<double>;
    auto at = [](int i) { return static_cast<std::size_t>(i); };
    y.assign(at(pw.NG2PLW + 1), cplx{});
    if (pw.NPLW < 0) return;
    const std::size_t np = at(pw.NPLW + 1);
    const DifferencePlaces places = difference_places(pw, np, "FRC_PLWPROD");
    const std::vector<std::ptrdiff_t>& place = places.place;
    // The sum is gathered on the difference box itself, where each
    // difference has a place of its own (INDG2 gives each a distinct wave),
    // and moved to the set at the end.  For one first factor every second
    // wave adds to a different difference, so the second factor may run in
    // the order of its places: the waves of one line of the box follow one
    // another there and add to consecutive places.  Each difference still
    // receives its products in the order of the first factor's waves, so the
    // rounding is that of the plain pair loop.
    std::vector<std::size_t> order(np);
    for (std::size_t k = 0; k < np; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&place](std::size_t i, std::size_t j) { return place[i] < place[j]; });
    // The second factor in that order and the sums on the box, real and
    // imaginary parts apart, so that the inner loop runs over plain arrays.
    std::vector<double> b_re(np), b_im(np);
    for (std::size_t k = 0; k < np; ++k) {
        b_re[k] = b[order[k]].real();
        b_im[k] = b[order[k]].imag();
    }
    struct Line {
        std::size_t first, length;  // in the order of places
        std::ptrdiff_t place;       // of the first wave
    };
    std::vector<Line> lines;
    for (std::size_t k = 0; k < np; ++k) {
        const std::ptrdiff_t p = place[order[k]];
        if (!lines.empty() && lines.back().place + static_cast<std::ptrdiff_t>(lines.back().length) == p)
            ++lines.back().length;
        else
            lines.push_back({k, 1, p});
    }
    std::vector<double> sum_re(pw.INDG2.size()), sum_im(pw.INDG2.size());
    for (std::size_t k1 = 0; k1 < np; ++k1) {
        const cplx ca = std::conj(a[k1]);
        if (ca == cplx{}) continue;
        const double cr = ca.real(), ci = ca.imag();
        const std::ptrdiff_t row = places.origin - place[k1];
        // Each product with the operations of std::complex's operator* (the
        // same bits for finite factors), b ca = (br cr - bi ci, br ci + bi cr).
        for (const Line& l : lines) {
            double* out_re = sum_re.data() + (row + l.place);
            double* out_im = sum_im.data() + (row + l.place);
            const double* br = b_re.data() + l.first;
            const double* bi = b_im.data() + l.first;
            // Two waves a step, which the compiler packs into vector
            // operations (the same operations on each, so the same bits).
            std::size_t i = 0;
            for (; i + 1 < l.length; i += 2) {
                const double r0 = br[i] * cr - bi[i] * ci, r1 = br[i + 1] * cr - bi[i + 1] * ci;
                const double m0 = br[i] * ci + bi[i] * cr, m1 = br[i + 1] * ci + bi[i + 1] * cr;
                out_re[i] += r0;
                out_re[i + 1] += r1;
                out_im[i] += m0;
                out_im[i + 1] += m1;
            }
            if (i < l.length) {
                out_re[i] += br[i] * cr - bi[i] * ci;
                out_im[i] += br[i] * ci + bi[i] * cr;
            }
        }
    }
    for (std::size_t k = 0; k < pw.INDG2.size(); ++k)
        if (pw.INDG2[k] >= 0) y[at(pw.INDG2[k])] = cplx(sum_re[k], sum_im[k]);
}

}  // namespace scfsetup
