/*
 * Carries the matrices of one correlated shell between the storage of the hub and the form in
 * which they are transformed and averaged. An AtomSlice copies one atom out of a LocalSet, is
 * rotated with the ShellFrame of its shell and is assembled into a ShellMatrix over both spins, of
 * order 4l + 2. That matrix can change representation, be averaged over classes or be made
 * Hermitian. The way back is disassemble, rotate_out and store_block, and it needs the same frame
 * and transformation pair as the way in.
 */
#include "impurity/shell_frames.h"

#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"
#include "harmonics/transform.h"
#include "models/class_averages.h"

#include <algorithm>

namespace impurity {

using harmonics::lblock_index;

// Copies all l blocks of the atom, although the rotations and store_block work on a single l.
AtomSlice::AtomSlice(const zivazo::hub::LocalSet& set, int atom, int nspin, int norbs) : AtomSlice(set.nlm()) {
    for (int p = 1; p <= norbs; ++p)
        for (int s = 1; s <= nspin; ++s)
            for (int e = 0; e < nlm_; ++e) (*this)(e, s, p) = set(e, atom, s, p);
}

// Writes back the elements of this l alone, so the other shells of the atom in the set are not
// overwritten by the copy.
void AtomSlice::store_block(zivazo::hub::LocalSet& set, int atom, int l, int nspin, int norbs) const {
    for (int p = 1; p <= norbs; ++p)
        for (int s = 1; s <= nspin; ++s)
            for (int e = harmonics::lblock_offset(l); e < harmonics::lblock_offset(l + 1); ++e) set(e, atom, s, p) = (*this)(e, s, p);
}

ShellFrame build_frame(int l, const zivazo::hub::Frame& out, int nlm, int nspin, int norbs) {
    ShellFrame f;
    f.l = l;
    f.nlm = nlm;
    f.nspin = nspin;
    f.norbs = norbs;
    // Sized for all nlm elements and cleared first; the frame is built for one l, so a shell with
    // another l needs its own.
    f.rotl.assign(static_cast<std::size_t>(nlm), cplx{});
    harmonics::LIB_LROTMAT(l, out.axis, out.angle, out.inv, out.sys, f.rotl, nlm);
    harmonics::LIB_YROTMAT(out.axis, out.angle, out.inv, out.spn, f.usp);
    return f;
}

AtomSlice rotate_in(const AtomSlice& x, const ShellFrame& f, bool occupation) {
    // Starting from a copy means that elements the rotation does not write keep their values from
    // x. Occupation matrices go through a different routine from the other matrices, so the flag
    // must match the kind of data.
    AtomSlice y = x;
    if (occupation) harmonics::LIB_LBLKROT1(y.data(), x.data(), f.l, f.rotl, f.usp, f.nlm, f.nspin, f.norbs);
    else harmonics::LIB_LBLKROT2(y.data(), x.data(), f.l, f.rotl, f.usp, f.nlm, f.nspin, f.norbs);
    return y;
}

// There is one routine for the way out, with no choice between occupations and other matrices as
// in rotate_in.
AtomSlice rotate_out(const AtomSlice& x, const ShellFrame& f) {
    AtomSlice y = x;
    harmonics::LIB_LBLKROT4(y.data(), x.data(), f.l, f.rotl, f.usp, f.nlm, f.nspin, f.norbs);
    return y;
}

namespace {

// (row, column) of element (i, k) of the block of part p and spin s.
struct Place {
    int row, col, spin;
};
// Turns zero-based i and k into 1-based positions in the doubled matrix. Part 2 is the
// off-diagonal spin block: l = 2, nspin 2, p = 2, s = 1, i = 0 and k = 3 give row 1 and column 5 +
// 4 = 9.
Place place(int l, int nspin, int p, int s, int i, int k) {
    const int d = 2 * l + 1;
    const int col_block = p == 1 ? s : nspin + 1 - s;
    // With one spin the second diagonal block reads spin 1.
    return {(s - 1) * d + i + 1, (col_block - 1) * d + k + 1, nspin == 1 ? 1 : s};
}

}  // namespace

void assemble(const AtomSlice& x, const ShellFrame& f, ShellMatrix& a, double factor) {
    // With norbs 1 the loops fill the diagonal spin blocks only, so the off-diagonal ones depend
    // on this clearing.
    a.zero();
    const int l = f.l;
    for (int p = 1; p <= f.norbs; ++p)
        for (int s = 1; s <= 2; ++s)
            for (int k = 0; k <= 2 * l; ++k)
                for (int i = 0; i <= 2 * l; ++i) {
                    // One spin is placed as if there were two, which puts the same block on both
                    // halves of the diagonal and keeps the order at 4l + 2.
                    const Place q = place(l, f.nspin == 1 ? 2 : f.nspin, p, s, i, k);
                    a(q.row, q.col) = factor * x(lblock_index(l, i - l, k - l), f.nspin == 1 ? 1 : s, p);
                }
}

// Reverses the placement of assemble but not its factor, which the caller has to undo. Elements of
// x outside this l are left alone.
void disassemble(const ShellMatrix& a, const ShellFrame& f, AtomSlice& x) {
    const int l = f.l;
    for (int p = 1; p <= f.norbs; ++p)
        for (int k = 0; k <= 2 * l; ++k)
            for (int i = 0; i <= 2 * l; ++i) {
                const int e = lblock_index(l, i - l, k - l);
                if (f.nspin == 1) {
                    // Both diagonal spin blocks describe the one spin: their mean.
                    const Place q1 = place(l, 2, 1, 1, i, k), q2 = place(l, 2, 1, 2, i, k);
                    x(e, 1, 1) = 0.5 * (a(q1.row, q1.col) + a(q2.row, q2.col));
                    continue;
                }
                for (int s = 1; s <= 2; ++s) {
                    const Place q = place(l, f.nspin, p, s, i, k);
                    x(e, s, p) = a(q.row, q.col);
                }
            }
}

TransformationPair fixed_pair(int l, int code) {
    const int n = 4 * l + 2;
    TransformationPair t{ShellMatrix(n), ShellMatrix(n)};
    // Codes outside 1 to 4 have no built-in transformation, and the pair goes back as it was
    // constructed.
    if (code < 1 || code > 4) return t;
    // The rows-side change of the unit matrix is V^H.
    ShellMatrix id(n);
    for (int i = 1; i <= n; ++i) id(i, i) = 1.0;
    harmonics::LIB_TRANSCUB(n, code, n, 0, id.data());
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // Conjugating and transposing the result gives V. The second matrix is the plain
            // conjugate of V, read from the element just set, so v has to be assigned before u.
            t.v(i, j) = std::conj(id(j, i));
            t.u(i, j) = std::conj(t.v(i, j));
        }
    return t;
}

TransformationPair matrix_pair(const ShellMatrix& v, const ShellMatrix& second, bool transpose_second) {
    const int n = v.n();
    TransformationPair t{ShellMatrix(n), v};
    // The second matrix is taken as given or transposed, without conjugation. The loops run to the
    // order of v, so second must be at least that large.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) t.u(i, j) = transpose_second ? second(j, i) : second(i, j);
    return t;
}

void change_representation(int code, const TransformationPair& t, MeshMatrix& m, int count, bool forward) {
    // The sign of the code sets the direction, so going there and back takes the same pair and
    // code with forward switched.
    const int c = forward ? code : -code;
    harmonics::LIB_TRANSMATA(m.n(), c, m.n(), c, m.data(), t.v.data(), t.u.data(), count);
}

void change_representation(int code, const TransformationPair& t, ShellMatrix& m, bool forward) {
    const int c = forward ? code : -code;
    harmonics::LIB_TRANSMATA(m.n(), c, m.n(), c, m.data(), t.v.data(), t.u.data(), 1);
}

void change_representation(int code, const TransformationPair& t, PoleMatrices& m, int count, bool forward) {
    const int c = forward ? code : -code;
    if (count < 1) return;
    harmonics::LIB_TRANSMATB(m.n(), c, m.n(), c, m.data(), t.v.data(), t.u.data(), count);
}

namespace {

// The label rows as the class tables of the averaging: one row of n entries
// per row of labels (missing entries belong to no class).
std::vector<int> class_table(int n, const std::vector<std::vector<int>>& labels) {
    // Rows shorter than n are filled with 0 and longer ones are cut: with n = 4, the labels {1, 1,
    // 2} become 1 1 2 0.
    std::vector<int> t(static_cast<std::size_t>(n) * labels.size(), 0);
    for (std::size_t r = 0; r < labels.size(); ++r)
        for (int i = 0; i < n && i < static_cast<int>(labels[r].size()); ++i)
            t[r * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = labels[r][static_cast<std::size_t>(i)];
    return t;
}

}  // namespace

void average_labels(MeshMatrix& m, const std::vector<std::vector<int>>& labels, int count) {
    const int n = m.n(), slots = m.last() + 2, sets = static_cast<int>(labels.size());
    if (n <= 0 || count <= 0 || sets == 0) return;
    const std::vector<int> t = class_table(n, labels);
    // The mesh has last() + 2 slots. When all are wanted, the averaging works directly on its
    // storage; a smaller count goes through a packed copy, and the slots from count on stay
    // untouched.
    if (count >= slots) {
        models::VUR_DEGAVR(m.data(), t, n, slots, sets);
        return;
    }
    // The first `count` slots only, in the layout of the averaging.
    std::vector<cplx> part(static_cast<std::size_t>(count) * n * n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            for (int w = 0; w < count; ++w)
                part[static_cast<std::size_t>(w + count * ((i - 1) + n * (j - 1)))] = m(w, i, j);
    models::VUR_DEGAVR(part, t, n, count, sets);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            for (int w = 0; w < count; ++w) m(w, i, j) = part[static_cast<std::size_t>(w + count * ((i - 1) + n * (j - 1)))];
}

void average_labels(ShellMatrix& m, const std::vector<std::vector<int>>& labels) {
    if (m.n() <= 0 || labels.empty()) return;
    models::VUR_DEGAVR2(m.data(), class_table(m.n(), labels), m.n(), 1, static_cast<int>(labels.size()));
}

void average_labels(PoleMatrices& m, const std::vector<std::vector<int>>& labels, int count) {
    // Limits the request to the matrices that exist, so a larger count averages all of them.
    const int c = std::min(count, m.count());
    if (m.n() <= 0 || c <= 0 || labels.empty()) return;
    models::VUR_DEGAVR2(m.data(), class_table(m.n(), labels), m.n(), c, static_cast<int>(labels.size()));
}

void hermitise(ShellMatrix& m) { models::LIB_HERMIT(m.data(), m.n()); }

}  // namespace impurity
