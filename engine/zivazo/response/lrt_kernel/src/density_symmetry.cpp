/*
 * Averages first-order densities over symmetry operations, in the spheres and for the plane waves
 * between them. The routines taking a BandModeSymmetry sum the rotated images of one density,
 * scale the sum and add a source term that is not rotated; their file versions read density and
 * source, call the array version and write the result back. The routines taking a MagnonSymmetry
 * handle a set of perturbations, where an operation can link one to another. The density rotations
 * are left to the responsesums functions, and their sums are gathered in separate arrays, so the
 * input stays intact for as long as it is read.
 */
#include "lrt_kernel/density_symmetry.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace lrt_kernel {

namespace {

std::string vector_text(const std::array<double, 3>& v) {
    std::ostringstream o;
    o.precision(10);
    o << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return o.str();
}

// The averages divide by the number of operations, so an empty list has to stop the run first.
void need_operations(const BandModeSymmetry& g, const char* routine) {
    if (g.ops.empty())
        engine::stop_in(routine, {"No operation of the group of q = " + vector_text(g.q) + " is listed."},
                        std::string("<") + routine + ">:: NOPQ = 0");
}

void need_size(std::size_t have, std::size_t want, const char* routine, const char* what) {
    if (have != want)
        engine::stop_in(routine, {std::string(what) + " holds " + std::to_string(have) + " values, " +
                                  std::to_string(want) + " were expected."});
}

}  // namespace

void LRT_SYMDRO(const responsesums::SphereRecordShape& s, const BandModeSymmetry& g, std::vector<cplx>& radial,
                std::vector<cplx>& local, std::span<const cplx> t_radial, std::span<const cplx> t_local) {
    need_operations(g, "LRT_SYMDRO");
    need_size(radial.size(), s.radial_size(), "LRT_SYMDRO", "The sphere density");
    need_size(local.size(), s.local_size(), "LRT_SYMDRO", "The occupation part");
    need_size(t_radial.size(), s.radial_size(), "LRT_SYMDRO", "The source term");
    need_size(t_local.size(), s.local_size(), "LRT_SYMDRO", "The source term's occupation part");
    // The rotated sum goes into zeroed arrays of its own, because each operation must act on the
    // density as it came in and not on one already partly averaged.
    std::vector<cplx> srad(radial.size()), socc(local.size());
    std::vector<responsesums::LittleGroupOp> ops(g.ops.size());
    for (std::size_t e = 0; e < g.ops.size(); ++e) {
        const QOperation& q = g.ops[e];
        responsesums::LittleGroupOp& op = ops[e];
        op.rot = q.rot;
        op.uspin = q.uspin;
        op.image = q.opatom;
        // Every atom gets the factor 1 here, in contrast to LRT_SYMDRHO, where each atom carries
        // its own phase.
        op.atom_factor.assign(static_cast<std::size_t>(s.natom), cplx(1.0));
    }
    responsesums::add_rotated_spheres(s, ops, radial, local, srad, socc, "LRT_SYMDRO");
    const double f = g.renfac / static_cast<double>(g.ops.size());
    for (int c = 1; c <= s.norbs; ++c)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                const auto sort = static_cast<std::size_t>(s.sort(a) - 1);
                const int lv = s.lmaxv[sort], lb = s.lmaxb[sort], nr = s.nrad[sort];
                // Only the harmonics and radial points of the atom's own sort are replaced, for
                // instance nine harmonics for lmaxv = 2. Entries of the record beyond them keep
                // their incoming values and receive no source term.
                for (int L = 1; L <= (lv + 1) * (lv + 1); ++L)
                    for (int r = 0; r <= nr; ++r) {
                        const std::size_t k = s.radial(r, L, a, j, c);
                        radial[k] = srad[k] * f + t_radial[k];
                    }
                // A sort with a negative lmaxb has no local elements to replace.
                if (lb < 0) continue;
                for (int e = 0; e < harmonics::lblock_length(lb); ++e) {
                    const std::size_t k = s.local(e, a, j, c);
                    local[k] = socc[k] * f + t_local[k];
                }
            }
}

void LRT_SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const BandModeSymmetry& g,
                std::vector<cplx>& dps, std::span<const cplx> t) {
    need_operations(g, "LRT_SYMDPS");
    // Waves are counted from 0 to NPLW for each spin and channel: NPLW = 10 with two spins and two
    // channels makes 11·4 = 44 values.
    const auto size = static_cast<std::size_t>(lat.pw->NPLW + 1) * static_cast<std::size_t>(nspin * norbs);
    need_size(dps.size(), size, "LRT_SYMDPS", "The interstitial density");
    need_size(t.size(), size, "LRT_SYMDPS", "The source term");
    std::vector<cplx> splw(size);
    // The kept images are optional, but if present there must be one list per operation in the
    // order of ops, because the loop picks both by the same index. Without them an empty span is
    // handed on.
    if (g.rotated_waves && g.rotated_waves->size() != g.ops.size())
        throw std::invalid_argument("LRT_SYMDPS: the kept plane-wave images are not those of the operations");
    for (std::size_t e = 0; e < g.ops.size(); ++e) {
        const QOperation& q = g.ops[e];
        responsesums::LittleGroupOp op;
        op.rot = q.rot;
        op.uspin = q.uspin;
        op.shift = q.optrans;
        const std::span<const int> rotated = g.rotated_waves ? std::span<const int>((*g.rotated_waves)[e]) : std::span<const int>();
        responsesums::add_rotated_interstitial(lat, op, nspin, norbs, dps, splw, "SYMDPS", rotated);
    }
    const double f = g.renfac / static_cast<double>(g.ops.size());
    // The source is added after the scaling, so neither renfac nor the averaging touches it.
    for (std::size_t k = 0; k < size; ++k) dps[k] = splw[k] * f + t[k];
}

namespace {

// Every entry of a sphere record: f(radial?, record index, point or element, L, atom, spin, channel).
template <class F>
void each_sphere_entry(const responsesums::SphereRecordShape& s, F&& f) {
    for (int c = 1; c <= s.norbs; ++c)
        for (int j = 1; j <= s.nspin; ++j)
            for (int a = 1; a <= s.natom; ++a) {
                for (int L = 1; L <= s.nlmv; ++L)
                    for (int r = 0; r <= s.nradmax; ++r) f(true, s.radial(r, L, a, j, c), r, L, a, j, c);
                for (int e = 1; e <= s.nloc; ++e) f(false, s.local(e - 1, a, j, c), e, 0, a, j, c);
            }
}

// The wave index runs fastest, then the spin, then the channel. With nplw = 10 and nspin = 2, the
// entry i = 3, j = 2, c = 1 lies at 3 + 11·1 = 14. Copying out and copying back must share this
// order.
std::size_t wave_index(int i, int j, int c, int nplw, int nspin) {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(nplw + 1) * static_cast<std::size_t>((j - 1) + nspin * (c - 1));
}

}  // namespace

// Resizes both arrays to the record and fills them from one group of the layout. set_sphere_part
// is the inverse and uses the same walk, so the two cannot disagree about where an entry lies.
void sphere_part(lrt_chi::DroLayout& d, char group, const responsesums::SphereRecordShape& s, std::vector<cplx>& radial,
                 std::vector<cplx>& local) {
    radial.assign(s.radial_size(), cplx());
    local.assign(s.local_size(), cplx());
    each_sphere_entry(s, [&](bool rad, std::size_t k, int i, int L, int a, int j, int c) {
        if (rad) radial[k] = d.rad(group, i, L, a, j, c);
        else local[k] = d.mat(group, i, a, j, c);
    });
}

void set_sphere_part(lrt_chi::DroLayout& d, char group, const responsesums::SphereRecordShape& s,
                     std::span<const cplx> radial, std::span<const cplx> local) {
    // Both lengths are checked ahead of the first assignment to the layout.
    need_size(radial.size(), s.radial_size(), "set_sphere_part", "The radial part");
    need_size(local.size(), s.local_size(), "set_sphere_part", "The local part");
    each_sphere_entry(s, [&](bool rad, std::size_t k, int i, int L, int a, int j, int c) {
        if (rad) d.rad(group, i, L, a, j, c) = radial[k];
        else d.mat(group, i, a, j, c) = local[k];
    });
}

void plane_wave_part(lrt_chi::DpsLayout& d, char group, int nplw, int nspin, int norbs, std::vector<cplx>& v) {
    v.assign(static_cast<std::size_t>(nplw + 1) * static_cast<std::size_t>(nspin * norbs), cplx());
    for (int c = 1; c <= norbs; ++c)
        for (int j = 1; j <= nspin; ++j)
            for (int i = 0; i <= nplw; ++i) v[wave_index(i, j, c, nplw, nspin)] = d.at(group, i, j, c);
}

void set_plane_wave_part(lrt_chi::DpsLayout& d, char group, int nplw, int nspin, int norbs, std::span<const cplx> v) {
    need_size(v.size(), static_cast<std::size_t>(nplw + 1) * static_cast<std::size_t>(nspin * norbs),
              "set_plane_wave_part", "The interstitial part");
    for (int c = 1; c <= norbs; ++c)
        for (int j = 1; j <= nspin; ++j)
            for (int i = 0; i <= nplw; ++i) d.at(group, i, j, c) = v[wave_index(i, j, c, nplw, nspin)];
}

// The density is group D on unit 33, the source group T on the main unit. The averaged density has
// to be back in group D of the layout before the write call, which names the same unit and group
// as the first read; the source is not written.
void LRT_SYMDRO(lrt_chi::DroFiles& dro, const lrt_chi::SphereSizes& sizes, const BandModeSymmetry& g) {
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(sizes);
    std::vector<cplx> rad, loc, trad, tloc;
    dro.call(33, 'R', 'D');
    sphere_part(dro.layout(), 'D', s, rad, loc);
    dro.call(lrt_chi::DroLayout::kMainUnit, 'R', 'T');
    sphere_part(dro.layout(), 'T', s, trad, tloc);
    LRT_SYMDRO(s, g, rad, loc, trad, tloc);
    set_sphere_part(dro.layout(), 'D', s, rad, loc);
    dro.call(33, 'W', 'D');
}

// Same sequence as for the spheres, with the density on unit 35.
void LRT_SYMDPS(lrt_chi::DpsFiles& dps, const responsesums::PlaneWaveLattice& lat, int nspin, int norbs,
                const BandModeSymmetry& g) {
    const int nplw = lat.pw->NPLW;
    std::vector<cplx> v, t;
    dps.call(35, 'R', 'D');
    plane_wave_part(dps.layout(), 'D', nplw, nspin, norbs, v);
    dps.call(lrt_chi::DpsLayout::kMainUnit, 'R', 'T');
    plane_wave_part(dps.layout(), 'T', nplw, nspin, norbs, t);
    LRT_SYMDPS(lat, nspin, norbs, g, v, t);
    set_plane_wave_part(dps.layout(), 'D', nplw, nspin, norbs, v);
    dps.call(35, 'W', 'D');
}

namespace {

// When this holds, LRT_SYMDRHO and MAG_SYMDPS return with their arrays untouched. State 5 is also
// the one state in which MAG_SYMKER acts.
bool magnon_skipped(const MagnonSymmetry& g) { return g.runtask_state == 5 || g.pfield / 10 != 0; }

void need_star(const MagnonSymmetry& g, const char* routine) {
    if (g.ops.empty())
        engine::stop_in(routine, {"No operation is listed for the star of q = " + vector_text(g.qvec) + "."},
                        std::string("<") + routine + ">:: NOPS_STAR = 0");
}

// The polarisation coefficient of target my and source myp under op.
cplx polarisation(const MagnonSymmetry& g, const StarOperation& op, int norbs, int my, int myp) {
    // Index 2 stands apart from the indices -1 to 1. each_term drops pairs in which only one of
    // the two is 2, so past this line both lie in the block for l = 1.
    if (norbs == 1 || (my == 2 && myp == 2)) return 1.0;
    if (norbs != 2) engine::TERMINATE("<LRT_SYMDRHO>:: WRONG STATEMENT EXECUTED!");
    const auto k = static_cast<std::size_t>(harmonics::lblock_index(1, my, myp));
    // The axial matrix is used as it stands for mnp, after one conversion for xyz and after a
    // second one with pol_axes for abc. The conjugate is returned in all three cases.
    if (g.poltask == "mnp") return std::conj(op.axial[k]);
    if (g.poltask != "xyz" && g.poltask != "abc") engine::TERMINATE("<MAG_SYMPTB> :: Wrong POLTASK");
    std::vector<cplx> x(10), y(10);
    harmonics::LIB_ROT3C1(op.axial, x, 10);
    if (g.poltask == "xyz") return std::conj(x[k]);
    harmonics::LIB_ROT3C2(x, y, 10, g.pol_axes);
    return std::conj(y[k]);
}

// The contributing (source slot, operation, coefficient) of target (my, iptb).
template <class Add>
void each_term(const MagnonSymmetry& g, int norbs, int my, int iptb, Add&& add) {
    for (int iptbp = 1; iptbp <= g.nptb; ++iptbp)
        for (int myp = -1; myp <= 2; ++myp) {
            // A source counts only if it is coupled to the target and its own task is active.
            if (g.couple(my, iptb, myp, iptbp) <= 1e-6 || g.task(myp, iptbp) <= 0) continue;
            if ((my == 2) != (myp == 2)) continue;
            if (myp != my && norbs == 1) continue;
            for (int o = 1; o <= static_cast<int>(g.ops.size()); ++o) {
                // An operation feeds a given target from just the one perturbation that opmap
                // names. opmap counts operations from 1, the vector ops from 0.
                if (g.opmap(o, iptb) != iptbp) continue;
                const StarOperation& op = g.ops[static_cast<std::size_t>(o - 1)];
                const cplx c = polarisation(g, op, norbs, my, myp);
                // A negligible coefficient would add nothing visible, so the rotation of a whole
                // record is spared.
                if (std::abs(c) <= 1e-10) continue;
                add(op, c, perturbation_slot(myp, iptbp));
            }
        }
}

double dot3(const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
cplx phase(double x) { return {std::cos(x), std::sin(x)}; }

}  // namespace

void LRT_SYMDRHO(const responsesums::SphereRecordShape& s, const MagnonSymmetry& g, PerturbationSpheres& rho) {
    if (magnon_skipped(g)) return;
    need_star(g, "LRT_SYMDRHO");
    // The divisor counts all operations, including those that each_term skips for a particular
    // source.
    const double f = g.val_renorm / static_cast<double>(g.ops.size());
    // Results are kept apart from rho because one slot can be the source of several targets;
    // storing a finished target at once would feed averaged data into the next.
    PerturbationSpheres out;
    out.radial.resize(rho.radial.size());
    out.local.resize(rho.local.size());
    for (int iptb = 1; iptb <= g.nptb; ++iptb)
        for (int my = -1; my <= 2; ++my) {
            if (g.task(my, iptb) <= 0) continue;
            std::vector<cplx> sr(s.radial_size()), sl(s.local_size());
            const auto& q = g.ptb_qvec[static_cast<std::size_t>(iptb - 1)];
            each_term(g, s.norbs, my, iptb, [&](const StarOperation& o, cplx c, std::size_t src) {
                responsesums::LittleGroupOp op;
                op.rot = o.rot;
                op.uspin = o.uspin;
                op.image = o.rot_atom;
                for (int a = 1; a <= s.natom; ++a) {
                    const auto& sh = o.rot_shift[static_cast<std::size_t>(a - 1)];
                    // The phase belongs to the target's wave vector and the atom's full shift, its
                    // own plus the translation of the operation. For t·q = 0.5 it is exp(iπ) = -1,
                    // which reverses the sign of c. The factors are pushed in the order of the
                    // atoms, so this loop must not skip one.
                    const std::array<double, 3> t{sh[0] + o.op_trans[0], sh[1] + o.op_trans[1], sh[2] + o.op_trans[2]};
                    op.atom_factor.push_back(c * phase(2.0 * std::numbers::pi * dot3(t, q)));
                }
                responsesums::add_rotated_sphere(s, op, rho.radial[src], rho.local[src], sr, sl, "LRT_SYMDRHO");
            });
            for (auto& v : sr) v *= f;
            for (auto& v : sl) v *= f;
            out.radial[perturbation_slot(my, iptb)] = std::move(sr);
            out.local[perturbation_slot(my, iptb)] = std::move(sl);
        }
    // A slot still empty here belongs to a target without an active task, and rho keeps its old
    // content there.
    for (std::size_t k = 0; k < out.radial.size(); ++k)
        if (!out.radial[k].empty()) {
            rho.radial[k] = std::move(out.radial[k]);
            rho.local[k] = std::move(out.local[k]);
        }
}

void MAG_SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const MagnonSymmetry& g,
                std::vector<std::vector<cplx>>& dps) {
    if (magnon_skipped(g)) return;
    need_star(g, "MAG_SYMDPS");
    const double f = g.val_renorm / static_cast<double>(g.ops.size());
    const auto size = static_cast<std::size_t>(lat.pw->NPLW + 1) * static_cast<std::size_t>(nspin * norbs);
    // As in LRT_SYMDRHO, the sources in dps must stay unchanged until the last target is done.
    std::vector<std::vector<cplx>> out(dps.size());
    for (int iptb = 1; iptb <= g.nptb; ++iptb)
        for (int my = -1; my <= 2; ++my) {
            if (g.task(my, iptb) <= 0) continue;
            std::vector<cplx> w(size);
            const auto& q = g.ptb_qvec[static_cast<std::size_t>(iptb - 1)];
            each_term(g, norbs, my, iptb, [&](const StarOperation& o, cplx c, std::size_t src) {
                responsesums::LittleGroupOp op;
                op.rot = o.rot;
                op.uspin = o.uspin;
                op.shift = o.op_trans;
                // Together the two phases are exp(2πi(q - qvec)·t). They cancel if the
                // perturbation's wave vector is qvec itself; a difference of (1, 0, 0) with t =
                // (0.5, 0, 0) gives -1.
                op.factor = c * phase(-2.0 * std::numbers::pi * dot3(g.qvec, o.op_trans)) *
                            phase(2.0 * std::numbers::pi * dot3(q, o.op_trans));
                // With NPLW = -1 there are no waves: w has no elements, nothing is rotated, and
                // the closing loop leaves the slot in dps alone.
                if (lat.pw->NPLW >= 0) responsesums::add_rotated_interstitial(lat, op, nspin, norbs, dps[src], w, "SYMDPS");
            });
            for (auto& v : w) v *= f;
            out[perturbation_slot(my, iptb)] = std::move(w);
        }
    for (std::size_t k = 0; k < out.size(); ++k)
        if (!out[k].empty()) dps[k] = std::move(out[k]);
}

void MAG_SYMKER(const MagnonSymmetry& g, std::vector<cplx>& eei_fs, std::vector<cplx>& eei_vel) {
    if (g.runtask_state != 5) return;
    // This check has to precede the division by n.
    need_star(g, "MAG_SYMKER");
    const double n = static_cast<double>(g.ops.size());
    for (auto* m : {&eei_fs, &eei_vel})
        for (auto& v : *m) {
            cplx sum;
            for (std::size_t o = 0; o < g.ops.size(); ++o) sum += v;
            v = sum / n;
        }
}

}  // namespace lrt_kernel
