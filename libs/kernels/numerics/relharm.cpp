/*
 * Builds the tables that take orbital and spin states (m, up or down) to relativistic ones: |j,
 * mj> states in plane 1 and cubic combinations of them in plane 2, along with their labels.
 * write_clebsch_gordan fills plane 1, LIB_RELHARM multiplies it by the LIB_RELCUBQ matrix to get
 * plane 2, and LIB_RELHARMINV transposes both. Matrices are stored by columns, and the rows of
 * plane 1 run through j = l - 1/2 and then j = l + 1/2, with mj rising. The label functions repeat
 * the row order of the tables, so the two must change together.
 */
#include "harmonics/relharm.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace harmonics {

namespace {

std::size_t at(int n, int row, int col) {  // 1-based row and column of an n x n matrix
    return static_cast<std::size_t>((row - 1) + n * (col - 1));
}

// Plane 1 of one l written into rows/columns starting at (row0, col0) of a
// matrix with leading dimension ld; the spin-down half of the columns starts
// col_down after the spin-up half.
void write_clebsch_gordan(std::vector<double>& a, int ld, int l, int row0, int col_up0, int col_dn0) {
    int row = row0;
    for (int twoj = 2 * l - 1; twoj <= 2 * l + 1; twoj += 2) {
        // For l = 0 the first pass has twoj = -1 and is skipped, since s states have j = 1/2 only.
        if (twoj < 0) continue;
        const double j = 0.5 * twoj;
        for (int twomj = -twoj; twomj <= twoj; twomj += 2) {
            const double mj = 0.5 * twomj;
            // Clears this l's columns in both spin halves. The rest of the row keeps its contents,
            // which matters when several l share one matrix.
            for (int c = 0; c < 2 * (2 * l + 1); ++c) {
                const int col = c < 2 * l + 1 ? col_up0 + c : col_dn0 + c - (2 * l + 1);
                a[static_cast<std::size_t>(row + ld * col)] = 0.0;
            }
            const int m_up = (twomj - 1) / 2;  // exact: twomj is odd
            const int m_dn = (twomj + 1) / 2;
            double up = 0.0, dn = 0.0;
            // The squares of up and dn add to 1 in both branches. For l = 1, j = 1/2, mj = 1/2: up
            // = -sqrt(1/3) at m = 0 and dn = sqrt(2/3) at m = 1.
            if (twoj == 2 * l - 1) {
                up = -std::sqrt((j + 1.0 - mj) / (2.0 * j + 2.0));
                dn = std::sqrt((j + 1.0 + mj) / (2.0 * j + 2.0));
            } else {
                up = std::sqrt((j + mj) / (2.0 * j));
                dn = std::sqrt((j - mj) / (2.0 * j));
            }
            // At mj = -(l + 1/2) m_up is -l - 1, and at mj = l + 1/2 m_dn is l + 1. Both
            // coefficients are zero there, but storing them would hit a column outside the block.
            if (m_up >= -l) a[static_cast<std::size_t>(row + ld * (col_up0 + m_up + l))] = up;
            if (m_dn <= l) a[static_cast<std::size_t>(row + ld * (col_dn0 + m_dn + l))] = dn;
            // Runs on across both j values: 2l rows, then 2l + 2, which makes 4l + 2 in all.
            ++row;
        }
    }
}

struct Term {
    int twomj;
    double coef;
};

// The relcub rows of j = 5/2 and j = 7/2 in terms of |j, mj>.
void put_row(std::vector<double>& q, int n, int row, int twoj, int first_col, std::initializer_list<Term> terms) {
    // The state mj = -j falls on first_col; for twoj = 5, twomj = 3 gives an offset of 4. Columns
    // without a term are not touched, so q has to start out as zero.
    for (const Term& t : terms) q[at(n, row, first_col + (t.twomj + twoj) / 2)] = t.coef;
}

// Rows 0 and 5 mix the same two states, as do rows 1 and 2. With a^2 + b^2 = 1 and opposite cross
// terms the six rows are orthonormal, which LIB_RELHARMINV needs, so no single coefficient can
// change sign alone.
void put_j52(std::vector<double>& q, int n, int row0, int col0, double sign_g8m1) {
    const double a = std::sqrt(5.0 / 6.0), b = std::sqrt(1.0 / 6.0);
    put_row(q, n, row0 + 0, 5, col0, {{-3, a}, {5, -b}});
    put_row(q, n, row0 + 1, 5, col0, {{-5, -b}, {3, a}});
    put_row(q, n, row0 + 2, 5, col0, {{-5, -a}, {3, -b}});
    // This sign turns the whole row, so the rows stay orthonormal with either value.
    put_row(q, n, row0 + 3, 5, col0, {{-1, sign_g8m1}});
    put_row(q, n, row0 + 4, 5, col0, {{1, 1.0}});
    put_row(q, n, row0 + 5, 5, col0, {{-3, b}, {5, a}});
}

// The pairs that share states are rows 0 and 4, 1 and 7, 2 and 6, 3 and 5. They are orthonormal
// because p^2 + s^2 = 1 and h^2 + 1/4 = 1.
void put_j72(std::vector<double>& q, int n, int row0, int col0) {
    const double p = std::sqrt(5.0 / 12.0), s = std::sqrt(7.0 / 12.0), h = std::sqrt(3.0) / 2.0;
    put_row(q, n, row0 + 0, 7, col0, {{-7, p}, {1, s}});
    put_row(q, n, row0 + 1, 7, col0, {{-1, -s}, {7, -p}});
    put_row(q, n, row0 + 2, 7, col0, {{-5, h}, {3, -0.5}});
    put_row(q, n, row0 + 3, 7, col0, {{-3, 0.5}, {5, -h}});
    put_row(q, n, row0 + 4, 7, col0, {{-7, s}, {1, -p}});
    put_row(q, n, row0 + 5, 7, col0, {{-3, h}, {5, 0.5}});
    put_row(q, n, row0 + 6, 7, col0, {{-5, 0.5}, {3, h}});
    put_row(q, n, row0 + 7, 7, col0, {{-1, -p}, {7, s}});
}

const char* const kError = "  error!  ";

// Puts the sign before the magnitude, so -3 gives "-3/2" and 3 gives "+3/2", with the plus always
// written.
std::string signed_half(int twom) {
    std::string t = twom < 0 ? "-" : "+";
    t += std::to_string(std::abs(twom));
    t += "/2";
    return t;
}

std::string spinor_label(int twoj, int twomj) {
    return " " + signed_half(twomj) + "(" + std::to_string(twoj) + "/2)";
}

// Relcub labels in state order, l = 0..3.
std::vector<std::string> relcub_labels(int l) {
    const std::vector<std::string> g6_12 = {" G6-1(1/2)", " G6+1(1/2)"};
    const std::vector<std::string> g8_32 = {" G8-3(3/2)", " G8-1(3/2)", " G8+1(3/2)", " G8+3(3/2)"};
    const std::vector<std::string> j52 = {" G7-1(5/2)", " G7+1(5/2)", " G8-3(5/2)",
                                          " G8-1(5/2)", " G8+1(5/2)", " G8+3(5/2)"};
    const std::vector<std::string> j72 = {" G6-1(7/2)", " G6+1(7/2)", " G7-1(7/2)", " G7+1(7/2)",
                                          " G8-3(7/2)", " G8-1(7/2)", " G8+1(7/2)", " G8+3(7/2)"};
    std::vector<std::string> out;
    auto add = [&](const std::vector<std::string>& v) { out.insert(out.end(), v.begin(), v.end()); };
    // Each l from 0 to 3 gives 4l + 2 labels in the row order of LIB_RELCUBQ. Any other l gives an
    // empty list, so a caller must check l before indexing.
    switch (l) {
    case 0: add(g6_12); break;
    case 1: add(g6_12); add(g8_32); break;
    case 2: add(g8_32); add(j52); break;
    case 3: add(j52); add(j72); break;
    default: break;
    }
    return out;
}

}  // namespace

std::vector<double> LIB_RELCUBQ(int l) {
    if (l < 0) throw std::invalid_argument("LIB_RELCUBQ: negative orbital moment");
    const int n = 4 * l + 2;
    std::vector<double> q(static_cast<std::size_t>(n) * n, 0.0);
    switch (l) {
    case 0:
    case 1:
        // With the identity here, plane 2 equals plane 1 for s and p states.
        for (int i = 1; i <= n; ++i) q[at(n, i, i)] = 1.0;
        break;
    case 2:
        // The four j = 3/2 states stay as they are; the six of j = 5/2 begin at row and column 5.
        for (int i = 1; i <= 4; ++i) q[at(n, i, i)] = 1.0;
        put_j52(q, n, 5, 5, 1.0);
        break;
    case 3:
        put_j52(q, n, 1, 1, -1.0);  // G8-1(5/2) has the opposite sign for f states
        put_j72(q, n, 7, 7);
        break;
    default:
        // q remains zero, and so does plane 2 of LIB_RELHARM for such l.
        break;  // no cubic double-group table beyond f states
    }
    return q;
}

std::vector<double> LIB_RELHARM(int l) {
    if (l < 0) throw std::invalid_argument("LIB_RELHARM: negative orbital moment");
    const int n = 4 * l + 2;
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    std::vector<double> relh(2 * nn, 0.0);
    // Spin-up columns are 0..2l and spin-down columns 2l + 1..4l + 1.
    write_clebsch_gordan(relh, n, l, 0, 0, 2 * l + 1);
    const std::vector<double> q = LIB_RELCUBQ(l);
    for (int a = 0; a < n; ++a)
        for (int s = 0; s < n; ++s) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += q[static_cast<std::size_t>(a + n * k)] * relh[static_cast<std::size_t>(k + n * s)];
            relh[nn + static_cast<std::size_t>(a + n * s)] = sum;
        }
    return relh;
}

// Plane 1 is real with orthonormal rows, and so is plane 2 up to l = 3, so the transpose is the
// inverse. A negative l is rejected by the LIB_RELHARM call before any size is computed from it.
std::vector<double> LIB_RELHARMINV(int l) {
    const std::vector<double> relh = LIB_RELHARM(l);
    const int n = 4 * l + 2;
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    std::vector<double> inv(2 * nn);
    for (std::size_t p = 0; p < 2; ++p)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                inv[p * nn + static_cast<std::size_t>(a + n * b)] = relh[p * nn + static_cast<std::size_t>(b + n * a)];
    return inv;
}

void LIB_RELHARMALL(std::vector<double>& cgall, int lmax) {
    if (lmax < 0) return;
    const int half = (lmax + 1) * (lmax + 1);
    const int ld = 2 * half;
    if (cgall.size() < static_cast<std::size_t>(ld) * ld)
        throw std::invalid_argument("LIB_RELHARMALL: table too small");
    // The lower moments take 2*l*l rows and l*l columns per spin half. With lmax = 2, l = 2 fills
    // rows 8..17, spin-up columns 4..8 and spin-down columns 13..17. Elements outside these blocks
    // keep the caller's values.
    for (int l = 0; l <= lmax; ++l) write_clebsch_gordan(cgall, ld, l, 2 * l * l, l * l, half + l * l);
}

std::vector<std::string> LIB_RELLABELS() {
    std::vector<std::string> lab(RELLAB_COUNT, kError);
    for (int l = 0; l <= 3; ++l) {
        const int n = 2 * (2 * l + 1);
        for (int k = 1; k <= n; ++k) {
            // Splits k into a place -l..l and a half 1 or 2. For l = 1, k = 5 gives pos = 0 and
            // half = 2.
            const int pos = ((k - 1) % (2 * l + 1)) - l;
            const int half = (k - 1) / (2 * l + 1) + 1;
            lab[static_cast<std::size_t>(rellab_index(pos, half, l, 1))] = relativistic_label(l, k, 1);
            lab[static_cast<std::size_t>(rellab_index(pos, half, l, 2))] = relativistic_label(l, k, 2);
        }
    }
    return lab;
}

std::string relativistic_label(int l, int k, int plane) {
    // Also guards the lookup below, as relcub_labels has exactly 2 * (2l + 1) entries for these l.
    if (l < 0 || l > 3 || k < 1 || k > 2 * (2 * l + 1)) return kError;
    if (plane == 2) return relcub_labels(l)[static_cast<std::size_t>(k - 1)];
    // Spinor order: j = l - 1/2 first (2l states), then j = l + 1/2.
    const int nlow = 2 * l;
    // For l = 2, k = 1 gives " -3/2(3/2)", and k = 5, the first state past nlow = 4, gives "
    // -5/2(5/2)".
    if (k <= nlow) return spinor_label(2 * l - 1, -(2 * l - 1) + 2 * (k - 1));
    return spinor_label(2 * l + 1, -(2 * l + 1) + 2 * (k - 1 - nlow));
}

OrbitalTable LIB_ORBTAB() {
    OrbitalTable t;
    t.records.assign(ORBTAB_COUNT, std::string());
    t.header = "Orbital   n  l  j  ";
    const char letters[] = "spdf";
    for (int l = 0; l <= 3; ++l)
        for (int twoj = 2 * l - 1; twoj <= 2 * l + 1; twoj += 2) {
            if (twoj <= 0) continue;
            // The principal number starts at l + 1, so d states begin with n = 3.
            for (int n = l + 1; n <= 7; ++n) {
                std::string r = " ";
                r += std::to_string(n);
                r += letters[l];
                r += std::to_string(twoj) + "/2    ";
                r += std::to_string(n) + "  " + std::to_string(l) + "  " + std::to_string(twoj) + "/2";
                // For n = 3, l = 2, twoj = 5 the record reads " 3d5/2    3  2  5/2". Records that
                // no loop step reaches stay empty.
                t.records[static_cast<std::size_t>(orbtab_index(n, l, twoj))] = r;
            }
        }
    return t;
}

}  // namespace harmonics
