/*
 * Builds the density-of-states text in memory and hands it to replace_task_file as the last step.
 * For an energy of the mesh, write_dos_file first asks weights.totals for the spin sums, then
 * reads the projection file from its start and adds the projections times weights.weight into
 * blocks per spin channel, atom and l, which group_average symmetrises before they are written.
 * The order matters: WRIDOS ties both callbacks to one weights object, which totals fills and
 * weight reads. States are numbered nspin (b - 1) + s, with b and s counted from 1.
 */
#include "results/dos_file.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "lrt_chi/record_stream.h"
#include "numkernels/space_group.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cmath>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The l-blocks of one spin channel: [atom - 1][l] of (2l + 1)^2 values,
// m1 fastest.
using ChannelBlocks = std::vector<std::vector<std::vector<cplx>>>;

// Channels that are switched off keep an empty vector, so a loop over a block's values passes them
// by while the [atom - 1][l] indexing still holds.
ChannelBlocks empty_blocks(const bands::WriterStructure& s, const ResultChannels& c) {
    ChannelBlocks b(at(s.natom));
    for (int a = 1; a <= s.natom; ++a) {
        b[at(a - 1)].resize(at(std::max(0, s.lmaxb_of_atom(a) + 1)));
        for (int l = 0; l <= s.lmaxb_of_atom(a); ++l)
            if (c.on(a, l)) b[at(a - 1)][at(l)].assign(at((2 * l + 1) * (2 * l + 1)), cplx{});
    }
    return b;
}

// (1/Nop) sum_g conj(D_g) A(g a) D_g^T for every channel.
ChannelBlocks group_average(const DosFileSettings& s, const ChannelBlocks& A) {
    const bands::WriterStructure& ws = *s.structure;
    ChannelBlocks S = empty_blocks(ws, s.channels);
    // Without both the group and its rotation matrices the sum has one term with the unit matrix,
    // and the result equals A.
    const bool rotate = s.group && s.rotations;
    const int nop = rotate ? s.group->NGRP : 1;
    for (int g = 1; g <= nop; ++g) {
        const cplx* drot = rotate ? s.rotations->u(s.group->irgrp(g)).data() : nullptr;
        for (int a = 1; a <= ws.natom; ++a) {
            const int image = drot ? s.group->ipatom(a, g) : a;
            for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                if (!s.channels.on(a, l)) continue;
                const int d = 2 * l + 1;
                auto D = [&](int m, int mp) -> cplx {
                    if (!drot) return m == mp ? 1.0 : 0.0;
                    return drot[harmonics::lblock_index(l, m, mp)];
                };
                // The source is the block of the atom that operation g pairs with a, so that atom
                // must have the same channel switched on and hold the same d x d values.
                const auto& src = A[at(image - 1)][at(l)];
                auto& dst = S[at(a - 1)][at(l)];
                // The first index runs fastest: for l = 1 (d = 3), m3 = -1 and m4 = 0 pick element
                // 0 + 3 * 1 = 3.
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1) {
                        cplx sum{};
                        for (int m4 = -l; m4 <= l; ++m4)
                            for (int m3 = -l; m3 <= l; ++m3)
                                sum += std::conj(D(m1, m3)) * src[at(m3 + l + d * (m4 + l))] * D(m2, m4);
                        dst[at(m1 + l + d * (m2 + l))] += sum;
                    }
            }
        }
    }
    for (auto& atom : S)
        for (auto& block : atom)
            for (cplx& v : block) v /= static_cast<double>(nop);
    return S;
}

}  // namespace

std::vector<double> dos_mesh(const DosFileSettings& s, const ResultBands& bands) {
    // A zero or negative count gives a mesh of one energy, its lower end.
    const int n = std::max(0, s.nenrdos);
    double lo = s.emin, hi = s.emax;
    if (std::abs(hi - lo) <= 1e-10) {
        // The starting limits lie far outside band energies, so the first state read replaces
        // both. The scan begins at band 1, not at the window's first band, to match the states the
        // DOS sums.
        double emin = 1e15, emax = -1e15;
        for (int ik = 1; ik <= bands.nk; ++ik)
            for (int b = 1; b <= bands.last; ++b)
                for (int sp = 1; sp <= bands.nspin; ++sp) {
                    const double e = bands.energy(bands.nspin * (b - 1) + sp, ik);
                    emin = std::min(emin, e);
                    emax = std::max(emax, e);
                }
        if (s.efermi == 0.0) {
            lo = emin;
            hi = emax;
        } else {
            // For example, E_F = 0.43 rounds to 0.4 and the mesh runs from -0.1 to 0.9.
            const double r = zivazo::REL_ROUND1(s.efermi);
            lo = r - 0.5;
            hi = r + 0.5;
        }
    }
    std::vector<double> e(at(n + 1));
    // Both ends belong to the mesh: -1 to 1 with n = 100 gives 101 energies, 0.02 apart. With n =
    // 0 the division is left out.
    const double step = n == 0 ? 0.0 : (hi - lo) / n;
    for (int i = 0; i <= n; ++i) e[at(i)] = lo + i * step;
    return e;
}

std::vector<double> dos_mesh(const DosFileSettings& s, const TbBandPass& pass) { return dos_mesh(s, result_bands(pass)); }

void write_dos_file(const DosFileSettings& s, const ResultBands& bands, const DosWeights& weights) {
    const bands::WriterStructure& ws = *s.structure;
    require_projection_file(bands.projections);
    const std::vector<double> mesh = dos_mesh(s, bands);
    const int nspin = bands.nspin, norbs = bands.norbs, nb = bands.nb;

    std::string out;
    append_result_header(out, "DOSFILE");
    bands::append_line(out, control_int_line("nEnrDOS=", s.nenrdos, 5, 16, "! Energy mesh for DOS"));
    // These are the ends of the mesh in use, not s.emin and s.emax: an automatic range is written
    // as the numbers it came to, so a run that reads the lines back gets a fixed range.
    bands::append_line(out, control_real_line("EminDOS=", mesh.front(), 7, "! Min.Energy (Ry) for DOS"));
    bands::append_line(out, control_real_line("EmaxDOS=", mesh.back(), 7, "! Max.Energy (Ry) for DOS"));
    bands::append_line(out, control_divisions_line("nDiv(:)=", s.ndiv, "! Tetrahedron mesh"));
    bands::append_line(out, control_divisions_line("nDiw(:)=", s.ndiw, "! Tetrahedron mesh for weights"));
    bands::append_line(out, bands::section_line("<SECTION=DATA>", "! DOS DATA:"));
    {
        bands::FreeRecord r(out);
        put_structure_prefix(r, ws);
        r << s.efermi << mesh.front() << mesh.back() << s.nenrdos;
    }
    append_structure_lists(out, ws, s.channels);

    std::vector<double> tos(at(nspin)), dos(at(nspin));
    for (double e : mesh) {
        // Must come before the calls of weights.weight below, which return the weights of the
        // energy last passed to totals.
        weights.totals(e, tos, dos);
        {
            bands::FreeRecord r(out);
            r << e;
            for (int sp = 0; sp < nspin; ++sp) r << tos[at(sp)];
            for (int sp = 0; sp < nspin; ++sp) r << dos[at(sp)];
        }
        std::vector<ChannelBlocks> A(at(nspin), empty_blocks(ws, s.channels));
        // A new reader for each energy starts again at the first k-point; the sums in A also start
        // from zero. Projections are held for one k-point at a time, at the price of reading the
        // file once per energy.
        lrt_chi::RecordReader file(bands.projections, "WRIDOS");
        for (int ik = 1; ik <= bands.nk; ++ik) {
            // P[i - 1][atom - 1][l]: band, spin after the l-block elements.
            std::vector<ChannelBlocks> P(at(norbs));
            // The loops follow the order of the records in the file: block, atom, l. A channel
            // that is off has no record, so skipping it must not read one.
            for (int i = 1; i <= norbs; ++i) {
                P[at(i - 1)].resize(at(ws.natom));
                for (int a = 1; a <= ws.natom; ++a) {
                    P[at(i - 1)][at(a - 1)].resize(at(std::max(0, ws.lmaxb_of_atom(a) + 1)));
                    for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                        if (!s.channels.on(a, l)) continue;
                        auto& rec = P[at(i - 1)][at(a - 1)][at(l)];
                        // The record holds nb bands of every spin, even when the sum below stops
                        // earlier at bands.last.
                        rec.resize(at(bands.projection_values(l)));
                        file.record(std::span<cplx>(rec), "projections of k-point " + std::to_string(ik));
                    }
                }
            }
            for (int sg = 1; sg <= nspin; ++sg)
                for (int b = 1; b <= bands.last; ++b) {
                    const double w = weights.weight(nspin * (b - 1) + sg, ik);
                    // States with a negligible weight add nothing visible, and skipping them here
                    // saves the loops over blocks, atoms and channels.
                    if (std::abs(w) <= 1e-12) continue;
                    for (int i = 1; i <= norbs; ++i) {
                        // With norbs = 1 the state's spin picks the channel. With two spinor
                        // blocks the block picks it, and the states of both sg values add into the
                        // same channel; A has nspin entries, so norbs must not exceed nspin.
                        const int ch = norbs == 1 ? sg : i;
                        for (int a = 1; a <= ws.natom; ++a)
                            for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                                if (!s.channels.on(a, l)) continue;
                                const std::size_t dd = at((2 * l + 1) * (2 * l + 1));
                                const auto& rec = P[at(i - 1)][at(a - 1)][at(l)];
                                auto& acc = A[at(ch - 1)][at(a - 1)][at(l)];
                                // Start of the state's block, with matrix elements fastest, then
                                // band, then spin: for l = 1 (dd = 9), nb = 4, b = 2 and sg = 2 it
                                // is 9 * (1 + 4) = 45.
                                const std::size_t base = dd * (at(b - 1) + at(nb) * at(sg - 1));
                                for (std::size_t x = 0; x < dd; ++x) acc[x] += w * rec[base + x];
                            }
                    }
                }
        }
        for (int sp = 1; sp <= nspin; ++sp) {
            // The average needs the finished sums over k-points and bands of all atoms, since it
            // mixes the blocks of an atom with those of its images.
            const ChannelBlocks S = group_average(s, A[at(sp - 1)]);
            for (int a = 1; a <= ws.natom; ++a)
                for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                    if (!s.channels.on(a, l)) continue;
                    bands::FreeRecord r(out);
                    for (const cplx& x : S[at(a - 1)][at(l)]) r << x;
                }
        }
    }
    bands::replace_task_file(s.file, out);
}

void WRIDOS(const DosFileSettings& s, const TbBandPass& pass, const TbIntegration& in) {
    const int nspin = pass.settings().nspin;
    tetrahedra::BandWeights w, velocity_weights;
    DosWeights d;
    // TTRINT leaves the state weights of this energy in w, where d.weight finds them. TTRVEL
    // supplies the totals and gets a weights object of its own, so that w is not overwritten.
    d.totals = [&](double e, std::vector<double>& tos, std::vector<double>& dos) {
        TTRINT(e, 0, pass, in, w);
        const bands::TtrvelResult v = TTRVEL(e, 1, pass, in, velocity_weights);
        for (int sp = 0; sp < nspin; ++sp) {
            tos[at(sp)] = v.toss[at(sp)];
            dos[at(sp)] = v.doss[at(sp)];
        }
    };
    // Both callbacks refer to locals of this function, so d must not outlive the call;
    // write_dos_file uses them before it returns.
    d.weight = [&w](int j, int k) { return w.dos(j, k); };
    write_dos_file(s, result_bands(pass), d);
}

}  // namespace devuzu6
