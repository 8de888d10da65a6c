/*
 * Builds start densities for a wave vector q from records stored on a mesh of q-points. LRT_INTDPS
 * (plane waves) and LRT_INTDRO (spheres) find the tetrahedron around q and add up its corners with
 * their weights. For each corner DRO_INSFILES or INTFILES reads the stored polarisations that the
 * corner's symmetry operation mixes into the wanted one, and rotates them into place.
 * interpolation_doubts turns a doubtful interpolation into lines of text, and the put_record
 * functions write a flat record back through the same walkers that read it.
 */
#include "lrt_scf/stored_densities.h"

#include "lrt_chi/stored_displacement.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/specfun.h"
#include "responsesums/little_group.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lrt_scf {

namespace {

// Counts decimal digits by repeated division: 120 gives 12, then 1, so 3. Zero counts as one
// digit.
int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

const char* letter(int my) { return my == -1 ? "m" : my == 0 ? "z" : "p"; }

std::string pair_text(int my, int iptb) { return "(" + std::to_string(my) + ", " + std::to_string(iptb) + ")"; }

// The three parts of each stored record, in the files' order.
constexpr char kParts[3] = {'D', 'T', 'G'};

// Visits every element of one part of a stored sphere record beside its slot in the flat arrays of a
// SphereRecord, so that reading (stored to flat) and writing (flat to stored) walk one layout.
template <class Flat, class Visit>
void walk_sphere_record(const responsesums::SphereRecordShape& shape, const lrt_chi::SphereSizes& sizes,
                        lrt_chi::DroLayout& d, char part, Flat& rad, Flat& loc, Visit visit) {
    // The walk counts channels, spins, atoms, harmonics and sorts from one, as the stored layout
    // does, hence the - 1 on the per-sort tables. An atom is visited just up to its own sort's
    // limits: lmaxv = 2 gives harmonics 1 to 9. Slots of the flat arrays beyond those limits keep
    // what the caller put there, which is why callers start from zeros.
    for (int c = 1; c <= sizes.norbs; ++c)
        for (int s = 1; s <= sizes.nspin; ++s)
            for (int a = 1; a <= sizes.natom; ++a) {
                const int t = shape.sort(a);
                const int lv = sizes.lmaxv[static_cast<std::size_t>(t - 1)], nr = sizes.nrad[static_cast<std::size_t>(t - 1)];
                for (int L = 1; L <= (lv + 1) * (lv + 1); ++L)
                    for (int r = 0; r <= nr; ++r) visit(rad[shape.radial(r, L, a, s, c)], d.rad(part, r, L, a, s, c));
                // The local part is one packed list of lmaxb-blocked elements, counted from one in
                // the record and from zero in the flat array.
                const int ne = lrt_chi::lblocked_length(sizes.lmaxb[static_cast<std::size_t>(t - 1)]);
                for (int e = 1; e <= ne; ++e) visit(loc[shape.local(e - 1, a, s, c)], d.mat(part, e, a, s, c));
            }
}

// The same for one part of a stored interstitial record: plane waves 0..nplw per spin and orbital channel.
template <class Flat, class Visit>
void walk_plane_wave_record(int nplw, int ns, int no, lrt_chi::DpsLayout& d, char part, Flat& flat, Visit visit) {
    // The flat index runs over waves first, then spins, then channels. With nplw = 9 and ns = 2,
    // wave 3 of spin 2 in channel 1 sits at 3 + 10 * (1 + 2 * 0) = 13.
    for (int c = 1; c <= no; ++c)
        for (int s = 1; s <= ns; ++s)
            for (int g = 0; g <= nplw; ++g)
                visit(flat[static_cast<std::size_t>(g + (nplw + 1) * ((s - 1) + ns * (c - 1)))], d.at(part, g, s, c));
}

// The source wave of each target wave n when the target's waves are
// counted from a wave vector D (a reciprocal-lattice vector, Cartesian)
// beyond the rotated stored point: the image R^-1 (G_n + D), or -1 where
// that image lies outside the plane-wave list (its coefficient was cut).
std::vector<int> relabelled_waves(const responsesums::PlaneWaveLattice& lat, std::span<const cplx> rot,
                                  const lattice::Vec3& D) {
    // The rotation is stored as blocks by l: one element for l = 0, then nine for l = 1. The l = 1
    // block is the one that turns vectors.
    const std::span<const cplx> r1 = rot.subspan(1, 9);
    const scfsetup::PlaneWaves& pw = *lat.pw;
    std::vector<int> to(static_cast<std::size_t>(pw.NPLW + 1), -1);
    for (int n = 0; n <= pw.NPLW; ++n) {
        const lattice::Vec3& G = pw.GPLW[static_cast<std::size_t>(n)];
        lattice::Vec3 g{};
        kernels::LIB_ROTVEC(G[0] + D[0], G[1] + D[1], G[2] + D[2], g[0], g[1], g[2], r1, 1);
        std::array<int, 3> k{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The product of a reciprocal-lattice vector with a lattice translation is a whole
            // number, and these three numbers are the wave's indices. The tolerance absorbs
            // rounding alone: 1.99999999999 becomes 2, while 1.9 stops the run because the rotated
            // vector would not belong to the lattice.
            const double x = g[0] * lat.t[i][0] + g[1] * lat.t[i][1] + g[2] * lat.t[i][2];
            k[i] = static_cast<int>(std::round(x));
            if (std::fabs(k[i] - x) >= 1e-10) engine::TERMINATE("<DRO_INSFILES>: WRONG VECTOR");
        }
        to[static_cast<std::size_t>(n)] = pw.indg(k);
    }
    return to;
}

// The wave vector from which a corner's rotated record must be counted so
// that its waves line up with the run's: the corner stands for its node of
// the mesh, near the run's q folded into the mesh's period, while its
// record was made about the stored point turned by the operation, S Q.
// Node and S Q, and the folded q and q, differ by reciprocal-lattice
// vectors; left as it is, the record's wave G would be taken for the run's
// wave G although the two differ by that vector.
lattice::Vec3 corner_relabel(const tetrahedra::PointInMesh& corners, int k, const lattice::Vec3& Q, const MeshOperation& op,
                             const lattice::Vec3& q, const lattice::Mat3& translations) {
    // Turns the stored point forward, S Q; relabelled_waves passes 1 as the last argument instead,
    // for the inverse.
    lattice::Vec3 sq{};
    kernels::LIB_ROTVEC(Q[0], Q[1], Q[2], sq[0], sq[1], sq[2], std::span<const cplx>(op.rot).subspan(1, 9), 2);
    const lattice::Vec3& node = corners.node[static_cast<std::size_t>(k)];
    lattice::Vec3 d{};
    // Along one axis, a node at 0.75, S Q = -0.25 and a q that needed no folding give d = 1. If
    // folding had also moved q by 1, the two shifts would cancel and d would be 0.
    for (std::size_t x = 0; x < 3; ++x) d[x] = node[x] - sq[x] - (corners.folded[x] - q[x]);
    for (std::size_t i = 0; i < 3; ++i) {
        // d must have whole-number products with all three translations. If it does not, the
        // operation and the stored point do not belong to this node, and no renaming of waves
        // could line up the record.
        const double m = d[0] * translations[i][0] + d[1] * translations[i][1] + d[2] * translations[i][2];
        if (std::fabs(m - std::round(m)) > 1e-6)
            engine::stop_in("LRT_INTDPS", {"Corner " + std::to_string(k + 1) + " of the q-mesh tetrahedron: the operation " +
                                           "does not carry its stored point onto the node (they differ by a vector " +
                                           "that is not a reciprocal-lattice vector)."});
    }
    // Exact zero where the two coincide, so that the plain path is taken.
    for (double& x : d)
        if (std::fabs(x) < 1e-9) x = 0.0;
    return d;
}

}  // namespace

// Joins stem, point number, polarisation letter and a perturbation number of at least two digits.
// With stem "dps", point 7 of 120, my1 = 0 and iptb1 = 3, the padded name is "dps007z03" and the
// plain one "dps7z03".
std::string stored_name(const std::string& stem, int point, int nq, int my1, int iptb1, bool padded) {
    std::string number = std::to_string(point);
    if (padded) number = std::string(static_cast<std::size_t>(std::max(0, digits(nq) - digits(point))), '0') + number;
    const std::string ptb = (iptb1 < 10 ? "0" : "") + std::to_string(iptb1);
    return stem + number + letter(my1) + ptb;
}

// Tries the zero-padded name first and the plain one second, so a folder may use either style. If
// neither exists the run stops with the plain name and the corner it was needed for.
std::filesystem::path stored_file(const char* kind, const std::string& stem, const StoredPoints& points, int point,
                                  int my1, int iptb1, int my, int iptb) {
    const int nq = static_cast<int>(points.q.size());
    const std::filesystem::path first = points.folder / stored_name(stem, point, nq, my1, iptb1, true);
    // With an error code passed in, exists reports a file-system failure as false instead of
    // throwing, so such a path counts as absent.
    std::error_code ec;
    if (std::filesystem::exists(first, ec)) return first;
    const std::filesystem::path second = points.folder / stored_name(stem, point, nq, my1, iptb1, false);
    if (std::filesystem::exists(second, ec)) return second;
    engine::stop_in("INTFILES", {std::string(kind) + " DOES NOT EXIST: " + second.string(),
                                 "It holds polarisation " + std::to_string(my1) + " of perturbation " + std::to_string(iptb1) +
                                     " at stored q-point " + std::to_string(point) + ", a corner of pair " +
                                     pair_text(my, iptb) + "."});
}

// Returns the record of one corner as seen from (my, iptb): the sum over the stored polarisations
// my1, each rotated by operation v and weighted with its share. Parts start at zero, and they stay
// zero if no polarisation couples.
InterstitialRecord DRO_INSFILES(int my, int iptb, int point, int v, const StoredInputs& in,
                                const lrt_chi::PlaneWaveSizes& sizes, const scfsetup::PlaneWaves& pw,
                                const lattice::Mat3& translations, const lattice::Vec3& relabel) {
    const int nplw = pw.NPLW, ns = sizes.nspin, no = sizes.norbs;
    const std::size_t n = static_cast<std::size_t>((nplw + 1) * ns * no);
    InterstitialRecord out;
    for (auto& p : out.part) p.assign(n, cplx{});
    if (point < 1 || point > static_cast<int>(in.points.q.size()))
        engine::stop_in("DRO_INSFILES", {"Stored q-point " + std::to_string(point) + " is not in the list of " +
                                         std::to_string(in.points.q.size()) + "."});
    const MeshOperation& op = in.operation(v);
    // The operation relates perturbation iptb to iptb1, and the files are looked up under iptb1.
    // Perturbations and points count from one, hence the - 1 in the array look-ups.
    const int iptb1 = op.image[static_cast<std::size_t>(iptb - 1)];
    const lattice::Vec3& Q = in.points.q[static_cast<std::size_t>(point - 1)];
    const lattice::Vec3& Y = op.shift[static_cast<std::size_t>(iptb - 1)];
    for (int my1 = -1; my1 <= 1; ++my1) {
        // Both tests come before the file look-up, so the file of a polarisation that does not
        // enter need not exist. Written as !(x > limit), they also skip a NaN.
        if (!(in.coupling(my, iptb, my1, iptb1) > 1e-6)) continue;
        const cplx kappa = op.rot[static_cast<std::size_t>(harmonics::lblock_index(1, my, my1))];
        if (!(std::abs(kappa) > 1e-10)) continue;
        // File names reserve two digits for the perturbation.
        if (iptb1 > 99) engine::TERMINATE("<INTFILES>:: IPTB>99 NOT ASSUMED");
        const std::filesystem::path file = stored_file("DPSFILE", in.points.dps_stem, in.points, point, my1, iptb1, my, iptb);
        lrt_chi::DpsFiles h(lrt_chi::DpsLayout(sizes, {{lrt_chi::DpsLayout::kMainUnit, file}}));
        h.call(lrt_chi::DpsLayout::kMainUnit, 'R', 'A', 'A');
        lrt_chi::require_polarisation(h.layout(), ns, no, my1, iptb1, file.string(), "INTFILES");
        // The stored record belongs to wave vector Q, so moving it by the operation's translation
        // and the atom's lattice shift costs a phase. If Q . (Y + trans) is 0.25, eq is exp(-i pi
        // / 2) = -i.
        const cplx eq = std::polar(1.0, -TWO_PI * lattice::dot(Q, Y)) * std::polar(1.0, -TWO_PI * lattice::dot(Q, op.trans));
        responsesums::LittleGroupOp lop;
        lop.rot = op.rot;
        lop.uspin = op.uspin;
        lop.shift = op.trans;
        // kappa is the element of the l = 1 block between my and my1; its conjugate is the weight
        // of the stored polarisation my1 in the wanted my.
        lop.factor = std::conj(kappa) * eq;
        responsesums::PlaneWaveLattice lat{&pw, translations};
        std::vector<int> rotated;
        // The comparison is exact, which relies on corner_relabel having set tiny components to
        // zero. With no shift, rotated stays empty and the waves keep their usual rotation. With
        // one, counting the waves from a shifted origin also changes the translation phase, so the
        // factor has to follow.
        if (relabel != lattice::Vec3{}) {
            rotated = relabelled_waves(lat, op.rot, relabel);
            lop.factor *= std::polar(1.0, -TWO_PI * lattice::dot(relabel, op.trans));
        }
        for (int k = 0; k < 3; ++k) {
            std::vector<cplx> src(n);
            walk_plane_wave_record(nplw, ns, no, h.layout(), kParts[k], src,
                                   [](cplx& flat, const cplx& stored) { flat = stored; });
            // Adds to the part, since up to three polarisations contribute to the same record.
            responsesums::add_rotated_interstitial(lat, lop, ns, no, src, out.part[static_cast<std::size_t>(k)], "DRO_INSFILES",
                                                   rotated);
        }
    }
    return out;
}

// Interpolates the interstitial record linearly in q: each used corner is read, rotated,
// relabelled and added with its tetrahedron weight.
InterstitialRecord LRT_INTDPS(int my, int iptb, const lattice::Vec3& q, const StoredInputs& in,
                              const lrt_chi::PlaneWaveSizes& sizes, const scfsetup::PlaneWaves& pw,
                              const lattice::Mat3& translations) {
    const std::size_t n = static_cast<std::size_t>((pw.NPLW + 1) * sizes.nspin * sizes.norbs);
    InterstitialRecord sum;
    for (auto& p : sum.part) p.assign(n, cplx{});
    const tetrahedra::PointInMesh corners = in.locate(q);
    for (int k = 0; k < 4; ++k) {
        const int point = corners.c1[static_cast<std::size_t>(k)];
        const double w = corners.w[static_cast<std::size_t>(k)];
        // Point 0 marks a corner without a stored point. Its share is dropped and the other
        // weights are not rescaled: weights 0.5, 0.3 and 0.2 with the last one missing add up to
        // 0.8. Corners of negligible weight are skipped too, so their files are not opened.
        if (point == 0 || std::fabs(w) <= 1e-7) continue;
        const int v = corners.c2[static_cast<std::size_t>(k)];
        const InterstitialRecord r =
            DRO_INSFILES(my, iptb, point, v, in, sizes, pw, translations,
                         corner_relabel(corners, k, in.points.q[static_cast<std::size_t>(point - 1)], in.operation(v), q, translations));
        for (int p = 0; p < 3; ++p)
            for (std::size_t i = 0; i < n; ++i) sum.part[static_cast<std::size_t>(p)][i] += w * r.part[static_cast<std::size_t>(p)][i];
    }
    return sum;
}

// Sphere counterpart of DRO_INSFILES, with the same choice of polarisations. Phases here belong to
// atoms rather than to waves, so no relabelling is needed and each atom gets a factor of its own.
SphereRecord INTFILES(int my, int iptb, int point, int v, const StoredInputs& in, const lrt_chi::SphereSizes& sizes) {
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(sizes);
    SphereRecord out;
    for (auto& p : out.radial) p.assign(shape.radial_size(), cplx{});
    for (auto& p : out.local) p.assign(shape.local_size(), cplx{});
    out.plz.assign(static_cast<std::size_t>(std::max(sizes.plzmax, 0)), cplx{});
    if (point < 1 || point > static_cast<int>(in.points.q.size()))
        engine::stop_in("INTFILES", {"Stored q-point " + std::to_string(point) + " is not in the list of " +
                                     std::to_string(in.points.q.size()) + "."});
    const MeshOperation& op = in.operation(v);
    const int iptb1 = op.image[static_cast<std::size_t>(iptb - 1)];
    const lattice::Vec3& Q = in.points.q[static_cast<std::size_t>(point - 1)];
    const lattice::Vec3& Y0 = op.shift[static_cast<std::size_t>(iptb - 1)];
    for (int my1 = -1; my1 <= 1; ++my1) {
        if (!(in.coupling(my, iptb, my1, iptb1) > 1e-6)) continue;
        const cplx kappa = op.rot[static_cast<std::size_t>(harmonics::lblock_index(1, my, my1))];
        if (!(std::abs(kappa) > 1e-10)) continue;
        if (iptb1 > 99) engine::TERMINATE("<INTFILES>:: IPTB>99 NOT ASSUMED");
        const std::filesystem::path file = stored_file("DROFILE", in.points.dro_stem, in.points, point, my1, iptb1, my, iptb);
        lrt_chi::DroFiles h(lrt_chi::DroLayout(sizes, {{lrt_chi::DroLayout::kMainUnit, file}}));
        // The layout is given the wave vector of the stored point before the record is read.
        h.layout().q() = Q;
        h.call(lrt_chi::DroLayout::kMainUnit, 'R', 'A', 'A');
        lrt_chi::require_displacement(h.layout(), my1, iptb1, file.string(), "INTFILES");
        responsesums::LittleGroupOp lop;
        lop.rot = op.rot;
        lop.uspin = op.uspin;
        lop.image = op.image;
        cplx last{1.0, 0.0};
        // Each atom's phase is taken relative to the displaced atom iptb, whose own exponent is
        // zero and whose factor is therefore just conj(kappa). An atom with Q . Y = 0.5 while Q .
        // Y0 = 0 gets the extra factor -1. The factors are pushed in atom order, so
        // lop.atom_factor[a] belongs to atom a.
        for (int a = 0; a < sizes.natom; ++a) {
            const lattice::Vec3& Y = op.shift[static_cast<std::size_t>(a)];
            last = std::polar(1.0, TWO_PI * (lattice::dot(Q, Y) - lattice::dot(Q, Y0)));
            lop.atom_factor.push_back(std::conj(kappa) * last);
        }
        for (int k = 0; k < 3; ++k) {
            std::vector<cplx> rad(shape.radial_size()), loc(shape.local_size());
            walk_sphere_record(shape, sizes, h.layout(), kParts[k], rad, loc,
                               [](cplx& flat, const cplx& stored) { flat = stored; });
            responsesums::add_rotated_sphere(shape, lop, rad, loc, out.radial[static_cast<std::size_t>(k)],
                                             out.local[static_cast<std::size_t>(k)], "INTFILES");
        }
        const std::vector<cplx>& plz = h.layout().plz();
        for (std::size_t j = 0; j < out.plz.size() && j < plz.size(); ++j) out.plz[j] += std::conj(kappa) * last * plz[j];
    }
    return out;
}

// Weights the corners as LRT_INTDPS does, and also notes whether they largely cancel each other,
// for interpolation_doubts to report.
SphereRecord LRT_INTDRO(int my, int iptb, const lattice::Vec3& q, const StoredInputs& in, const lrt_chi::SphereSizes& sizes) {
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(sizes);
    SphereRecord sum;
    for (auto& p : sum.radial) p.assign(shape.radial_size(), cplx{});
    for (auto& p : sum.local) p.assign(shape.local_size(), cplx{});
    sum.plz.assign(static_cast<std::size_t>(std::max(sizes.plzmax, 0)), cplx{});
    const tetrahedra::PointInMesh corners = in.locate(q);
    // Measures a record by its first part alone ('D' in kParts), radial and local elements
    // together; the other two parts and plz do not count.
    auto norm = [](const SphereRecord& r) {
        double n = 0.0;
        for (const cplx& v : r.radial[0]) n += std::norm(v);
        for (const cplx& v : r.local[0]) n += std::norm(v);
        return std::sqrt(n);
    };
    int used = 0;
    double smallest = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int point = corners.c1[static_cast<std::size_t>(k)];
        const double w = corners.w[static_cast<std::size_t>(k)];
        if (point == 0 || std::fabs(w) <= 1e-7) continue;
        const SphereRecord r = INTFILES(my, iptb, point, corners.c2[static_cast<std::size_t>(k)], in, sizes);
        const double n = norm(r);
        // The first used corner seeds the minimum; without that the starting 0.0 would win every
        // comparison.
        smallest = used++ == 0 ? n : std::min(smallest, n);
        for (int p = 0; p < 3; ++p) {
            for (std::size_t i = 0; i < r.radial[static_cast<std::size_t>(p)].size(); ++i)
                sum.radial[static_cast<std::size_t>(p)][i] += w * r.radial[static_cast<std::size_t>(p)][i];
            for (std::size_t i = 0; i < r.local[static_cast<std::size_t>(p)].size(); ++i)
                sum.local[static_cast<std::size_t>(p)][i] += w * r.local[static_cast<std::size_t>(p)][i];
        }
        for (std::size_t i = 0; i < sum.plz.size(); ++i) sum.plz[i] += w * r.plz[i];
    }
    // Corners with norms 4 and 5 whose weighted sum has norm 3.2 set the flag, as 3.2 is below 4.
    // One corner alone has nothing to cancel against, and the factor 1 - 1e-9 keeps rounding from
    // raising the flag when the norms agree.
    sum.below_corners = used > 1 && norm(sum) < (1.0 - 1e-9) * smallest;
    return sum;
}

// Returns the lines of a warning, or none if nothing is doubtful. It locates q again by itself;
// below_corners is the flag that LRT_INTDRO leaves in its record.
std::vector<std::string> interpolation_doubts(const StoredInputs& in, const lattice::Vec3& q, bool below_corners) {
    const tetrahedra::PointInMesh corners = in.locate(q);
    int used = 0;
    bool gamma = false, missing = false;
    std::string list;
    for (int k = 0; k < 4; ++k) {
        const int point = corners.c1[static_cast<std::size_t>(k)];
        const double w = corners.w[static_cast<std::size_t>(k)];
        if (std::fabs(w) <= 1e-7) continue;
        // Missing corners count here as well, unlike in LRT_INTDRO, because losing one is itself a
        // reason to warn.
        ++used;
        char text[160];
        if (point < 1 || point > static_cast<int>(in.points.q.size())) {
            missing = true;
            std::snprintf(text, sizeof text, " none (weight %.4f);", w);
        } else {
            const lattice::Vec3& c = in.points.q[static_cast<std::size_t>(point - 1)];
            // The squared length is compared, so 1e-12 means a vector shorter than 1e-6.
            gamma = gamma || lattice::dot(c, c) < 1e-12;
            std::snprintf(text, sizeof text, " %d (%.4f, %.4f, %.4f; weight %.4f);", point, c[0], c[1], c[2], w);
        }
        list += text;
    }
    // With a single weighted corner q sits on a mesh point and nothing is interpolated, so there
    // is nothing to warn about even if that corner is Gamma.
    if (used < 2 || !(gamma || missing || below_corners)) return {};
    // Each corner's text ends in a semicolon; the last one goes so that the sentence can close
    // with a full stop.
    if (!list.empty()) list.pop_back();
    std::vector<std::string> lines;
    const auto& n = in.points.ncdiv;
    lines.push_back("The start densities at this q are interpolated over the stored mesh ncdiv(:) = " + std::to_string(n[0]) +
                    " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + ",");
    lines.push_back("stored points (q in 2 pi/a) at the corners:" + list + ".");
    if (gamma)
        lines.push_back("Gamma is a corner: its stored response is a rigid shift (zero), which no linear interpolation "
                        "carries to a point between.");
    if (missing) lines.push_back("A corner has no stored point: its share of the start is dropped.");
    if (below_corners)
        lines.push_back("The corners cancel: the interpolated start lies below the smallest of them.");
    lines.push_back("The matrix elements may be far from this point's own (see docs/response.md): run fstart at this q,");
    lines.push_back("or store the densities on a finer mesh ncdiv.");
    return lines;
}

// Reverse of the reading in INTFILES: the same walk, with a visitor that copies from flat to
// stored. The sizes must be those the record was built with, since they decide where each flat
// element lies. For plz the shorter of the two lengths is copied, and the remaining stored entries
// are left as they were.
void put_record(const SphereRecord& r, const lrt_chi::SphereSizes& sizes, lrt_chi::DroLayout& d) {
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(sizes);
    for (int k = 0; k < 3; ++k)
        walk_sphere_record(shape, sizes, d, kParts[k], r.radial[static_cast<std::size_t>(k)],
                           r.local[static_cast<std::size_t>(k)], [](const cplx& flat, cplx& stored) { stored = flat; });
    std::vector<cplx>& plz = d.plz();
    for (std::size_t j = 0; j < plz.size() && j < r.plz.size(); ++j) plz[j] = r.plz[j];
}

// nplw must be the value used when the record was built, because nplw + 1 is the stride between
// spin channels in the flat part.
void put_record(const InterstitialRecord& r, const lrt_chi::PlaneWaveSizes& sizes, int nplw, lrt_chi::DpsLayout& d) {
    const int ns = sizes.nspin, no = sizes.norbs;
    for (int k = 0; k < 3; ++k)
        walk_plane_wave_record(nplw, ns, no, d, kParts[k], r.part[static_cast<std::size_t>(k)],
                               [](const cplx& flat, cplx& stored) { stored = flat; });
}

}  // namespace lrt_scf
