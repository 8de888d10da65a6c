/*
 * Builds a text file of energy-resolved densities of states and local matrices, one energy point
 * at a time. Constructing GrfFile writes the header to a temporary file. For each energy point
 * VUR_GRFOUT is called once per k-point and appends products of left and right eigenvectors to
 * GrfProjections. VUR_GRFPOINT then weights and sums those records over bands and k-points,
 * rotates the result over the group, appends it to the file and empties the projections for the
 * next point. GrfFile::finish comes last and moves the file to its final name.
 */
#include "dmft_pass/grf_pass.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numkernels/symmetrise.h"
#include "platform/file_error.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// Turns a 1-based index into a vector offset. It also serves as a size: at(natom + 1) is natom
// elements.
std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

int lmaxb_of(const PassSettings& p, int atom) { return p.sort_lmaxb[at(p.atom_sort[at(atom)])]; }

// Pads with blanks to 40 characters and cuts anything longer, so the header labels keep one width.
std::string label40(std::string_view s) {
    std::string out(s);
    out.resize(40, ' ');
    return out;
}

// A free-format record: each item after one blank.
struct Record {
    std::string text;
    void add(long long v) { text += ' ' + kernels::list_directed_int(v); }
    void add(double v) { text += ' ' + kernels::list_directed_real(v); }
    void add(cplx v) { text += ' ' + kernels::list_directed_complex(v); }
};

// Each number takes two places and a blank, nine characters in all. With the 12 blanks that follow
// in the header this makes 21, the same as I5 plus 16 or E14.7 plus 7, so the labels line up.
std::string three_ints(const std::array<int, 3>& v) {
    std::string out;
    for (int x : v) out += kernels::format_I(x, 2) + ' ';
    return out;
}

// The stream buffers, so a full disk may show up here only some lines later; finish() makes the
// last check.
void put(std::ostream& out, const std::string& line, const std::filesystem::path& path) {
    out << line << '\n';
    if (!out) throw platform::FileError("Cannot write " + path.string());
}

}  // namespace

double grf_mesh(const GrfSettings& g, int i) {
    // A mesh of no intervals is its one point emin.
    if (g.nenrgrf == 0) return g.emin;
    // nenrgrf counts intervals, so i runs from 0 to nenrgrf and there is one more point than
    // intervals. With emin -1, emax 1 and nenrgrf 4, i = 3 gives -1 + 3 * 2 / 4 = 0.5.
    return g.emin + static_cast<double>(i) * (g.emax - g.emin) / static_cast<double>(g.nenrgrf);
}

// Tabulates for each atom and l whether the basis has the channel, and its number n. Absent
// channels are kept as zeros so that the position in the inner vector is l itself. The header, the
// record count and the summation loops all rely on this table.
GrfChannels grf_channels(const PassSettings& p, const GrfSettings& g) {
    GrfChannels c;
    c.present.resize(at(p.natom + 1));
    c.n.resize(at(p.natom + 1));
    for (int a = 1; a <= p.natom; ++a) {
        const int lmax = lmaxb_of(p, a), sort = p.atom_sort[at(a)];
        for (int l = 0; l <= lmax; ++l) {
            int present = 0, n = 0;
            for (int t = 1; t <= p.nkap; ++t)
                if (p.basis_channel(l, a, t)) {
                    present = 1;
                    // With several t present the last one sets n. For l = 2 and mqn 0 this gives
                    // 3.
                    n = l + g.mqn(l, t, sort) + 1;
                }
            c.present[at(a)].push_back(present);
            c.n[at(a)].push_back(n);
        }
    }
    return c;
}

// Everything goes to target + ".tmp", so a file already at the target stays as it was until
// finish() renames over it.
GrfFile::GrfFile(std::filesystem::path target, const PassSettings& p, const GrfSettings& g)
    : target_(std::move(target)) {
    temp_ = target_;
    temp_ += ".tmp";
    std::error_code ec;
    // The error code is ignored on purpose: a missing leftover is the normal case, and the open
    // below reports a path that cannot be written.
    std::filesystem::remove(temp_, ec);
    out_.open(temp_, std::ios::out | std::ios::trunc);
    if (!out_) throw platform::FileError("Cannot create " + temp_.string());

    put(out_, " <FILE=GRFFILE,INPUT=MODERN>", temp_);
    put(out_, std::string(52, '*'), temp_);
    put(out_, " <SECTION=CTRL>              ! CONTROL PARAMETERS:", temp_);
    put(out_, " nEnrGRF=" + kernels::format_I(g.nenrgrf, 5) + std::string(16, ' ') + label40("! Energy mesh for G(w)"),
        temp_);
    put(out_, " EminGRF=" + kernels::format_E(grf_mesh(g, 0), 14, 7) + std::string(7, ' ') +
                  label40("! Min.Energy (Ry) for G(E)"),
        temp_);
    // Taken from the mesh and not from emax: with nenrgrf 0 both limits come out as emin, the one
    // point that is computed.
    put(out_, " EmaxGRF=" + kernels::format_E(grf_mesh(g, g.nenrgrf), 14, 7) + std::string(7, ' ') +
                  label40("! Max.Energy (Ry) for G(E)"),
        temp_);
    put(out_, " nDiv(:)=" + three_ints(g.ndiv) + std::string(12, ' ') + label40("! Tetrahedron mesh"), temp_);
    put(out_, " nDiw(:)=" + three_ints(g.ndiw) + std::string(12, ' ') + label40("! Tetrahedron mesh for weights"),
        temp_);
    put(out_, " <SECTION=DATA>              ! G(W) DATA:", temp_);

    Record r;
    for (int v : {p.natom, g.nsort, p.nspin, p.norbs}) r.add(static_cast<long long>(v));
    for (int a = 1; a <= p.natom; ++a) r.add(static_cast<long long>(p.atom_sort[at(a)]));
    for (int s = 1; s <= g.nsort; ++s) r.add(static_cast<long long>(p.sort_lmaxb[at(s)]));
    // Number of atoms of each sort. With atom_sort 1, 2, 2 and nsort 2 the record gets 1 and 2.
    for (int s = 1; s <= g.nsort; ++s)
        r.add(static_cast<long long>(std::count(p.atom_sort.begin(), p.atom_sort.begin() + p.natom, s)));
    r.add(g.efermi);
    r.add(grf_mesh(g, 0));
    r.add(grf_mesh(g, g.nenrgrf));
    r.add(static_cast<long long>(g.nenrgrf));
    put(out_, r.text, temp_);

    std::string names;
    for (int s = 1; s <= g.nsort; ++s) {
        // A sort without a name gets ten blanks, so the fixed columns still count off the sorts.
        std::string name = s <= static_cast<int>(g.sort_name.size()) ? g.sort_name[at(s)] : std::string();
        name.resize(10, ' ');
        names += name;
        // Five names fill a line and the last sort closes a shorter one: 7 sorts give lines of 5
        // and 2.
        if (s % 5 == 0 || s == g.nsort) {
            put(out_, names, temp_);
            names.clear();
        }
    }

    const GrfChannels c = grf_channels(p, g);
    // Two lines: the presence flags of all atoms, then their n values in the same atom and l
    // order.
    for (const auto* table : {&c.present, &c.n}) {
        Record rec;
        for (const auto& atom : *table)
            for (int v : atom) rec.add(static_cast<long long>(v));
        put(out_, rec.text, temp_);
    }
}

// Without a successful finish(), as when an exception unwinds the pass, the partial temporary file
// is removed and the target is left alone.
GrfFile::~GrfFile() {
    if (finished_) return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

void GrfFile::finish() {
    out_.flush();
    out_.close();
    // Tested after the close, since buffered data may fail to reach the disk only then. The rename
    // must wait for this test, or a truncated file could replace the target.
    if (!out_) throw platform::FileError("Cannot write " + temp_.string());
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) throw platform::FileError("Cannot rename " + temp_.string() + " to " + target_.string() + ": " + ec.message());
    // Set only after the rename, so that a throw above still lets the destructor delete the
    // temporary file.
    finished_ = true;
}

// Appends the records of one k-point to proj. The order of the loops (spin block, atom, l) is a
// contract with VUR_GRFPOINT, which finds records by counting and not by a label.
void VUR_GRFOUT(const PassLayout& layout, const PassSettings& p, std::span<const cplx> L, std::span<const cplx> X,
                GrfProjections& proj, engine::MemoryBook* memory, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    const int nb = p.nbas + layout.nextra();
    const std::size_t M = static_cast<std::size_t>(layout.order());
    if (L.size() < M * M || X.size() < M * M)
        engine::stop_in("VUR_GRFOUT", {"The eigenvector matrices are smaller than the k-matrix."});
    const bool flips = p.norbs == 2 && proj.spin_flips;
    // The record of channel (l, a): row spin r of L, column spin c of X
    // (for norbs 1 both the eigenvector's own spin s).
    auto project = [&](int l, int a, int r, int c) {
        const int d = 2 * l + 1;
        // Layout, fastest first: m1, m2, band, spin. For l = 1 the element m1 = 0, m2 = 1 sits at
        // (0 + 1) + 3 * (1 + 1) = 7 within its band's block.
        std::vector<cplx> rec(static_cast<std::size_t>(d * d) * static_cast<std::size_t>(nb) * p.nspin);
        // Higher shells still return a full record of zeros, so the record count keeps matching
        // the channel table.
        if (l > 3) return rec;
        for (int s = 1; s <= p.nspin; ++s)
            for (int i = 1; i <= nb; ++i) {
                // Eigenvectors alternate in spin: with nspin 2, band i = 3 of spin s = 1 is the
                // fifth column, offset 4 * M. VUR_GRFPOINT numbers the weights the same way.
                const std::size_t col = M * static_cast<std::size_t>(p.nspin * (i - 1) + s - 1);
                const int rs = p.norbs == 1 ? s : r, cs = p.norbs == 1 ? s : c;
                cplx* out = rec.data() + static_cast<std::size_t>(d * d) * static_cast<std::size_t>(i - 1 + nb * (s - 1));
                for (int t = 1; t <= p.nkap; ++t) {
                    if (!p.basis_channel(l, a, t)) continue;
                    for (int m2 = -l; m2 <= l; ++m2) {
                        const cplx x = X[col + at(layout.idxbas(l, m2, a, t, cs))];
                        // L enters without conjugation, and both factors take the same t; the
                        // contributions of the different t are summed into one block.
                        for (int m1 = -l; m1 <= l; ++m1)
                            out[(m1 + l) + d * (m2 + l)] += L[col + at(layout.idxbas(l, m1, a, t, rs))] * x;
                    }
                }
            }
        return rec;
    };
    double bytes = 0.0;
    for (int j = 1; j <= p.norbs; ++j)
        for (int a = 1; a <= p.natom; ++a) {
            const int lmax = lmaxb_of(p, a);
            for (int l = 0; l <= lmax; ++l) {
                bool present = false;
                for (int t = 1; t <= p.nkap; ++t) present = present || p.basis_channel(l, a, t);
                if (!present) continue;
                proj.records.push_back(project(l, a, j, j));
                bytes += 16.0 * static_cast<double>(proj.records.back().size());
                if (flips) {
                    // 3 - j is the other spin. Flips are pushed in step with records, so one
                    // counter addresses both lists later.
                    proj.flips.push_back(project(l, a, j, 3 - j));
                    bytes += 16.0 * static_cast<double>(proj.flips.back().size());
                }
            }
        }
    const double mb = engine::MemoryBook::megabytes(bytes);
    if (memory) memory->add(mb, "VUR_GRFOUT");
    // Summed over the k-points even without a memory book, and given back as one amount in
    // VUR_GRFPOINT.
    proj.booked_mb += mb;
}

// Handles energy point i after VUR_GRFOUT has run for all in.nkp k-points. It consumes proj, so it
// can be called only once per filling.
void VUR_GRFPOINT(int i, const PassLayout& layout, const PassSettings& p, const GrfSettings& g,
                  const GrfPointInput& in, GrfProjections& proj, GrfFile& file, engine::MemoryBook* memory) {
    const GrfChannels c = grf_channels(p, g);
    const int nb = p.nbas + layout.nextra();

    std::vector<double> D(at(p.nspin + 1), 0.0);
    for (int s = 1; s <= p.nspin; ++s) {
        double sum = 0.0;
        for (int k = 1; k <= in.nkp; ++k)
            for (int ib = 1; ib <= nb; ++ib) {
                const int n = s + (ib - 1) * p.nspin;
                sum += in.wgrf(n, k).imag() * in.bnorm(n, k).real();
            }
        // Density of states as -Im/pi of the weights, each scaled by the real part of the band
        // norm.
        D[at(s)] = -sum / kPi;
    }
    // Covers both spin counts: for nspin 1 front and back are the same element and the total is
    // D(1); for nspin 2 it is D(1) + D(2). With 1.5 and 2.5 the total is 4, and norbs 2 then
    // stores 2 in each.
    const double total = p.nspin * 0.5 * (D.front() + D.back());
    if (!std::isfinite(total))
        engine::stop_in("VUR_GRFPOINT", {"The density of states is not a finite number at energy point " +
                                         std::to_string(i) + "."});
    // Spin-orbit bands carry both spins: only their total is a density.
    if (p.norbs == 2) D.front() = D.back() = 0.5 * total;
    Record head;
    head.add(grf_mesh(g, i));
    // One zero per spin stands between the energy and the densities, so the record has 1 + 2 *
    // nspin numbers, five for nspin 2.
    for (int s = 1; s <= p.nspin; ++s) head.add(0.0);
    for (double d : D) head.add(d);
    put(file.stream(), head.text, file.temporary());
    Record listing;
    listing.add(grf_mesh(g, i));
    listing.add(total);
    engine::write_line(listing.text);

    // Per k-point the records come in the order VUR_GRFOUT wrote them.
    std::size_t per_k = 0;
    for (int a = 1; a <= p.natom; ++a)
        for (int v : c.present[at(a)]) per_k += static_cast<std::size_t>(v);
    per_k *= static_cast<std::size_t>(p.norbs);
    // A missing or surplus k-point would shift every later record onto a wrong channel, so the
    // count must match exactly. Three present channels, norbs 2 and 10 k-points need 60 records.
    if (proj.records.size() != per_k * static_cast<std::size_t>(in.nkp))
        engine::stop_in("VUR_GRFPOINT", {"The projection records do not match the k-points of the pass: " +
                                         std::to_string(proj.records.size()) + " records, " +
                                         std::to_string(per_k * static_cast<std::size_t>(in.nkp)) + " expected."},
                        "File does not exist");
    const bool spin_orbit = p.norbs == 2;
    if (spin_orbit && p.nspin != 2)
        engine::stop_in("VUR_GRFPOINT", {"Spin-orbit coupling (norbs 2) needs two spins; the pass has nspin = " +
                                         std::to_string(p.nspin) + "."});
    // Flips are gathered only if proj.spin_flips was set before VUR_GRFOUT ran.
    if (spin_orbit && proj.flips.size() != proj.records.size())
        engine::stop_in("VUR_GRFPOINT", {"The spin-flip projections do not match the k-points of the pass: " +
                                         std::to_string(proj.flips.size()) + " records, " +
                                         std::to_string(proj.records.size()) + " expected.",
                                         "With spin-orbit coupling the local matrices cannot be rotated without them."});

    numkernels::LocalMatrixShape shape;
    shape.nlmbg = harmonics::lblock_length(std::max(layout.lmx(), 0));
    shape.natd = p.natom;
    shape.nspd = p.nspin;
    shape.natom = p.natom;
    shape.nspin = p.nspin;
    shape.norbs = p.norbs;
    shape.atom_sort = p.atom_sort;
    shape.sort_lmax = p.sort_lmaxb;
    for (int a = 1; a <= p.natom; ++a) {
        std::vector<int> sh;
        // Shells above l = 3 hold only zeros from VUR_GRFOUT, so they are marked as absent for the
        // rotation.
        for (std::size_t l = 0; l < c.present[at(a)].size(); ++l)
            sh.push_back(l <= 3 ? c.present[at(a)][l] : 0);
        shape.icorat.push_back(std::count(sh.begin(), sh.end(), 1) > 0 ? 1 : 0);
        shape.icorsh.push_back(std::move(sh));
    }
    std::vector<cplx> A(shape.size());

    // Block j of a k-point adds to spin e = j (norbs 2) or to the
    // eigenvector's spin (norbs 1); a spin-flip block j goes to the slot of
    // row spin j, kind 2, as the true block: it is never written, so it
    // needs none of the stored form's factors.
    auto add = [&](const std::vector<cplx>& P, int k, int a, int l, int j, int kind) {
        const int d = 2 * l + 1;
        for (int s = 1; s <= p.nspin; ++s) {
            const int e = p.norbs == 1 ? s : j;
            for (int ib = 1; ib <= nb; ++ib) {
                // Same -1/pi factor as in the density above, but without the band norm. Bands of
                // negligible weight are skipped to save the inner loops.
                const double w = in.wgrf(s + (ib - 1) * p.nspin, k).imag() / -kPi;
                if (std::abs(w) <= 1e-12) continue;
                const cplx* src = P.data() + static_cast<std::size_t>(d * d) * static_cast<std::size_t>(ib - 1 + nb * (s - 1));
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1)
                        A[shape.index(harmonics::lblock_index(l, m1, m2), a, e, kind)] += w * src[(m1 + l) + d * (m2 + l)];
            }
        }
    };
    // The loops below repeat the push order of VUR_GRFOUT, with k-points outermost. r moves on
    // only for present channels; changing either nest means changing both.
    std::size_t r = 0;
    for (int k = 1; k <= in.nkp; ++k)
        for (int j = 1; j <= p.norbs; ++j)
            for (int a = 1; a <= p.natom; ++a)
                for (int l = 0; l < static_cast<int>(c.present[at(a)].size()); ++l) {
                    if (c.present[at(a)][static_cast<std::size_t>(l)] == 0) continue;
                    add(proj.records[r], k, a, l, j, 1);
                    if (spin_orbit) add(proj.flips[r], k, a, l, j, 2);
                    ++r;
                }
    // The sums now live in A, so the records are freed before the rotation. Clearing them also
    // lets the next energy point start its count from zero.
    if (memory) memory->release(proj.booked_mb);
    proj.records.clear();
    proj.flips.clear();
    proj.booked_mb = 0.0;

    // Without spin-orbit coupling spin takes no part in the rotations; with
    // it every element turns the spin with the orbitals.
    if (in.rot && in.group && std::count(shape.icorat.begin(), shape.icorat.end(), 1) > 0) {
        std::vector<cplx> w(A.size());
        if (spin_orbit) {
            numkernels::VUR_BLKACC2(*in.rot, *in.group, shape, A, w, 1.0, {});
        } else {
            // Works on a copy so the caller's group keeps its spin matrices. Elements 0 and 3
            // become 1, the others 0, which is the 2 x 2 identity for each operation.
            numkernels::SpaceGroup spinless = *in.group;
            for (int op = 0; op < spinless.NGRP; ++op)
                for (int q = 0; q < 4; ++q)
                    spinless.USPINGRP[static_cast<std::size_t>(4 * op + q)] = q == 0 || q == 3 ? 1.0 : 0.0;
            numkernels::VUR_BLKACC2(*in.rot, spinless, shape, A, w, 1.0, {});
        }
    }

    // Only kind 1 is written; the spin-flip part was needed just for the rotation. Each present
    // channel gives one line of (2l + 1)^2 complex numbers, 25 for l = 2.
    for (int e = 1; e <= p.nspin; ++e)
        for (int a = 1; a <= p.natom; ++a)
            for (int l = 0; l < static_cast<int>(c.present[at(a)].size()); ++l) {
                if (c.present[at(a)][static_cast<std::size_t>(l)] == 0) continue;
                Record rec;
                const int off = harmonics::lblock_offset(l);
                for (int x = 0; x < (2 * l + 1) * (2 * l + 1); ++x) rec.add(A[shape.index(off + x, a, e, 1)]);
                put(file.stream(), rec.text, file.temporary());
            }
}

}  // namespace devuzu6
