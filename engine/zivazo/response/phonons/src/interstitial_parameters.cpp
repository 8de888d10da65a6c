/*
 * Computes matrix elements of a potential between orbital envelope tails on the plane waves above
 * the Taylor sphere, for resting and for moved orbitals, and stores them as numbered records.
 * SlotWork tabulates the envelope coefficients and does the convolutions; record_pair turns them
 * into two records, a matrix followed by columns, and leaves the convolutions with its caller.
 * RINTPAR creates a file and fills it through interstitial_parameter_records, whose mode 4 part
 * reuses those convolutions. PHN_TEIGRAD writes gradient records to a second file, which
 * make_taylor_gradient_file creates. The size functions and the record numbering in the loops must
 * change together.
 */
#include "phonons/interstitial_parameters.h"

#include "engine/run_stop.h"
#include "lrt_kernel/gradient_components.h"
#include "numkernels/plane_wave_convolution.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace phonons {
namespace {

// The argument must not be negative, since it would wrap to a huge index.
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// The envelope coefficients of every orbital at G and at q + G on the plane
// waves above the Taylor sphere (zero elsewhere), and the convolutions of
// one bra with the potential of a slot.
class SlotWork {
public:
    // The input is kept by reference and must outlive this object. The sizes rely on the members'
    // declaration order: nb_ and nh_ come before chi0_, and chi0_ before chiq_, whose length is
    // taken from it.
    SlotWork(const InterstitialParameterInput& in, const lrt_setup::TailFactors& f)
        : in_(in), nb_(static_cast<int>(in.tails->orbitals.size())), nh_(in.tails->envelopes->count_hankel),
          lo_(in.tails->nfour + 1), chi0_(uz(nb_) * uz(nh_ + 1)), chiq_(chi0_.size()), cut_(uz(nb_)) {
        for (const lrt_setup::BasisOrbital& o : in.tails->orbitals) {
            const std::size_t r = uz(o.row - 1);
            cut_[r] = f.cut(o);
            // With nfour = 4 and a cut of 7, plane waves 5..7 are filled. The cut must not exceed
            // nh_, the last plane wave the tables hold. A cut below lo_ leaves the row at zero.
            for (int n = lo_; n <= cut_[r]; ++n) {
                chi0_[at(o.row, n)] = f.coefficient(o, n, false);
                chiq_[at(o.row, n)] = f.coefficient(o, n, true);
            }
        }
    }
    // The row runs fastest and counts from 1, while the plane wave counts from 0.
    std::size_t at(int row, int n) const { return uz(row - 1) + uz(nb_) * uz(n); }
    cplx chi0(int row, int n) const { return chi0_[at(row, n)]; }
    cplx chiq(int row, int n) const { return chiq_[at(row, n)]; }
    int cut(int row) const { return cut_[uz(row - 1)]; }
    int nh() const { return nh_; }
    int lo() const { return lo_; }

    // yl(t') = sum_n F(G_n - G_t') bl(n) conj chi0(r, n), yr(t') = sum_n
    // F(G_t' - G_n) br(n) chiq(r, n), t' = 0..NFOUHAN.
    // With `ket` the orbital stands on the other side of each convolution:
    // yl from bl(n) conj chiq(r, n), yr from br(n) chi0(r, n).
    template <class BL, class BR>
    void convolve(std::span<const cplx> v, int row, BL bl, BR br, std::vector<cplx>& yl, std::vector<cplx>& yr,
                  bool ket = false) const {
        // Both results are cleared first, so an orbital without waves above the sphere returns
        // zeros rather than the values of the previous call.
        yl.assign(uz(nh_ + 1), cplx{});
        yr.assign(uz(nh_ + 1), cplx{});
        const int c = cut(row);
        if (c < lo_) return;
        std::vector<cplx> xl(uz(nh_ + 1)), xr(uz(nh_ + 1));
        for (int n = lo_; n <= c; ++n) {
            xl[uz(n)] = bl(n) * std::conj(ket ? chiq(row, n) : chi0(row, n));
            xr[uz(n)] = br(n) * (ket ? chi0(row, n) : chiq(row, n));
        }
        // The inputs are nonzero only in lo_..c, but the results cover 0..nh_: the low part
        // supplies the Taylor columns, the part from lo_ on the matrix sums.
        numkernels::FFT_PLWMAP(*in_.tails->box, v, xl, yl, "L", 0, nh_, lo_, c);
        numkernels::FFT_PLWMAP(*in_.tails->box, v, xr, yr, "R", 0, nh_, lo_, c);
    }

private:
    const InterstitialParameterInput& in_;
    int nb_, nh_, lo_;
    std::vector<cplx> chi0_, chiq_;
    std::vector<int> cut_;
};

// One record pair of potential v with bra factors bl, br (weight wsb):
// record 1 the matrix (r, r') = sum_n yl_r(n) chi0(r', n) and the columns
// yl_r(0..ntl); record 2 the matrix (r', r) = sum_n yr_r(n) conj chiq(r', n)
// and the columns yr_r.  With `ket` (the orbital on the ket side of the
// convolutions) the two records exchange their columns.  The convolutions
// of each row are kept in yls, yrs.
template <class BL, class BR>
void record_pair(const SlotWork& w, const std::vector<lrt_setup::BasisOrbital>& orbitals, int ntl,
                 std::span<const cplx> v, double wsb, BL bl, BR br, bool ket, std::vector<std::vector<cplx>>& yls,
                 std::vector<std::vector<cplx>>& yrs, std::vector<cplx>& rec1, std::vector<cplx>& rec2) {
    const int nb = static_cast<int>(orbitals.size()), lo = w.lo();
    const std::size_t nb2 = uz(nb) * uz(nb);
    rec1.assign(uz(nb) * uz(nb + ntl + 1), cplx{});
    rec2.assign(rec1.size(), cplx{});
    for (const lrt_setup::BasisOrbital& o : orbitals) {
        const int r = o.row;
        std::vector<cplx>& yl = yls[uz(r - 1)];
        std::vector<cplx>& yr = yrs[uz(r - 1)];
        w.convolve(v, r, bl, br, yl, yr, ket);
        for (int t = 0; t <= ntl; ++t) {
            // The columns follow the nb * nb matrix values. The weight wsb is applied on storing,
            // so yls and yrs stay unweighted and later users must apply it themselves.
            rec1[nb2 + uz(r - 1) + uz(nb) * uz(t)] = wsb * (ket ? yr : yl)[uz(t)];
            rec2[nb2 + uz(r - 1) + uz(nb) * uz(t)] = wsb * (ket ? yl : yr)[uz(t)];
        }
        for (const lrt_setup::BasisOrbital& o2 : orbitals) {
            const int r2 = o2.row;
            cplx m1 = 0.0, m2 = 0.0;
            // The convolutions reach up to nh, but the sum ends at the cut of the second orbital,
            // beyond which its coefficients are zero.
            for (int n = lo; n <= w.cut(r2); ++n) {
                m1 += yl[uz(n)] * w.chi0(r2, n);
                m2 += yr[uz(n)] * std::conj(w.chiq(r2, n));
            }
            rec1[uz(r - 1) + uz(nb) * uz(r2 - 1)] = wsb * m1;
            // Row and column are swapped against record 1: here the convolved orbital r sets the
            // column.
            rec2[uz(r2 - 1) + uz(nb) * uz(r - 1)] = wsb * m2;
        }
    }
}

// Has to run before the size functions, which follow the tails and envelopes pointers without
// testing them.
void check(const InterstitialParameterInput& in) {
    if (!in.tails || !in.tails->envelopes || !in.tails->box || !in.potential)
        throw std::invalid_argument("RINTPAR: envelopes, plane-wave box or potential missing");
    if (in.nspin < 1 || in.nspin > 2 || in.norbs < 1 || in.norbs > 2 || in.alat <= 0.0)
        throw std::invalid_argument("RINTPAR: spin counts or lattice constant out of range");
}

}  // namespace

// Returns the last column index, not a count. Columns run from 0, so the sizes add 1.
int interstitial_parameter_columns(const InterstitialParameterInput& in) {
    return std::min(in.tails->envelopes->count_hankel, in.tails->nfour);
}

std::int64_t interstitial_parameter_record_values(const InterstitialParameterInput& in) {
    const std::int64_t nb = static_cast<std::int64_t>(in.tails->orbitals.size());
    // The file has one record length for two layouts: matrix plus columns, and the three matrices
    // of a moved ket. With nb = 10 and a last column of 15 these need 260 and 300 values, so 300
    // is taken, whatever the mode.
    return std::max(nb * (nb + interstitial_parameter_columns(in) + 1), 3 * nb * nb);
}

std::int64_t interstitial_parameter_records(const InterstitialParameterInput& in) {
    const std::int64_t s = static_cast<std::int64_t>(in.norbs) * in.nspin;
    // Per slot there are 2 records at rest and 6 with a moved bra (three components, two records);
    // mode 4 adds 6 with the ket moved too.
    return (in.mode == 4 ? 14 : 8) * s;
}

// The spans given to put view local buffers that are overwritten for the next pair, so put must
// use or copy the values before it returns. They come in two lengths, nb * (nb + ntl + 1) and 3 *
// nb * nb.
void interstitial_parameter_records(const InterstitialParameterInput& in,
                                    const std::function<void(std::int64_t, std::span<const cplx>)>& put) {
    check(in);
    const lrt_setup::TailFactors factors(*in.tails, in.q);
    const SlotWork w(in, factors);
    const auto& orbitals = in.tails->orbitals;
    const int nb = static_cast<int>(orbitals.size()), ntl = interstitial_parameter_columns(in), lo = w.lo();
    const std::size_t nb2 = uz(nb) * uz(nb);
    const std::int64_t slots = static_cast<std::int64_t>(in.norbs) * in.nspin;
    const auto& g = in.tails->envelopes->gplw;
    const double step = 2.0 * std::numbers::pi / in.alat;
    const cplx i2pa(0.0, step);
    auto component = [&](int p, int n, bool with_q) {
        lrt_kernel::Vec3 v{};
        // G and q are added in the same units, and the factor 2 pi / alat comes in only through
        // i2pa.
        for (int k = 0; k < 3; ++k) v[uz(k)] = g[uz(3 * n + k)] + (with_q ? in.q[uz(k)] : 0.0);
        return lrt_kernel::detail::h_component(p, v);
    };
    auto one = [](int) { return cplx(1.0, 0.0); };

    std::vector<cplx> rec1, rec2;
    // The convolutions of every bra of the last pair, by row.
    std::vector<std::vector<cplx>> yls(uz(nb)), yrs(uz(nb));
    auto pair = [&](std::span<const cplx> v, double wsb, auto bl, auto br) {
        record_pair(w, orbitals, ntl, v, wsb, bl, br, false, yls, yrs, rec1, rec2);
    };

    for (int isb = 1; isb <= in.norbs; ++isb)
        for (int is = 1; is <= in.nspin; ++is) {
            const std::int64_t t = static_cast<std::int64_t>(isb - 1) * in.nspin + is;
            const int js = isb == 1 ? is : in.nspin + 1 - is;
            // The potential side of the spin-flip pair.
            double wsb = 1.0;
            // With two spins the second spin block is scaled by -sqrt 2 for is = 1 and by +sqrt 2
            // for is = 2; other cases keep weight 1.
            if (isb == 2 && in.nspin == 2) wsb = is == 1 ? -std::numbers::sqrt2 : std::numbers::sqrt2;
            const std::span<const cplx> v = in.potential(js, isb);
            pair(v, wsb, one, one);
            put(2 * t - 1, rec1);
            put(2 * t, rec2);
            for (int p = -1; p <= 1; ++p) {
                // The bra moved with its atom: conj chi0 gains +i G, chiq -i (q + G).
                auto bl = [&](int n) { return i2pa * component(p, n, false); };
                auto br = [&](int n) { return -i2pa * component(p, n, true); };
                pair(v, wsb, bl, br);
                // With 4 slots, t = 3 and p = 0 give base = 16, so the moved-bra pair goes to
                // records 23 and 24, behind the 8 records at rest. The mode 4 pair goes to 47 and
                // 48, and the last record is 56 = 14 * 4.
                const std::int64_t base = 6 * (t - 1) + 2 * (p + 2);
                put(2 * slots + base - 1, rec1);
                put(2 * slots + base, rec2);
                if (in.mode != 4) continue;
                // The ket moved too, one matrix per component k of its motion,
                // on the moved bra's convolutions just made.
                std::vector<cplx> d1(3 * nb2), d2(3 * nb2);
                // This must follow the pair call of the same p, as the next one overwrites yls and
                // yrs. They already contain the bra's gradient, so just the ket's factor is added.
                for (const lrt_setup::BasisOrbital& o : orbitals) {
                    const int r = o.row;
                    const std::vector<cplx>& yl = yls[uz(r - 1)];
                    const std::vector<cplx>& yr = yrs[uz(r - 1)];
                    for (const lrt_setup::BasisOrbital& o2 : orbitals) {
                        const int r2 = o2.row;
                        for (int k = -1; k <= 1; ++k) {
                            cplx s1 = 0.0, s2 = 0.0;
                            for (int n = lo; n <= w.cut(r2); ++n) {
                                s1 += yl[uz(n)] * (-i2pa * component(k, n, false)) * w.chi0(r2, n);
                                // The conjugated ket gains +i [q + G]_k, the component
                                // itself (not its conjugate), as conj chi0 does above.
                                s2 += yr[uz(n)] * (i2pa * component(k, n, true)) * std::conj(w.chiq(r2, n));
                            }
                            // The three matrices lie one after another for k = -1, 0, 1, without
                            // columns behind them; wsb is applied here because the convolutions do
                            // not contain it.
                            d1[uz(r - 1) + uz(nb) * uz(r2 - 1) + nb2 * uz(k + 1)] = wsb * s1;
                            d2[uz(r2 - 1) + uz(nb) * uz(r - 1) + nb2 * uz(k + 1)] = wsb * s2;
                        }
                    }
                }
                put(8 * slots + base - 1, d1);
                put(8 * slots + base, d2);
            }
        }
}

std::int64_t taylor_gradient_records(const InterstitialParameterInput& in) {
    // Two blocks times three gradient components times two records make 12 per slot.
    return 12 * static_cast<std::int64_t>(in.norbs) * in.nspin;
}

std::int64_t taylor_gradient_record_values(const InterstitialParameterInput& in) {
    const std::int64_t nb = static_cast<std::int64_t>(in.tails->orbitals.size());
    // No moved-ket matrices are stored here, so matrix plus columns is enough, unlike in the
    // RINTPAR file.
    return nb * (nb + interstitial_parameter_columns(in) + 1);
}

std::unique_ptr<responsesums::ScratchRecords> make_taylor_gradient_file(const InterstitialParameterInput& in,
                                                                        const std::filesystem::path& path,
                                                                        engine::MemoryBook* book) {
    check(in);
    return std::make_unique<responsesums::ScratchRecords>(path, taylor_gradient_record_values(in),
                                                          taylor_gradient_records(in), book, "PHN_TEIGRAD");
}

void PHN_TEIGRAD(const TaylorGradientInput& in, int mp, responsesums::ScratchRecords& file) {
    const InterstitialParameterInput& b = in.base;
    // Outside the Taylor treatment or mode 4 the call returns before checking its input and leaves
    // the file untouched.
    if (!b.taylor || b.mode != 4) return;
    check(b);
    if (!in.first_order) throw std::invalid_argument("PHN_TEIGRAD: first-order potential missing");
    // A file larger than needed is accepted; one with too short or too few records stops the run
    // before anything is written.
    if (file.record_values() < taylor_gradient_record_values(b) || file.records() < taylor_gradient_records(b))
        engine::stop_in("PHN_TEIGRAD", {"The gradient file " + file.path().string() + " does not fit the panel."});
    const lrt_setup::TailFactors factors(*b.tails, b.q);
    const SlotWork w(b, factors);
    const auto& orbitals = b.tails->orbitals;
    const int nb = static_cast<int>(orbitals.size()), ntl = interstitial_parameter_columns(b);
    const auto& g = b.tails->envelopes->gplw;
    const double step = 2.0 * std::numbers::pi / b.alat;
    const cplx i2pa(0.0, step);
    auto component = [&](int p, int n, bool with_q) {
        lrt_kernel::Vec3 v{};
        for (int k = 0; k < 3; ++k) v[uz(k)] = g[uz(3 * n + k)] + (with_q ? b.q[uz(k)] : 0.0);
        return lrt_kernel::detail::h_component(p, v);
    };
    std::vector<cplx> rec1, rec2;
    std::vector<std::vector<cplx>> yls(uz(nb)), yrs(uz(nb));
    const std::int64_t slots = static_cast<std::int64_t>(b.norbs) * b.nspin;
    for (int block = 1; block <= 2; ++block)
        for (int j = 1; j <= b.norbs; ++j)
            for (int s = 1; s <= b.nspin; ++s) {
                // Block 1 takes the first-order potential with a single gradient, block 2 the
                // potential itself with a double one.
                const std::span<const cplx> v = block == 1 ? in.first_order(s, j) : b.potential(s, j);
                for (int wc = -1; wc <= 1; ++wc) {
                    if (block == 1) {
                        // One gradient of the orbital: -i [G]_w on chi0, +i [q + G]_w on conj chiq.
                        auto bl = [&](int n) { return i2pa * component(wc, n, true); };
                        auto br = [&](int n) { return -i2pa * component(wc, n, false); };
                        record_pair(w, orbitals, ntl, v, 1.0, bl, br, true, yls, yrs, rec1, rec2);
                    } else {
                        // Two gradients (w and the perturbation's m_p) of conj chi0 and of chiq.
                        auto bl = [&](int n) { return -step * step * component(wc, n, false) * component(mp, n, false); };
                        auto br = [&](int n) { return -step * step * component(wc, n, true) * component(mp, n, true); };
                        record_pair(w, orbitals, ntl, v, 1.0, bl, br, false, yls, yrs, rec1, rec2);
                    }
                    // With 4 slots and nspin = 2, block 2, j = 1, s = 2 and wc = 0 give a = 6 * 5
                    // + 3 = 33, so the pair fills records 33 and 34. The last pair ends at 48 = 12
                    // * 4.
                    const std::int64_t a = 6 * ((block - 1) * slots + (j - 1) * b.nspin + (s - 1)) + 2 * (wc + 1) + 1;
                    file.write(a, rec1);
                    file.write(a + 1, rec2);
                }
            }
}

std::unique_ptr<responsesums::ScratchRecords> RINTPAR(const InterstitialParameterInput& in,
                                                      const std::filesystem::path& path, engine::MemoryBook* book,
                                                      const std::function<void(const std::string&)>& warn) {
    check(in);
    const std::int64_t nb = static_cast<std::int64_t>(in.tails->orbitals.size());
    // Warns when the three matrices set the record length, that is when ntl + 1 < 2 * nb, since
    // the matrix-plus-column records then leave part of their space unused.
    if (nb * (nb + interstitial_parameter_columns(in) + 1) < 3 * nb * nb && warn)
        warn("<RINTPAR>:: STORAGE IN CHANNEL IUPIN IS NOT OPTIMAL");
    auto file = std::make_unique<responsesums::ScratchRecords>(path, interstitial_parameter_record_values(in),
                                                               interstitial_parameter_records(in), book, "RINTPAR");
    // Without the Taylor treatment the caller still receives a file of full size, but nothing has
    // been written to it.
    if (!in.taylor) return file;
    interstitial_parameter_records(in, [&](std::int64_t r, std::span<const cplx> values) { file->write(r, values); });
    return file;
}

}  // namespace phonons
