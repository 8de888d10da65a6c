/*
 * Supplies test data from closed formulas: densities, energies, weights and spin vectors are
 * computed from their indices and packed into the inputs of the engine's writers. A test can call
 * the same formula and compare the value with what a reader returns. The copper part and
 * cu3au_atoms hand back a content object for the caller to write, while the band task functions
 * call their writer through run_writer, which turns an engine stop into an exception. Band
 * energies share one order throughout: spin fastest, then band, then k-point. The node table
 * kFirstTail feeds the atomic data, the basis lists and the expected principal numbers, so these
 * three agree.
 */
#include "engine_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "bands/dosfile_writer.h"
#include "bands/fatfile_writer.h"
#include "bands/frsfile_writer.h"
#include "engine/testing/run_until_stop.h"

namespace nalbora::readers::testing {

namespace {

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// r_i = A (exp(i h) - 1) with r_nr at the sphere radius.
constexpr double kMeshA = 0.0025;

// Gives 1.0, 1.1, 1.25 and 1.35 for (o, k) = (0,0), (0,1), (1,0) and (1,1), so mixed-up blocks or
// spins show as wrong values.
double spin_block_factor(int o, int k) { return 1.0 + 0.1 * k + 0.25 * o; }

}  // namespace

double copper_radius(int i) {
    // Solves A (exp(Nr h) - 1) = Smt for h: ln(2.40 / 0.0025 + 1) / 98 = ln(961) / 98, about
    // 0.0701. The last point returns the radius itself, so that rounding in exp cannot shift it.
    const double h = std::log(kCopperSmt / kMeshA + 1.0) / kCopperNr;
    return i == kCopperNr ? kCopperSmt : kMeshA * (std::exp(i * h) - 1.0);
}

cplx copper_sphere(int o, int k, int h, double r) {
    const double f = spin_block_factor(o, k);
    // The harmonics with m = -4 and 4 (cases 1 and 3) carry conjugate factors, 0.3 + 0.2i and 0.3
    // - 0.2i. Those with l = 4 start as r^4 and vanish at the origin, while case 0 is real and
    // gives 12 f + 0.02 there.
    switch (h) {
        case 0: return {12.0 * f * std::exp(-1.5 * r) + 0.02, 0.0};
        case 1: return f * std::pow(r, 4) * std::exp(-2.0 * r) * cplx(0.3, 0.2);
        case 2: return f * std::pow(r, 4) * std::exp(-2.0 * r) * cplx(0.7, -0.4);
        default: return f * std::pow(r, 4) * std::exp(-2.0 * r) * cplx(0.3, -0.2);
    }
}

double copper_core(int k, double r) { return (2.0 + k) * 30.0 * std::exp(-4.0 * r); }

// Returns 1 + 8 + 6 = 15 vectors in a fixed order: zero at index 0, the (+-1, +-1, +-1) set with z
// fastest at 1 to 8, the (+-2, 0, 0) kind at 9 to 14. The index g of the coefficient functions is
// the position in this list.
std::vector<std::array<double, 3>> copper_plane_waves() {
    std::vector<std::array<double, 3>> g = {{0, 0, 0}};
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0}) g.push_back({x, y, z});
    for (int axis = 0; axis < 3; ++axis)
        for (double s : {-2.0, 2.0}) {
            std::array<double, 3> v{};
            v[static_cast<std::size_t>(axis)] = s;
            g.push_back(v);
        }
    return g;
}

// The imaginary part changes sign at g = 7, so both signs and a zero occur: for o = k = 0 the
// first vector gives 0.01 - 0.021i.
cplx copper_coefficient(int o, int k, int g) {
    return {0.01 * (g + 1) * spin_block_factor(o, k), 0.003 * (g - 7) * (1 + o)};
}

// The added constant keeps the second set from being a mere multiple of the first: for g = o = k =
// 0 it is 0.48 + 0.542i.
cplx copper_second_coefficient(int o, int k, int g) { return -2.0 * copper_coefficient(o, k, g) + cplx(0.5, 0.5); }

density::DensityFileContent copper_density(int norbs) {
    density::DensityFileContent c;
    c.natom = 1;
    c.nsort = 1;
    c.nspin = 2;
    c.norbs = norbs;
    c.is = {1};
    c.a = {0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0};
    c.b = {-1, 1, 1, 1, -1, 1, 1, 1, -1};
    c.par0 = kCopperAlat;
    c.strain = kIdentity;
    c.strain_inv = kIdentity;
    c.tau0 = {0, 0, 0};
    c.tau = {0, 0, 0};
    c.znuc = {29};
    c.smt = {kCopperSmt};
    c.axmag = {0, 0, 1};
    c.nrad = {kCopperNr};
    c.nlmat = {static_cast<int>(kCopperHarmonics.size())};
    c.lmaxv = {4};
    c.r.emplace_back();
    // The loop includes kCopperNr, so a radial record has 99 values while nrad holds 98, the index
    // of the last point.
    for (int i = 0; i <= kCopperNr; ++i) c.r[0].push_back(copper_radius(i));
    c.harmonics = {std::vector<int>(kCopperHarmonics.begin(), kCopperHarmonics.end())};
    // The records are sized first because the loops below reach them through mt_record and not in
    // order of appending; norbs 2 gives 2 * 2 * 4 = 16 records.
    c.rho_mt.resize(static_cast<std::size_t>(norbs * c.nspin) * kCopperHarmonics.size());
    for (int o = 0; o < norbs; ++o)
        for (int k = 0; k < c.nspin; ++k)
            for (int h = 0; h < c.nlmat[0]; ++h)
                for (double r : c.r[0]) c.rho_mt[c.mt_record(0, o, k, h)].push_back(copper_sphere(o, k, h, r));
    for (int k = 0; k < c.nspin; ++k) {
        c.core.emplace_back();
        c.vsph.emplace_back();
        for (double r : c.r[0]) {
            c.core.back().push_back(copper_core(k, r));
            // The first radius is 0, so the divisor is held at 0.01 or more; the potential is
            // therefore flat at -5800 over the innermost points.
            c.vsph.back().push_back(-58.0 / std::max(r, 0.01));
        }
    }
    const auto g = copper_plane_waves();
    // The zero vector is not counted in nplw: 14 for the 15 vectors, although gplw and the
    // coefficient records include it.
    c.nplw = static_cast<int>(g.size()) - 1;
    c.nfft = {16, 16, 16};
    for (const auto& v : g) c.gplw.insert(c.gplw.end(), v.begin(), v.end());
    for (int o = 0; o < norbs; ++o)
        for (int k = 0; k < c.nspin; ++k) {
            c.c1.emplace_back();
            c.c2.emplace_back();
            for (int n = 0; n < static_cast<int>(g.size()); ++n) {
                c.c1.back().push_back(copper_coefficient(o, k, n));
                c.c2.back().push_back(copper_second_coefficient(o, k, n));
            }
        }
    c.nkap = 1;
    c.lmaxt = {2};
    c.lmaxb = {2};
    // Two groups of three, l = 0 to 2; the second group lies 0.01 above the first, so that the two
    // can be told apart.
    c.enu = {-0.2, 0.1, 0.3, -0.19, 0.11, 0.31};
    c.dnu = {-1.0, -2.0, -3.0, -1.0, -2.0, -3.0};
    c.mnu = {0, 0, 0};
    c.mqn = {3, 2, 0};
    c.chem = 0.52;
    c.rho_is_scf = true;
    return c;
}

// ---------------------------------------------------------------- Cu3Au

namespace {

// Node counts n - l - 1, indexed by sort - 1 and l: 6s gives 6 - 0 - 1 = 5. The last 0 of the
// second row only fills the array, as that sort stops at l = 2.
constexpr std::array<std::array<int, 4>, 2> kFirstTail = {{{5, 4, 2, 1}, {3, 2, 0, 0}}};  // 6s 6p 5d 5f; 4s 4p 3d

}  // namespace

scfsetup::AtmFileInput cu3au_atoms() {
    scfsetup::AtmFileInput in;
    in.natom = 4;
    in.nsort = 2;
    in.nspin = 2;
    in.norbs = 1;
    in.is = {1, 2, 2, 2};
    in.tran = kIdentity;
    in.gbas = kIdentity;
    in.par = kCu3AuAlat;
    in.strain = kIdentity;
    in.strain_inv = kIdentity;
    in.tau0 = {0, 0, 0, 0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0};
    in.tau = in.tau0;
    in.znuc = {79, 29};
    in.smts = {2.6, 2.4};
    in.axmag = {0, 0, 1, 0, 0, 1};
    in.namein = {"Au", "Cu"};  // short labels, as the set-up gives them
    in.lmaxb = {3, 2};
    in.nkap = 2;
    // Captures copies of the two lists, so the function stays valid after the local object is
    // gone. Atom and k count from 1: f on atom 1 is present for k = 1 and absent for k = 2.
    in.basat = [is = in.is, lmaxb = in.lmaxb](int l, int atom, int k) {
        const int lmax = lmaxb[static_cast<std::size_t>(is[static_cast<std::size_t>(atom - 1)] - 1)];
        return l <= lmax && (k == 1 || l <= 2);
    };
    in.mqn = [](int l, int sort, int k) {
        return kFirstTail[static_cast<std::size_t>(sort - 1)][static_cast<std::size_t>(l)] + (k == 2 ? 1 : 0);
    };
    return in;
}

// Adds l + 1 to the node count, plus one where the second tail energy carries the orbital: Au s
// gives 0 + 1 + 5 + 1 = 7, Au f 3 + 1 + 1 = 5.
int cu3au_principal(int l, int sort) {
    return l + 1 + kFirstTail[static_cast<std::size_t>(sort - 1)][static_cast<std::size_t>(l)] + (l <= 2 ? 1 : 0);
}

bands::WriterStructure cu3au_writer_structure() {
    bands::WriterStructure s;
    s.natom = 4;
    s.nsort = 2;
    s.nspin = 2;
    s.norbs = 1;
    s.is = {1, 2, 2, 2};
    s.lmaxb = {3, 2};
    s.natsort = {1, 3};
    s.nkapp1 = 2;
    s.sortname = {"Au", "Cu"};
    std::vector<bands::BasisChannel> channels;
    // The same basis as the atomic data: the second tail energy, listed
    // after the first, carries s, p and d with one node more.
    for (int atom = 1; atom <= s.natom; ++atom) {
        const int sort = s.is[static_cast<std::size_t>(atom - 1)];
        for (int l = 0; l <= s.lmaxb[static_cast<std::size_t>(sort - 1)]; ++l) {
            const int nodes = kFirstTail[static_cast<std::size_t>(sort - 1)][static_cast<std::size_t>(l)];
            channels.push_back({l, atom, 1, nodes});
            if (l <= 2) channels.push_back({l, atom, 2, nodes + 1});
        }
    }
    // Has to come after the loop, when the channel list is complete: 7 channels for the Au atom
    // and 6 for each of the three Cu atoms, 25 in total.
    bands::basis_l_lists(s, channels);
    return s;
}

// ---------------------------------------------------------------- band task files

namespace {

template <class Work>
void run_writer(const char* what, Work&& work) {
    // Without this check a writer that stops would show up only later, as a puzzling read error;
    // the exception carries the stop message and the printed text.
    const engine::testing::Stopped r = engine::testing::run_until_stop(work);
    if (r.stopped) throw std::runtime_error(std::string(what) + " stopped: " + r.message + "\n" + r.printed);
}

bandmode::BandTaskSettings window_task() {
    bandmode::BandTaskSettings t;
    // Both limits are distances from the Fermi energy, the lower one counted downwards: 0.6 - 0.5
    // = 0.1 and 0.6 + 0.3 = 0.9.
    t.winbot = 0.5;
    t.wintop = 0.3;
    return t;
}

// The path k-points, and a band table over them.
struct PathBands {
    bands::WriterKPoints k;
    std::vector<double> energies;
    bands::BandTable table;
    explicit PathBands(int norbs = 1) {
        for (int ik = 1; ik <= kCu3AuPathPoints; ++ik) k.kpt.push_back(cu3au_path_point(ik));
        k.mesh.div = {4, 4, 4};
        k.ndiw = {8, 8, 8};
        k.alat = kCu3AuAlat;
        // State (b, sp) of point ik lands at 2 (b - 1) + (sp - 1) + 12 (ik - 1). The nesting must
        // match the extents given to the table below.
        for (int ik = 1; ik <= kCu3AuPathPoints; ++ik)
            for (int b = 1; b <= kCu3AuBands; ++b)
                for (int sp = 1; sp <= 2; ++sp) energies.push_back(cu3au_band(b, sp, ik));
        table = bands::BandTable{energies, 2 * kCu3AuBands, kCu3AuBands, 2, norbs, kCu3AuPathPoints};
    }
};

}  // namespace

// Spin and k-point move a band by -0.04 to +0.06 at most, less than the spacing of 0.3, so bands
// never cross and their order is that of b.
double cu3au_band(int b, int s, int ik) { return -0.6 + 0.3 * (b - 1) + 0.02 * (s - 1) + 0.04 * std::cos(0.7 * ik); }

std::array<double, 3> cu3au_path_point(int ik) {
    // G (0,0,0) to X (0,1/2,0) in four steps, then X to M (1/2,1/2,0).
    if (ik <= 5) return {0.0, 0.125 * (ik - 1), 0.0};
    return {0.125 * (ik - 5), 0.5, 0.0};
}

// The remainders by 97 and 13 form a pair that repeats only after 97 * 13 = 1261 positions, so at
// one k-point a shifted record is noticed. Index 100 at ik = 2 gives 0.023 + 0.0005i.
cplx Cu3AuFat::orbital(std::size_t index, int ik) {
    return {0.001 * static_cast<double>(index % 97) + 0.01 * ik, 0.0005 * static_cast<double>(index % 13) - 0.002 * ik};
}

double Cu3AuFat::atom_weight(std::size_t index, int ik) { return 0.01 * static_cast<double>(index + 1) + 0.1 * ik; }

void Cu3AuFat::read_orbital(int ik, std::span<cplx> record) const {
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = orbital(i, ik);
}

void Cu3AuFat::read_atom(int ik, std::span<double> record) const {
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = atom_weight(i, ik);
}

cplx cu3au_orbital(const bands::WriterStructure& s, int atom, int l, int e, int band, int spin, int ik, int pair) {
    const int nfat = bands::fat_block_count(s);
    const int npair = s.norbs * s.norbs;
    // Elements of the blocks run fastest, then spin pair, band and spin. The structure must have
    // the norbs the file was written with: with norbs 2 the next band lies 4 nfat further on, with
    // norbs 1 just one. Bands count from the lowest, not from the first window band.
    const int at = bands::fat_block_offset(s, atom, l) + e +
                   nfat * ((pair - 1) + npair * ((band - 1) + kCu3AuBands * (spin - 1)));
    return Cu3AuFat::orbital(static_cast<std::size_t>(at), ik);
}

void write_cu3au_fat(const std::string& path, int fatdata, int norbs) {
    bands::WriterStructure s = cu3au_writer_structure();
    s.norbs = norbs;
    const PathBands p(norbs);
    bandmode::BandTaskSettings t = window_task();
    t.tasks.fat = 1;
    t.kgrid = bandmode::KGRID_DIRS;
    // Four steps per leg and the corners in dirs have to describe the points of cu3au_path_point;
    // the legs share X, which makes 9 points and not 10.
    t.ndivdir = 4;
    t.fatdata = fatdata;
    t.dirs = {{{0, 0, 0}, {0, 0.5, 0}, 'G', 'X'}, {{0, 0.5, 0}, {0.5, 0.5, 0}, 'X', 'M'}};
    const Cu3AuFat fat;
    run_writer("BND_WRIFAT", [&] { bands::BND_WRIFAT({path, &t, &s, &p.k, p.table, kCu3AuFermi, &fat}); });
}

namespace {

// The sorted index triples in the order the mesh first meets them.
const std::vector<std::array<int, 3>>& cube_triples() {
    // Built once, on first use, and then shared, so the numbering is the same for map, k-points
    // and tests: 000, 001, 002, 011, 012, 022, 111, 112, 122, 222.
    static const std::vector<std::array<int, 3>> triples = [] {
        std::vector<std::array<int, 3>> t;
        for (int i3 = 0; i3 <= 2; ++i3)
            for (int i2 = 0; i2 <= 2; ++i2)
                for (int i1 = 0; i1 <= 2; ++i1) {
                    std::array<int, 3> key{i1, i2, i3};
                    std::sort(key.begin(), key.end());
                    if (std::find(t.begin(), t.end(), key) == t.end()) t.push_back(key);
                }
        return t;
    }();
    return triples;
}

}  // namespace

// Sorting the indices folds the permutations of the axes together: (2, 1, 0) becomes 012 and gives
// point 5. An index outside 0 to 2 is not found and gives 11, which cu3au_cube_kpoint refuses by
// an exception.
int cu3au_cube_point(int i1, int i2, int i3) {
    std::array<int, 3> key{i1, i2, i3};
    std::sort(key.begin(), key.end());
    const auto& t = cube_triples();
    return static_cast<int>(std::find(t.begin(), t.end(), key) - t.begin()) + 1;
}

std::array<double, 3> cu3au_cube_kpoint(int ik) {
    const auto& key = cube_triples().at(static_cast<std::size_t>(ik - 1));
    return {kFrsStep * key[0], kFrsStep * key[1], kFrsStep * key[2]};
}

void write_cu3au_fat_cube(const std::string& path, int fatdata) {
    const bands::WriterStructure s = cu3au_writer_structure();
    bands::WriterKPoints k;
    k.mesh.div = {2, 2, 2};
    k.mesh.points = kCubeIrreducible;
    k.mesh.step = {{{kFrsStep, 0, 0}, {0, kFrsStep, 0}, {0, 0, kFrsStep}}};
    // The map has 27 entries, i1 fastest, each with the number of an irreducible point; k-points
    // and energies below are listed only for the 10 irreducible ones.
    for (int i3 = 0; i3 <= 2; ++i3)
        for (int i2 = 0; i2 <= 2; ++i2)
            for (int i1 = 0; i1 <= 2; ++i1) k.mesh.map.push_back(cu3au_cube_point(i1, i2, i3));
    k.ndiw = {2, 2, 2};
    k.alat = kCu3AuAlat;
    std::vector<double> energies;
    for (int ik = 1; ik <= kCubeIrreducible; ++ik) {
        k.kpt.push_back(cu3au_cube_kpoint(ik));
        for (int b = 1; b <= kCu3AuBands; ++b)
            for (int sp = 1; sp <= 2; ++sp) energies.push_back(cu3au_band(b, sp, ik));
    }
    const bands::BandTable table{energies, 2 * kCu3AuBands, kCu3AuBands, 2, 1, kCubeIrreducible};
    bandmode::BandTaskSettings t = window_task();
    t.tasks.fat = 1;
    t.kgrid = bandmode::KGRID_CUBE;
    t.fatdata = fatdata;
    const Cu3AuFat fat;
    run_writer("BND_WRIFAT", [&] { bands::BND_WRIFAT({path, &t, &s, &k, table, kCu3AuFermi, &fat}); });
}

double cu3au_mesh_energy(int i) { return -0.8 + 2.0 * i / kDosIntervals; }

double cu3au_tos(int s, double e) { return e <= -0.8 ? 0.0 : (0.8 + 0.1 * s) * std::pow(e + 0.8, 1.5); }

double cu3au_dos(int s, double e) { return e <= -0.8 ? 0.0 : 1.5 * (0.8 + 0.1 * s) * std::sqrt(e + 0.8); }

double cu3au_dos_weight(int band, int spin, int ik, double e) {
    // Only the bands near the energy carry weight; the others stay below
    // the writer's 1e-12 threshold.
    const double x = e - cu3au_band(band, spin, ik);
    // A triangle of half width 0.2 that reaches 0 at its edge without a jump; its top is 0.05 / 9,
    // as the weight is shared among the k-points.
    return std::abs(x) > 0.2 ? 0.0 : 0.05 * (1.0 - 5.0 * std::abs(x)) / kCu3AuPathPoints;
}

void write_cu3au_dos(const std::string& path, int fatdata, int norbs) {
    bands::WriterStructure s = cu3au_writer_structure();
    s.norbs = norbs;
    const PathBands p(norbs);
    bandmode::BandTaskSettings t = window_task();
    t.tasks.dos = 1;
    t.kgrid = bandmode::KGRID_GBAS;
    t.fatdata = fatdata;
    t.nenrdos = kDosIntervals;
    t.meshdos = 0;
    t.wbnddos = 2.0;
    for (int i = 0; i <= kDosIntervals; ++i) t.edos.push_back(cu3au_mesh_energy(i));
    tetrahedra::BandWeights weights;
    weights.resize(2 * kCu3AuBands, kCu3AuPathPoints);
    const Cu3AuFat fat;
    bands::DosFileInputs in{path, &t, &s, &p.k, p.table, kCu3AuFermi, kCu3AuBands, {}, &weights, &fat, nullptr, nullptr, {}};
    // The same weights object is handed to the writer by pointer and filled here by reference.
    // Each call sets the entries of all states and k-points, so nothing remains from the previous
    // energy; band 2, spin 1 goes to row 3.
    in.integrate = [&](double e, std::array<double, 2>& toss, std::array<double, 2>& doss) {
        for (int sp = 1; sp <= 2; ++sp) {
            toss[static_cast<std::size_t>(sp - 1)] = cu3au_tos(sp, e);
            doss[static_cast<std::size_t>(sp - 1)] = cu3au_dos(sp, e);
        }
        for (int ik = 1; ik <= kCu3AuPathPoints; ++ik)
            for (int b = 1; b <= kCu3AuBands; ++b)
                for (int sp = 1; sp <= 2; ++sp) weights.dos(2 * (b - 1) + sp, ik) = cu3au_dos_weight(b, sp, ik, e);
    };
    run_writer("BND_WRIDOS", [&] { bands::BND_WRIDOS(in); });
}

std::array<double, 3> cu3au_velocity(int b, int s) { return {0.02 * b, 0.01 * (s + 1), 0.03}; }

double cu3au_frs_band(int b, int s, const std::array<int, 3>& point) {
    static constexpr double base[] = {-0.5, -0.02, 0.3, 0.7};
    // Turns a mesh index into a wave vector in 1/bohr, about 0.222 per step, so that the gradient
    // of the energy is exactly cu3au_velocity. The slopes are small enough to keep band 1 below
    // the window and band 4 above it.
    const double scale = 2.0 * std::numbers::pi / kCu3AuAlat * kFrsStep;
    const auto v = cu3au_velocity(b, s);
    return base[b - 1] + 0.005 * (s - 1) + scale * (v[0] * point[0] + v[1] * point[1] + v[2] * point[2]);
}

// Ties each component to one index, band, spin or mesh point, so a wrong component tells which
// index was mixed up.
std::array<double, 3> cu3au_spin(int b, int s, int p) { return {0.1 * b, -0.05 * s, 0.3 + 0.01 * p}; }

void write_cu3au_frs(const std::string& path, int frsvec, int norbs, int kgrid) {
    bands::WriterStructure s = cu3au_writer_structure();
    s.norbs = norbs;
    bands::WriterKPoints k;
    k.mesh.div = {2, 2, 2};
    k.mesh.points = 27;
    k.mesh.step = {{{kFrsStep, 0, 0}, {0, kFrsStep, 0}, {0, 0, kFrsStep}}};
    k.ndiw = {2, 2, 2};
    k.alat = kCu3AuAlat;
    std::vector<double> energies;
    // SPNFLD(m, j, ik), m = -1..2: the spherical components of the spin
    // vector, Sx = (s(-1) - s(1)) / sqrt 2, Sy = -i (s(-1) + s(1)) / sqrt 2,
    // Sz = s(0).
    std::vector<cplx> spins;
    for (int i3 = 0; i3 <= 2; ++i3)
        for (int i2 = 0; i2 <= 2; ++i2)
            for (int i1 = 0; i1 <= 2; ++i1) {
                // Taken before the point is appended, so p runs from 0 to 26 while the map stores
                // p + 1.
                const int p = static_cast<int>(k.kpt.size());
                k.mesh.map.push_back(p + 1);
                k.kpt.push_back({kFrsStep * i1, kFrsStep * i2, kFrsStep * i3});
                for (int b = 1; b <= 4; ++b)
                    for (int sp = 1; sp <= 2; ++sp) {
                        energies.push_back(cu3au_frs_band(b, sp, {i1, i2, i3}));
                        const auto v = cu3au_spin(b, sp, p);
                        const double r = std::numbers::sqrt2 / 2;
                        // The inverse of the formulas above; for (0.1, -0.05, 0.3) the entries are
                        // about 0.071 - 0.035i, 0.3, -0.071 - 0.035i and 0. They follow the order
                        // of the energies, 8 states per point.
                        spins.insert(spins.end(), {r * cplx(v[0], v[1]), cplx(v[2], 0), r * cplx(-v[0], v[1]), 0.0});
                    }
            }
    const bands::BandTable table{energies, 8, 4, 2, norbs, 27};
    bandmode::BandTaskSettings t;
    t.tasks.frs = 1;
    t.kgrid = kgrid;
    t.frsvec = frsvec;
    t.winbot = 0.3;
    t.wintop = 0.3;
    run_writer("BND_WRIFRS", [&] { bands::BND_WRIFRS({path, &t, &s, &k, table, kFrsFermi, {spins, 8}}); });
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that could not be opened. An empty file marks only the string stream as
    // failed, so it returns an empty text without an exception.
    if (!in) throw std::runtime_error("cannot read " + path);
    return text.str();
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace nalbora::readers::testing
