/*
 * Turns a text table of symmetry elements into numbers: for each element a 2x2 spin matrix and one
 * (2l+1)x(2l+1) block per l, all held in RotationData. WIGMAT picks or reuses the table and works
 * through its rows in order, so identity, inversion and the factors of a product have to stand
 * before the rows that use them. It finishes with LIB_ROTPAULI, which compares the spin matrices
 * with the l=1 blocks through the reference element recorded for each rotation.
 */
#include "harmonics/rotation_data.h"

#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_blocks.h"

#include "calc/engine_calc.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"

#include <cmath>
#include <new>

namespace harmonics {

namespace {

const cplx I(0.0, 1.0);

void allocate_u(RotationData& d) {
    // One complex number takes 16 bytes, and room is made for the maximum number of elements
    // whatever the table's own count, so a later table with more elements fits without a new
    // allocation.
    const double mb = engine::MemoryBook::megabytes(static_cast<double>(d.nlmbg()) * MAX_GROUP_ELEMENTS * 16.0);
    try {
        d.U.assign(static_cast<std::size_t>(d.nlmbg()) * MAX_GROUP_ELEMENTS, cplx(0.0));
    } catch (const std::bad_alloc&) {
        engine::stop_in("WIGMAT", {"Memory allocation problem detected from", "the system. Complex array U of the size:",
                                   ' ' + kernels::list_directed_real(mb) + " Mbyte", "cannot be allocated."});
    }
    // The book is charged only after the assignment succeeded.
    if (d.memory) d.memory->add(mb, "WIGMAT");
}

// A table cell evaluated by the engine's calculator: the 40 characters of
// the cell followed by 40 blanks.
void evaluate(const std::string& cell, std::span<double> values) {
    zivazo::CALC(cell + std::string(ROTTXT_CELL, ' '), values);
}

// Even l gets +1 on the diagonal and odd l gets the given sign. With -1 this is the inversion: the
// l=2 block is the unit matrix and the l=3 block is minus the unit matrix.
void set_unit_blocks(std::span<cplx> u, int lmax, cplx diagonal_sign_l1) {
    for (int l = 0; l <= lmax; ++l) {
        const cplx d = l % 2 == 0 ? cplx(1.0) : diagonal_sign_l1;
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = -l; m2 <= l; ++m2) u[static_cast<std::size_t>(lblock_index(l, m1, m2))] = m1 == m2 ? d : 0.0;
    }
}

[[noreturn]] void bad_row(int row, const std::string& why) {
    engine::stop_in("WIGMAT", {"Row " + std::to_string(row) + " of the rotation table: " + why});
}

}  // namespace

void WIGMAT(RotationData& d, int lmax, char system, const std::string& kovname) {
    // The blocks are sized for l up to LROTG once, at the first call: a
    // larger LMAX would write past them.
    if (lmax > d.lrotg)
        engine::stop_in("WIGMAT", {"Wigner matrices up to l = " + std::to_string(lmax) + " were asked for;",
                                   "the rotation data hold blocks up to l = " + std::to_string(d.lrotg) + " only."});
    if (d.U.empty()) allocate_u(d);

    switch (system) {
    case 'C': LIB_ROTTAB_CUB(d.text); break;
    case 'H': LIB_ROTTAB_HEX(d.text); break;
    case 'A': LIB_DATAARB(d.text, kovname); break;
    default: break;  // the table of the previous call
    }

    int nrot = 0;
    if (!kernels::read_first_int(d.text.cell(0, 1), nrot) || nrot < 0 || nrot > MAX_GROUP_ELEMENTS)
        engine::stop_in("WIGMAT", {"The rotation table does not give an element count in 0..48."});
    d.NROT = nrot;
    d.IINV = 0;
    int identity = 0;
    // Zero means that no reference has been set; LIB_ROTPAULI stops the run on it.
    d.IREF.fill(0);
    // Indexed by element number, not by row: in the cubic table row 2 defines element 20.
    std::array<bool, MAX_GROUP_ELEMENTS> defined{};

    for (int r = 1; r <= nrot; ++r) {
        const char kind = d.text.cell(r, 1)[0];
        int g = 0;
        if (!kernels::read_first_int(d.text.cell(r, 2), g) || g < 1 || g > MAX_GROUP_ELEMENTS) {
            // A row of unknown kind is skipped even when its number is unreadable, while a known
            // kind with a bad number stops the run.
            if (kind != 'U' && kind != 'A' && kind != 'Z' && kind != 'I' && kind != 'C') continue;
            bad_row(r, "element number outside 1..48");
        }
        std::span<cplx> u = d.u(g);
        std::span<cplx, 4> spin = d.uspin(g);
        switch (kind) {
        case 'U':
            d.iref(g) = g;
            identity = g;
            spin[0] = 1.0, spin[1] = 0.0, spin[2] = 0.0, spin[3] = 1.0;
            set_unit_blocks(u, lmax, 1.0);
            break;
        case 'A': {
            double w = 0.0;
            std::array<double, 3> axis{};
            evaluate(d.text.cell(r, 3), std::span<double>(&w, 1));
            evaluate(d.text.cell(r, 4), axis);
            double theta = 0.0, phi = 0.0;
            LIB_POLANG(axis, theta, phi);
            const double c = std::cos(0.5 * w), s = std::sin(0.5 * w);
            // The four spin values are stored by columns, (1,1), (2,1), (1,2), (2,2). A turn by pi
            // about x has c=0, s=1, theta=pi/2, phi=0 and gives 0, -i, -i, 0.
            spin[0] = c - I * std::cos(theta) * s;
            spin[1] = -I * std::sin(theta) * s * std::exp(I * phi);
            spin[2] = -I * std::sin(theta) * s * std::exp(-I * phi);
            spin[3] = c + I * std::cos(theta) * s;
            for (int l = 0; l <= lmax; ++l) kernels::LIB_WIGMAT(axis, w, l, 0.0, u);
            d.iref(g) = g;
            break;
        }
        case 'Z': {
            double w = 0.0;
            evaluate(d.text.cell(r, 3), std::span<double>(&w, 1));
            // About z the spin matrix and the l blocks are diagonal, so no axis is read. For w=pi
            // the l=1 diagonal becomes -1, 1, -1 for m=-1, 0, 1.
            spin[0] = std::exp(-I * (0.5 * w)), spin[1] = 0.0, spin[2] = 0.0, spin[3] = std::exp(I * (0.5 * w));
            for (int l = 0; l <= lmax; ++l)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2)
                        u[static_cast<std::size_t>(lblock_index(l, m1, m2))] = m1 == m2 ? std::exp(-I * (double(m1) * w)) : 0.0;
            d.iref(g) = g;
            break;
        }
        case 'I':
            d.IINV = g;
            // The inversion refers to the identity because the Pauli matrices do not change under
            // it: the factor i on the spin diagonal cancels in S^H sigma S. The identity row must
            // come earlier, or the reference stays 0.
            d.iref(g) = identity;
            spin[0] = I, spin[1] = 0.0, spin[2] = 0.0, spin[3] = I;
            set_unit_blocks(u, lmax, -1.0);
            break;
        case 'C': {
            int f[2] = {0, 0};
            if (kernels::read_values(d.text.cell(r, 3), std::span<int>(f, 2)) != kernels::ListStatus::ok ||
                f[0] < 1 || f[0] > MAX_GROUP_ELEMENTS || f[1] < 1 || f[1] > MAX_GROUP_ELEMENTS)
                bad_row(r, "a product needs two element numbers in 1..48");
            // The factors' matrices are read right here, so an element defined only by a later row
            // cannot serve.
            if (!defined[static_cast<std::size_t>(f[0] - 1)] || !defined[static_cast<std::size_t>(f[1] - 1)])
                bad_row(r, "a factor of the product is not defined by an earlier row");
            const int g1 = f[0], g2 = f[1];
            // A product with the inversion refers to its other factor: element 26 = 25 times 2
            // gets reference 2. A product of two proper rotations refers to itself only if
            // proper_products is set.
            if (g1 == d.IINV) d.iref(g) = g2;
            if (g2 == d.IINV) d.iref(g) = g1;
            if (d.proper_products && d.iref(g) == 0 && d.iref(g1) == g1 && d.iref(g2) == g2) d.iref(g) = g;
            // The product is formed in a scratch array, so the factors stay intact while they are
            // being read even if g repeats one of their numbers.
            std::array<cplx, 4> prod{};
            kernels::LIB_CMUL2(d.uspin(g1), d.uspin(g2), prod);
            std::copy(prod.begin(), prod.end(), spin.begin());
            for (int l = 0; l <= lmax; ++l) {
                const std::size_t off = static_cast<std::size_t>(lblock_offset(l)), len = static_cast<std::size_t>((2 * l + 1) * (2 * l + 1));
                std::vector<cplx> block(len);
                kernels::LIB_LBLKMUL(d.u(g1).subspan(off, len), d.u(g2).subspan(off, len), block, l);
                std::copy(block.begin(), block.end(), u.begin() + static_cast<std::ptrdiff_t>(off));
            }
            break;
        }
        default:
            // This continues the row loop, not just the switch, so the element is not marked as
            // defined.
            continue;  // an unknown kind defines nothing
        }
        defined[static_cast<std::size_t>(g - 1)] = true;
    }
    LIB_ROTPAULI(d);
}

// Checks that S^H sigma(mu) S equals the sigma matrices mixed by the conjugated l=1 block of the
// reference element. The loop runs over element numbers 1..NROT, so the numbers must fill that
// range without gaps; a gap has reference 0 and ends the run.
void LIB_ROTPAULI(RotationData& d) {
    d.SIGC = LIB_SQ2MAT2();
    // The row index runs fastest, then the column, then mu from -1: (mu=0, a=2, b=1) is entry 5.
    auto sig = [&](int mu, int a, int b) { return d.SIGC[static_cast<std::size_t>((a - 1) + 2 * (b - 1) + 4 * (mu + 1))]; };
    for (int g = 1; g <= d.NROT; ++g) {
        const int ref = d.iref(g);
        if (ref == 0) engine::TERMINATE("<LIB_ROTPAULI>: Wrong reference to rotation");
        const auto s = d.uspin(g);
        auto S = [&](int a, int b) { return s[static_cast<std::size_t>((a - 1) + 2 * (b - 1))]; };
        const auto d1 = d.u(ref);
        for (int mu = -1; mu <= 1; ++mu)
            for (int a = 1; a <= 2; ++a)
                for (int b = 1; b <= 2; ++b) {
                    cplx x = 0.0;  // (S^H sigma(mu) S)(a,b)
                    for (int p = 1; p <= 2; ++p)
                        for (int q = 1; q <= 2; ++q) x += std::conj(S(p, a)) * sig(mu, p, q) * S(q, b);
                    cplx y = 0.0;
                    for (int k = -1; k <= 1; ++k) y += std::conj(d1[static_cast<std::size_t>(lblock_index(1, mu, k))]) * sig(k, a, b);
                    // A mismatch is only printed, with mu, g, a, b and both values; the loop goes
                    // on and the caller gets no status.
                    if (std::abs(x - y) > 1e-10) {
                        engine::write_line(kernels::list_directed_int(mu) + kernels::list_directed_int(g) +
                                           kernels::list_directed_int(a) + kernels::list_directed_int(b));
                        engine::write_line(' ' + kernels::list_directed_complex(x) + ' ' + kernels::list_directed_complex(y));
                    }
                }
    }
}

}  // namespace harmonics
