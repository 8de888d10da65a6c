/*
 * Adds the Taylor-sphere share of one displacement (mp, ap) to the dynamical sums, as products of
 * stored records summed over basis rows and plane waves. For each (j, s) PHN_TEIDYN runs a series
 * of stages: load fills the left slots l0, lq and the right slots r0, rq, vs and ms contract them,
 * and D or T books the result. The stages share these four slots, so each load must stay ahead of
 * the products that read it. Records arrive through RecordReader callables, which record_reader
 * and band_sum_reader build from scratch files.
 */
#include "phonons/taylor_dynamical.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// A work slot: an NB x NB matrix and NB values per plane wave 0..ngm.
struct Slot {
    // m is column-major, row + nb * column; v holds nb rows per plane wave, row + nb * n. A load
    // without a matrix leaves m as an earlier stage filled it.
    std::vector<cplx> m, v;
};

}  // namespace

RecordReader record_reader(responsesums::ScratchRecords& file) {
    // The reader keeps a reference, so the file must outlive it. The length of the span sets how
    // much of the record is asked for.
    return [&file](std::int64_t r, std::span<cplx> v) { file.read(r, v); };
}

RecordReader band_sum_reader(responsesums::ScratchRecords& sums, const responsesums::FourierSumShape& f, int nb,
                             int ngm) {
    // The row count must match exactly because it is the stride inside a record. The plane waves
    // may run further than needed, since load asks for a leading stretch: nb = 10 and ngm = 15
    // take 100 + 160 values, whether the file ends at wave 15 or 20.
    if (f.nb != nb || f.last < std::max(ngm, -1))
        engine::stop_in("PHN_TEIDYN",
                        {"The Taylor band-sum file " + sums.path().string() + " holds " + std::to_string(f.nb) +
                         " basis rows and plane waves 0.." + std::to_string(f.last) + "; the step needs " +
                         std::to_string(nb) + " rows and plane waves 0.." + std::to_string(ngm) + "."});
    return record_reader(sums);
}

void PHN_TEIDYN(int mp, int ap, const TaylorDynamicalInput& in, responsesums::DynamicalSums& dband) {
    // In other modes dband stays untouched. Otherwise every term is added to what dband already
    // holds; nothing here clears it.
    if (in.mode != 4 || !in.taylor) return;
    if (!in.selection || !in.orbitals || !in.band_sums || !in.iupin || !in.gradients || !in.second || !in.bloch)
        engine::stop_in("PHN_TEIDYN", {"The Taylor-sphere terms lack their files."});
    const auto& orbitals = *in.orbitals;
    const int nb = static_cast<int>(orbitals.size()), natom = in.selection->natom, ngm = in.ngm;
    const int no = in.norbs, ns = in.nspin;
    // ngm = -1 gives nv = 0: vs then returns zero and only the matrix products remain.
    const std::size_t nm = uz(nb) * uz(nb), nv = uz(nb) * uz(std::max(ngm + 1, 0));
    auto sel = [&](int m, int a) { return in.selection->selected(m, a); };
    auto sign = [](int k) { return (k % 2 == 0) ? 1.0 : -1.0; };
    const double sp = sign(mp);

    // Rows of each atom; atom 0 stands for every atom.
    std::vector<std::vector<int>> rows(uz(natom + 1));
    for (const lrt_setup::BasisOrbital& o : orbitals) {
        // Atoms count from 1, which leaves list 0 free for the whole basis.
        rows[uz(o.atom)].push_back(o.row);
        rows[0].push_back(o.row);
    }
    const int all = 0;
    auto set = [&](int a) -> const std::vector<int>& { return rows[uz(a)]; };

    Slot l0, lq, r0, rq;
    for (Slot* s : {&l0, &lq, &r0, &rq}) {
        s->m.assign(nm, cplx());
        s->v.assign(nv, cplx());
    }
    std::vector<cplx> buf;
    // A record of matrix and vectors, or of vectors only, into a slot.
    auto load = [&](const RecordReader& file, std::int64_t r, Slot& s, bool matrix) {
        // The matrix leads the stretch and the vectors close it, so counting nv back from the end
        // finds them in both forms. The flag must be false for blocks 1 to 3 of the second Taylor
        // file, which have no matrix in front.
        buf.assign(matrix ? nm + nv : nv, cplx());
        file(r, buf);
        if (matrix) std::copy(buf.begin(), buf.begin() + static_cast<long>(nm), s.m.begin());
        std::copy(buf.end() - static_cast<long>(nv), buf.end(), s.v.begin());
    };
    // Codes "0N", "0C", "QN", "QC": the first or second slot of a side, as
    // stored or conjugated.
    auto vs = [&](std::string_view c1, std::string_view c2, int a) {
        // Nothing is conjugated unless a code ends in C, so vs("0N", "0C", a) is the conjugate of
        // vs("0C", "0N", a). The paired elements below rely on that.
        const std::vector<cplx>& x = c1[0] == '0' ? l0.v : lq.v;
        const std::vector<cplx>& y = c2[0] == '0' ? r0.v : rq.v;
        const bool cx = c1[1] == 'C', cy = c2[1] == 'C';
        cplx s;
        for (int o : set(a))
            for (int n = 0; n <= ngm; ++n) {
                const std::size_t i = uz(o - 1) + uz(nb) * uz(n);
                s += (cx ? std::conj(x[i]) : x[i]) * (cy ? std::conj(y[i]) : y[i]);
            }
        return s;
    };
    auto ms = [&](std::string_view c1, std::string_view c2, int a, int b) {
        const std::vector<cplx>& x = c1[0] == '0' ? l0.m : lq.m;
        const std::vector<cplx>& y = c2[0] == '0' ? r0.m : rq.m;
        auto el = [&](const std::vector<cplx>& m, bool c, int o, int op) {
            // For a matrix C means the adjoint, not the plain conjugate. With nb = 10, o = 2 and
            // op = 3, N reads entry 21 and C conjugates entry 12.
            return c ? std::conj(m[uz(op - 1) + uz(nb) * uz(o - 1)]) : m[uz(o - 1) + uz(nb) * uz(op - 1)];
        };
        cplx s;
        // An element-by-element sum, not a matrix product: both factors are read at the same (o,
        // op), o on atom a and op on atom b.
        for (int o : set(a))
            for (int op : set(b)) s += el(x, c1[1] == 'C', o, op) * el(y, c2[1] == 'C', o, op);
        return s;
    };
    auto D = [&](int m1, int a1, int m2, int a2) -> cplx& { return dband.at(m1, a1, m2, a2, 3); };
    // The products of a first-order potential (the gradient file's first
    // block of (mp, ap), the partners' Bloch sums) are formed as
    // X(m1, a1, m2, a2) with the potential of (m1, a1) and the derivative
    // of (m2, a2): they belong to the element whose first displacement is
    // the derivative's, (-m2, a2, -m1, a1), as (-1)^(m1 + m2) conj X.
    auto T = [&](int m1, int a1, int m2, int a2, cplx x) { D(-m2, a2, -m1, a1) += sign(m1 + m2) * std::conj(x); };

    for (int j = 1; j <= no; ++j)
        for (int s = 1; s <= ns; ++s) {
            const std::int64_t P = static_cast<std::int64_t>(j - 1) * ns + s;
            // Records come in pairs per w, the 0 slot's and then the q slot's, hence 2w here and +
            // 1 at the loads. For j = s = 1, base6 is 3 and the pairs start at 1, 3 and 5.
            const std::int64_t base6 = static_cast<std::int64_t>(j - 1) * 6 * ns + 6 * s - 3;  // + 2w
            auto i3 = [&](int w) { return 2LL * no * ns + base6 + 2 * w; };
            auto g1 = [&](int w) { return base6 + 2 * w; };
            auto g3 = [&](int w) { return 6LL * no * ns + base6 + 2 * w; };
            auto s2a = [&](int w) { return 2LL * no * ns + base6 + 2 * w; };
            // Block 3 has a single record per w, so it steps by 1. The s offsets repeat
            // record_numbers in taylor_band_sums.cpp and must change with it: for no = ns = 1
            // blocks 2 to 5 start at 3, 9, 12 and 14.
            auto s3 = [&](int w) { return 8LL * no * ns + 3LL * (j - 1) * ns + 3 * s + w - 1; };
            const std::int64_t s4a = 11LL * no * ns + 2LL * (j - 1) * ns + 2 * s - 1;
            auto s5a = [&](int w) { return 13LL * no * ns + base6 + 2 * w; };
            const std::int64_t i5 = 8LL * no * ns + base6 + 2 * mp;

            // The band sums of the k-mesh against the gradient file.
            load(in.band_sums, 2 * P - 1, l0, true);
            load(in.band_sums, 2 * P, lq, true);
            for (int w = -1; w <= 1; ++w) {
                load(in.gradients, g3(w), r0, true);
                load(in.gradients, g3(w) + 1, rq, true);
                if (!sel(w, ap)) continue;
                D(mp, ap, w, ap) += vs("0C", "0N", ap) + ms("0N", "0N", ap, all);
                D(-mp, ap, -w, ap) += sign(w + mp) * (vs("0N", "0C", ap) + ms("0N", "0C", all, ap));
            }
            for (int w = -1; w <= 1; ++w) {
                load(in.gradients, g1(w), r0, true);
                load(in.gradients, g1(w) + 1, rq, true);
                for (int b = 1; b <= natom; ++b)
                    if (sel(w, b))
                        T(mp, ap, w, b, vs("QC", "0N", b) + vs("0C", "QN", b) + ms("0N", "0N", b, all) + ms("QN", "QN", all, b));
            }
            // ... against the doubly moved interstitial parameters.
            for (int w = -1; w <= 1; ++w) {
                std::vector<cplx> three(3 * nm);
                in.iupin(i5, three);
                // Each record holds the matrices of the three w in a row; with nb = 10, w = 0
                // takes values 100 to 199. Only m is replaced, and the vectors are still the
                // gradient file's, so this stage uses ms alone.
                std::copy(three.begin() + static_cast<long>(uz(w + 1) * nm), three.begin() + static_cast<long>(uz(w + 2) * nm), r0.m.begin());
                in.iupin(i5 + 1, three);
                std::copy(three.begin() + static_cast<long>(uz(w + 1) * nm), three.begin() + static_cast<long>(uz(w + 2) * nm), rq.m.begin());
                for (int b = 1; b <= natom; ++b)
                    if (sel(w, b)) D(mp, ap, w, b) += ms("0N", "QN", b, ap) + ms("QN", "0N", ap, b);
            }
            // Block 4 of the second Taylor file against the moved parameters.
            load(in.second, s4a, l0, true);
            load(in.second, s4a + 1, lq, true);
            for (int w = -1; w <= 1; ++w) {
                load(in.iupin, i3(w), r0, true);
                load(in.iupin, i3(w) + 1, rq, true);
                const double sw = sign(w);
                for (int b = 1; b <= natom; ++b) {
                    if (!sel(w, b)) continue;
                    // The displaced atom's own elements take sums over the whole basis and are
                    // booked in both orders of the two displacements. The pair terms after this
                    // block are added for b == ap too.
                    if (b == ap) {
                        D(mp, ap, -w, ap) += sw * (vs("0N", "0C", ap) + ms("0N", "0C", all, ap));
                        D(-mp, ap, w, ap) += sp * vs("0C", "0N", ap);
                        D(-w, ap, mp, ap) += sw * (vs("0N", "0C", ap) + ms("0N", "0C", all, ap));
                        D(w, ap, -mp, ap) += sp * vs("0C", "0N", ap);
                        D(mp, ap, w, ap) += -ms("0N", "0N", ap, all);
                        D(w, ap, mp, ap) += -ms("0N", "0N", ap, all);
                    }
                    D(mp, ap, -w, b) += sw * (ms("0N", "QC", b, ap) - ms("QN", "0C", ap, b));
                    D(w, b, mp, ap) += ms("QN", "0N", b, ap) - ms("0N", "QN", ap, b);
                }
            }
            // ... against the partners' Bloch sums.
            load(in.second, s4a, l0, true);
            load(in.second, s4a + 1, lq, true);
            for (int b = 1; b <= natom; ++b)
                for (int m = -1; m <= 1; ++m) {
                    if (!sel(m, b)) continue;
                    const RecordReader file = [&](std::int64_t r, std::span<cplx> v) { in.bloch(m, b, r, v); };
                    load(file, 2 * P - 1, r0, true);
                    load(file, 2 * P, rq, true);
                    // Together with the sign inside T, sp leaves (-1)^m on element (mp, ap, -m,
                    // b): for mp = 1 and m = 0 both signs are -1, so the conjugate enters with +1.
                    T(m, b, -mp, ap, sp * (vs("QC", "0N", ap) + vs("0C", "QN", ap)));
                    T(m, b, mp, ap, -ms("0N", "0N", ap, all) + ms("QN", "QN", all, ap));
                }
            // Block 5 against the basic parameters.
            load(in.iupin, 2 * P - 1, r0, true);
            load(in.iupin, 2 * P, rq, true);
            // The right slots do not depend on w, so they are filled once and must survive this
            // loop.
            for (int w = -1; w <= 1; ++w) {
                load(in.second, s5a(w), l0, true);
                load(in.second, s5a(w) + 1, lq, true);
                for (int b = 1; b <= natom; ++b) {
                    if (!sel(w, b)) continue;
                    if (b == ap) {
                        D(mp, ap, w, ap) += vs("0N", "0C", ap) + ms("0N", "0N", ap, all) + ms("0N", "0N", all, ap);
                        D(-mp, ap, -w, ap) += sign(w + mp) * vs("0C", "0N", ap);
                    }
                    D(mp, ap, w, b) += -ms("0N", "QN", b, ap) - ms("QN", "0N", ap, b);
                }
            }
            // Block 1 against the moved parameters and the partners' Bloch sums.
            load(in.second, 2 * P - 1, l0, false);
            load(in.second, 2 * P, lq, false);
            for (int w = -1; w <= 1; ++w) {
                load(in.iupin, i3(w), r0, true);
                load(in.iupin, i3(w) + 1, rq, true);
                for (int b = 1; b <= natom; ++b) {
                    if (!sel(w, b)) continue;
                    // The second element has the displacements swapped and negated and takes the
                    // conjugate sum. Its sign (-1)^(mp - w) times the (-1)^w here leaves sp.
                    D(mp, ap, -w, b) += sign(w) * (vs("QN", "0C", b) + vs("0N", "QC", b));
                    D(w, b, -mp, ap) += sp * (vs("0C", "QN", b) + vs("QC", "0N", b));
                }
            }
            load(in.second, 2 * P - 1, l0, false);
            load(in.second, 2 * P, lq, false);
            for (int b = 1; b <= natom; ++b)
                for (int m = -1; m <= 1; ++m) {
                    if (!sel(m, b)) continue;
                    const RecordReader file = [&](std::int64_t r, std::span<cplx> v) { in.bloch(m, b, r, v); };
                    load(file, 2 * P - 1, r0, true);
                    load(file, 2 * P, rq, true);
                    T(m, b, -mp, ap, sp * (vs("0C", "0N", all) + vs("QC", "QN", all)));
                }
            // Block 2 against the basic parameters.
            load(in.iupin, 2 * P - 1, r0, true);
            load(in.iupin, 2 * P, rq, true);
            for (int w = -1; w <= 1; ++w) {
                load(in.second, s2a(w), l0, false);
                load(in.second, s2a(w) + 1, lq, false);
                for (int b = 1; b <= natom; ++b) {
                    if (!sel(w, b)) continue;
                    D(mp, ap, w, b) += vs("QN", "0C", b) + vs("0N", "QC", b);
                    D(-w, b, -mp, ap) += sign(w + mp) * (vs("0C", "QN", b) + vs("QC", "0N", b));
                }
            }
            // Block 3 (the doubly moved share) against the basic parameters.
            load(in.iupin, 2 * P - 1, r0, true);
            load(in.iupin, 2 * P, rq, true);
            for (int w = -1; w <= 1; ++w) {
                // Only l0 is filled; lq still holds block 2, so the products below keep to the 0
                // codes.
                load(in.second, s3(w), l0, false);
                if (!sel(w, ap)) continue;
                D(-w, ap, -mp, ap) += sign(w + mp) * vs("0C", "0C", all);
                D(w, ap, mp, ap) += vs("0N", "0N", all);
            }
        }
}

}  // namespace phonons
