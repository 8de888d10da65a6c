/*
 * Turns the symmetry of one hopping block into linear algebra over its elements and uses it to
 * fill the block. analyse_block numbers the elements that survive, builds orthonormal condition
 * rows, extends them to a full basis with trial vectors and inverts that basis. choose_irreducible
 * reads the inverse to decide which elements are free parameters, and complete_block solves the
 * condition rows for the others. The three share one BlockAnalysis and must run in that order,
 * since the pointers left by the first are provisional. The inner product is fixed by the block
 * type and must be the same throughout.
 */
#include "hopping/block_symmetry.h"

#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "numlib/cfinv.h"

namespace hopping {

namespace {

using kernels::format_I;

// The product of two element vectors: bilinear (unconjugated) for orbital
// blocks; for blocks of both spins, whose conditions are complex through the
// spin rotations, conjugated in the first factor, so that no vector of
// vanishing bilinear norm is mistaken for a dependent one.
cplx bilinear(const std::vector<cplx>& x, const std::vector<cplx>& y, bool conjugated = false) {
    // The plain product can vanish for a nonzero vector: x = (1, i) gives 1 + i*i = 0, while the
    // conjugated form gives 2. As the conjugate falls on x, the order of the arguments matters for
    // complex vectors.
    cplx s = 0.0;
    if (conjugated) {
        for (std::size_t k = 0; k < x.size(); ++k) s += std::conj(x[k]) * y[k];
        return s;
    }
    for (std::size_t k = 0; k < x.size(); ++k) s += x[k] * y[k];
    return s;
}

// The rotation of one side of the block under every operation, element
// (r', r) at r' + n r: the orbital block itself, or D (x) U over both spins.
std::vector<std::vector<cplx>> side_rotations(const std::vector<std::vector<cplx>>& d, const std::vector<std::array<cplx, 4>>& u, int l) {
    // Without spin rotations the orbital blocks already have the layout the analysis indexes, so
    // they pass through as they are.
    if (u.empty()) return d;
    const int n = 2 * l + 1, ns = 2 * n;
    std::vector<std::vector<cplx>> w;
    for (std::size_t k = 0; k < d.size(); ++k) {
        // The orbital index runs fastest within each spin, matching the row and column numbering
        // of the header. For l = 1, n = 3 and ns = 6, so m index 2 of spin down is index 2 + 3 =
        // 5.
        std::vector<cplx> x(static_cast<std::size_t>(ns * ns));
        for (int s2 = 0; s2 < 2; ++s2)
            for (int m2 = 0; m2 < n; ++m2)
                for (int s1 = 0; s1 < 2; ++s1)
                    for (int m1 = 0; m1 < n; ++m1)
                        x[static_cast<std::size_t>((m1 + n * s1) + ns * (m2 + n * s2))] =
                            d[k][static_cast<std::size_t>(m1 + n * m2)] * u[k][static_cast<std::size_t>(s1 + 2 * s2)];
        w.push_back(std::move(x));
    }
    return w;
}

// Gram-Schmidt step of that product.
void project_out(std::vector<cplx>& t, const std::vector<std::vector<cplx>>& rows, std::size_t count, bool conjugated = false) {
    // Each projection works on the t left by the one before it. The factor is taken from the whole
    // vector before an entry changes, and dividing by the row's own product means the rows need
    // not be normalised, but that product must not be zero.
    for (std::size_t r = 0; r < count; ++r) t = [&] {
        const cplx f = bilinear(rows[r], t, conjugated) / bilinear(rows[r], rows[r], conjugated);
        std::vector<cplx> out = t;
        for (std::size_t k = 0; k < t.size(); ++k) out[k] -= f * rows[r][k];
        return out;
    }();
}

std::vector<cplx> normalised(std::vector<cplx> v, bool conjugated = false) {
    // The root is complex because the unconjugated product of a complex vector can be negative or
    // complex; after the division the vector's product with itself is 1. Callers must rule out a
    // vanishing product first.
    const cplx n = std::sqrt(bilinear(v, v, conjugated));
    for (cplx& x : v) x /= n;
    return v;
}

}  // namespace

// Callers continue as if the failed check had passed if this returns, so it must end the run. The
// number tells which check failed.
[[noreturn]] void FINDIRR_STOP(int number) {
    engine::write_line(" Terminated in <FINDIRR>::");
    engine::write_line(" Internal error #" + kernels::list_directed_int(number) + " detected.");
    engine::write_line(" Algorithm assuming searching irreducible");
    engine::write_line(" hopping matrix elements does not work.");
    engine::TERMINATE("Terminated");
}

// The resulting rows hold nc conditions followed by nv - nc completion vectors, and both later
// steps rely on that split. A block with nv = 0 is valid: it has no rows and no inverse, and its
// pointers are all zero.
BlockAnalysis analyse_block(int l1, int l, const LittleGroup& g, bool print) {
    BlockAnalysis b;
    b.l1 = l1;
    b.l = l;
    b.nsp = g.spinor() ? 2 : 1;
    const int n1 = b.nrows(), n2 = b.ncols();
    const int ne = n1 * n2;
    auto index = [&](int r, int c) { return r * n2 + c; };
    const std::vector<std::vector<cplx>> w1 = side_rotations(g.d1, g.u1, l1), w2 = side_rotations(g.d2, g.u2, l);
    auto at1 = [&](std::size_t k, int rp, int r) { return w1[k][static_cast<std::size_t>(rp + n1 * r)]; };
    auto at2 = [&](std::size_t k, int cp, int c) { return w2[k][static_cast<std::size_t>(cp + n2 * c)]; };
    const std::size_t ops = g.d1.size();
    const bool spins = b.nsp == 2;

    // Vanishing elements: the symmetrised image of the unit element is zero.
    b.position.assign(static_cast<std::size_t>(ne), 0);
    for (int r = 0; r < n1; ++r)
        for (int c = 0; c < n2; ++c) {
            // Moduli are added over the target elements so that contributions at different places
            // cannot cancel; cancellation may happen only inside p, between operations. Two
            // operations contributing 1 and -1 to the same target give p = 0.
            double s = 0.0;
            for (int a = 0; a < n1; ++a)
                for (int d = 0; d < n2; ++d) {
                    cplx p = 0.0;
                    for (std::size_t k = 0; k < ops; ++k) p += std::conj(at1(k, a, r)) * at2(k, d, c);
                    s += std::abs(p);
                }
            if (s > 1e-5) b.position[static_cast<std::size_t>(index(r, c))] = ++b.nv;
        }

    // Conditions h = W1^H h W2, one row per element and operation.
    for (int r = 0; r < n1; ++r)
        for (int c = 0; c < n2; ++c) {
            if (b.position[static_cast<std::size_t>(index(r, c))] == 0) continue;
            for (std::size_t k = 0; k < ops; ++k) {
                std::vector<cplx> row(static_cast<std::size_t>(ne), 0.0);
                bool any = false;
                for (int a = 0; a < n1; ++a)
                    for (int d = 0; d < n2; ++d) {
                        const auto e = static_cast<std::size_t>(index(a, d));
                        // Vanishing elements stay zero in the row, which keeps the conditions
                        // within the nv-dimensional space that is inverted below.
                        if (b.position[e] == 0) continue;
                        row[e] = std::conj(at1(k, a, r)) * at2(k, d, c);
                        // Moving h(r, c) to the other side makes the condition read: the sum of
                        // row[e] h[e] is zero. For the identity operation the entry becomes 1 - 1
                        // = 0 and the row is dropped as empty.
                        if (a == r && d == c) row[e] -= 1.0;
                        any = any || std::abs(row[e]) > 1e-7;
                    }
                if (!any) continue;
                // Subtracting earlier rows forms a linear combination of conditions, so the
                // remainder is still a condition on h. A remainder of almost no norm repeats what
                // is already known and is skipped.
                project_out(row, b.rows, b.rows.size(), spins);
                if (!b.rows.empty() && std::abs(bilinear(row, row, spins)) < 1e-10) continue;
                b.rows.push_back(normalised(row, spins));
            }
        }
    b.nc = static_cast<int>(b.rows.size());
    // Elements that passed the vanishing test must leave at least one free parameter, so as many
    // conditions as elements is a contradiction. The products of the rows are printed before the
    // stop; they would form a unit matrix if the rows were orthonormal.
    if (b.nv > 0 && b.nc >= b.nv) {
        for (int p = 0; p < b.nc; ++p)
            for (int q = 0; q < b.nc; ++q)
                engine::write_line(" " + kernels::list_directed_complex(bilinear(b.rows[static_cast<std::size_t>(p)], b.rows[static_cast<std::size_t>(q)], spins)) +
                                   kernels::list_directed_int(p + 1) + kernels::list_directed_int(q + 1));
        FINDIRR_STOP(2);
    }
    if (print)
        engine::write_line(" Total -> " + format_I(ne, 2) + ", Actual -> " + format_I(b.nv, 2) + ",Conditions -> " + format_I(b.nc, 2) +
                           ",Irreducible -> " + format_I(b.nv - b.nc, 2));

    // Completion vectors: deterministic trial vectors orthogonalised against
    // every row so far.
    for (int k = b.nc + 1; k <= b.nv; ++k) {
        // The trial depends only on k, u and the indices, so repeated runs give the same basis.
        // Another u changes the phases when a trial falls almost entirely within the span of the
        // existing rows.
        std::vector<cplx> t;
        int attempts = 0;
        for (int u = 1; u <= 10; ++u) {
            ++attempts;
            t.assign(static_cast<std::size_t>(ne), 0.0);
            // Rows and columns numbered from -l1 and -l: m1 and m in an
            // orbital block, distinct for the two spins of a spin block.
            for (int r = 0; r < n1; ++r)
                for (int c = 0; c < n2; ++c) {
                    const auto e = static_cast<std::size_t>(index(r, c));
                    if (b.position[e] == 0) continue;
                    const int m1 = r - l1, m = c - l;
                    const double y = std::cos(static_cast<double>(k + m)) + std::log(std::abs(25.0 * m1 + u + 100.0));
                    t[e] = cplx(std::cos(y), std::sin(y * y));
                }
            project_out(t, b.rows, b.rows.size(), spins);
            if (std::abs(bilinear(t, t, spins)) >= 1e-10) {
                t = normalised(t, spins);
                break;
            }
        }
        if (attempts > 1) {
            engine::write_line(" Warning from <FindIRR>::");
            engine::write_line(" Random vectors failure.");
        }
        b.rows.push_back(t);
    }

    // Basis matrix: column q holds row q at the non-vanishing elements.
    if (b.nv >= 1) {
        const auto nv = static_cast<std::size_t>(b.nv);
        b.xinv.assign(nv * nv, 0.0);
        for (int e = 0; e < ne; ++e) {
            const int p = b.position[static_cast<std::size_t>(e)];
            if (p == 0) continue;
            // Row q is stored as a column, so after the inversion column p - 1 holds the
            // components of the unit vector of element p along the rows. As condition rows give
            // zero on a symmetric block, h[p] depends only on the components along the completion
            // vectors.
            for (std::size_t q = 0; q < nv; ++q) b.xinv[static_cast<std::size_t>(p - 1) + nv * q] = b.rows[q][static_cast<std::size_t>(e)];
        }
        std::vector<int> ipiv(nv);
        int info = 0;
        numlib::LIB_CFINV(b.nv, b.xinv, b.nv, ipiv, info);
        if (info != 0) FINDIRR_STOP(4);
    }
    // This is only a starting value that numbers each surviving element as if it were free;
    // choose_irreducible replaces it.
    b.pointer = b.position;
    return b;
}

// Takes elements one by one and accepts each whose completion components are independent of those
// accepted before. With two elements tied by h1 = h2, nv = 2 and nc = 1: both have the same
// component, so the first gets pointer 1 and the second -1.
void choose_irreducible(BlockAnalysis& b, std::vector<bool> given, const BlockPlace& where, std::vector<int>* zeroed) {
    const int ne = b.elements();
    const bool spins = b.nsp == 2;
    for (int e = 0; e < ne; ++e)
        if (b.position[static_cast<std::size_t>(e)] == 0 && given[static_cast<std::size_t>(e)]) {
            // Clearing the flag keeps the element out of the count of given values and out of the
            // first picks. It is still visited in scan order later, where its zero position skips
            // it.
            given[static_cast<std::size_t>(e)] = false;
            if (zeroed) zeroed->push_back(e);
            const int m1 = b.m1_of(e), m = b.m_of(e);
            engine::write_line(" Warning from <FindIRR>::");
            engine::write_line(" Input hopping will be set to zero due to symmetry");
            engine::write_line(" iAtom,l1,l,m1,m ==" + kernels::list_directed_int(where.atom) + kernels::list_directed_int(b.l1) +
                               kernels::list_directed_int(b.l) + kernels::list_directed_int(m1) + kernels::list_directed_int(m));
        }
    int ngiven = 0;
    for (bool x : given) ngiven += x ? 1 : 0;
    // The excess is only reported. The selection below goes on, and given elements that prove
    // dependent get pointer -1, so complete_block recomputes their values.
    if (ngiven > b.nv - b.nc) {
        engine::write_line(" Message from <FindIRR>::");
        engine::write_line(" Too many elements set in hoppings block:");
        engine::write_line(" iAtom,l1,l ==" + kernels::list_directed_int(where.atom) + kernels::list_directed_int(b.l1) +
                           kernels::list_directed_int(b.l));
        engine::write_line(" Some of them are linear dependent.");
    }
    std::vector<bool> chosen(static_cast<std::size_t>(ne), false);
    std::vector<std::vector<cplx>> accepted;
    const int nfree = b.nv - b.nc;
    const auto nv = static_cast<std::size_t>(b.nv);
    b.pointer = b.position;
    // A round consumes one element, so ne rounds reach the whole block. Marking a given element as
    // chosen too keeps the scan-order search from taking it again.
    for (int round = 0; round < ne; ++round) {
        int cand = -1;
        for (int e = 0; e < ne && cand < 0; ++e)
            if (given[static_cast<std::size_t>(e)]) {
                given[static_cast<std::size_t>(e)] = false;
                chosen[static_cast<std::size_t>(e)] = true;
                cand = e;
            }
        for (int e = 0; e < ne && cand < 0; ++e)
            if (!chosen[static_cast<std::size_t>(e)]) {
                chosen[static_cast<std::size_t>(e)] = true;
                cand = e;
            }
        if (cand < 0) break;
        const int p = b.position[static_cast<std::size_t>(cand)];
        if (p == 0) continue;
        // The element's components along the completion vectors: rows
        // nc+1..nv of its own column of the inverse basis matrix (its own
        // number, so that given elements taken out of scan order use theirs).
        std::vector<cplx> v(static_cast<std::size_t>(std::max(nfree, 0)));
        bool any = false;
        for (int r = 0; r < nfree; ++r) {
            v[static_cast<std::size_t>(r)] = b.xinv[static_cast<std::size_t>(b.nc + r) + nv * static_cast<std::size_t>(p - 1)];
            any = any || std::abs(v[static_cast<std::size_t>(r)]) > 1e-7;
        }
        // An element without components along the completion vectors would be forced to zero by
        // the conditions, which contradicts its having passed the vanishing test.
        if (nfree == 0 || !any) FINDIRR_STOP(5);
        if (accepted.empty()) {
            accepted.push_back(normalised(v, spins));
            b.pointer[static_cast<std::size_t>(cand)] = 1;
            continue;
        }
        project_out(v, accepted, accepted.size(), spins);
        if (std::abs(bilinear(v, v, spins)) < 1e-10) {
            b.pointer[static_cast<std::size_t>(cand)] = -1;
        } else {
            accepted.push_back(normalised(v, spins));
            b.pointer[static_cast<std::size_t>(cand)] = static_cast<int>(accepted.size());
        }
    }
    // The accepted elements must span the whole free space; fewer would leave the dependent ones
    // undetermined.
    if (static_cast<int>(accepted.size()) + b.nc != b.nv) FINDIRR_STOP(7);
}

// Reads values at the irreducible elements only and overwrites the whole block, so anything
// entered at a dependent or vanishing element is lost. The pointers must come from
// choose_irreducible.
void complete_block(const BlockAnalysis& b, std::vector<cplx>& values) {
    const int ne = b.elements();
    std::vector<int> dependent, free;
    for (int e = 0; e < ne; ++e) {
        const int p = b.pointer[static_cast<std::size_t>(e)];
        if (p == -1) dependent.push_back(e);
        if (p >= 1) free.push_back(e);
    }
    std::vector<cplx> out(static_cast<std::size_t>(ne), 0.0);
    for (int f : free) out[static_cast<std::size_t>(f)] = values[static_cast<std::size_t>(f)];
    const auto nc = static_cast<std::size_t>(b.nc);
    if (nc >= 1) {
        // The nc conditions fix the dependent elements uniquely only if there are equally many of
        // them, which makes the system square.
        if (dependent.size() != nc) FINDIRR_STOP(8);
        std::vector<cplx> y(nc * nc);
        for (std::size_t p = 0; p < nc; ++p)
            for (std::size_t d = 0; d < nc; ++d) y[d + nc * p] = b.rows[p][static_cast<std::size_t>(dependent[d])];
        std::vector<int> ipiv(nc);
        int info = 0;
        numlib::LIB_CFINV(b.nc, y, b.nc, ipiv, info);
        if (info != 0) FINDIRR_STOP(9);
        for (std::size_t d = 0; d < nc; ++d) {
            cplx v = 0.0;
            for (int f : free) {
                cplx t = 0.0;
                // Solves the conditions for the dependent element, with the free part moved to the
                // right-hand side. For the row (-1, 1)/sqrt(2) with the second element dependent,
                // y becomes sqrt(2) and t = -sqrt(2) * (-1/sqrt(2)) = 1, so h2 = h1.
                for (std::size_t p = 0; p < nc; ++p) t -= y[p + nc * d] * b.rows[p][static_cast<std::size_t>(f)];
                v += t * values[static_cast<std::size_t>(f)];
            }
            out[static_cast<std::size_t>(dependent[d])] = v;
        }
    }
    values = out;
}

std::vector<std::string> pointer_table(const BlockAnalysis& b, int harmonics) {
    std::vector<std::string> labels(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(labels);
    auto label = [&](int m, int l) {
        // Labels are looked up for l up to 3; higher moments get a blank of ten characters, the
        // width of a pointer cell below (4 + 2 + 4).
        if (l > 3) return std::string(10, ' ');
        return labels[static_cast<std::size_t>(kernels::cubnames_index(m, l, harmonics))];
    };
    std::vector<std::string> out;
    // A block of both spins: the rows and columns of spin up, then of spin down.
    std::string head = " m1=" + std::string(10, ' ') + " | ";
    // Column c is also element c of the first row, so m_of can be used directly; the row labels
    // likewise use the first element of their row, r * ncols.
    for (int c = 0; c < b.ncols(); ++c) head += label(b.m_of(c), b.l);
    out.push_back(head);
    out.push_back(" ---------------");
    for (int r = 0; r < b.nrows(); ++r) {
        std::string row = " m =" + label(b.m1_of(r * b.ncols()), b.l1) + " | ";
        for (int c = 0; c < b.ncols(); ++c) row += "    " + format_I(b.pointer[static_cast<std::size_t>(r * b.ncols() + c)], 2) + "    ";
        out.push_back(row);
    }
    return out;
}

}  // namespace hopping
