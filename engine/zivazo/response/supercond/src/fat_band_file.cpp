/*
 * Builds the phonon spectrum for a list of q-points and writes it out as a fat-band text. The
 * dynamical matrices are first solved q by q into frequencies and eigenvectors; the couplings then
 * turn these into linewidths, and both go into the data section after the control sections and a
 * run of header records. The text grows in one string that is handed over for writing at the end.
 * The solved spectrum is also the return value, so a caller can go on with it.
 */
#include "supercond/fat_band_file.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "keyinput/records.h"
#include "supercond/phonon_frequencies.h"
#include "supercond/result_frame.h"

#include <cmath>
#include <numbers>

namespace supercond {

namespace {

using cplx = std::complex<double>;

constexpr double RYDBERG = 13.6058;       // eV
constexpr double THZ = 241.807;           // THz per eV, the unit table's factor

std::string G(double v, int w, int d) { return kernels::format_G(v, w, d); }

// v S with the second and third components scaled by b/a and c/a.
Vec3d task_form(const Vec3d& v, const FatFileInput& f) {
    // The sum runs over the first index of strain, so v multiplies from the left as a row vector.
    // With a unit strain, btoa = 1 and ctoa = 1.6, (0, 0, 0.5) becomes (0, 0, 0.8).
    Vec3d w{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r) w[c] += f.strain[r][c] * v[r];
    w[1] *= f.btoa;
    w[2] *= f.ctoa;
    return w;
}

// A free-format record: items separated by one blank.
struct Free {
    // The appending methods put their blank first, so a filled record starts with a blank and has
    // none added at its end. They return the record itself, which lets calls be chained.
    std::string text;
    Free& i(long long v) {
        text += " " + kernels::list_directed_int(v);
        return *this;
    }
    Free& r(double v) {
        text += " " + kernels::list_directed_real(v);
        return *this;
    }
    Free& c(cplx v) {
        text += " " + kernels::list_directed_complex(v);
        return *this;
    }
};

}  // namespace

// D must hold 9 natom^2 elements per q-point, in the order of qpoints, because it is cut into
// blocks by position. When no file is requested the spectrum comes back as constructed, with
// nothing solved.
PhononSpectrum SUP_FATFILE(const FatFileInput& fat, int natom, std::span<const Vec3d> qpoints,
                           std::span<const cplx> D, const CouplingInput& coupling,
                           const SuperconductivitySettings& sup, const std::vector<zivazo::OutputUnit>& units,
                           const SupraResultFile& file, const std::function<void(const std::string&)>& print) {
    PhononSpectrum s;
    if (!file.requested()) return s;
    const int n = 3 * natom;
    // A block is one n x n matrix with n = 3 natom: two atoms give n = 6 and 36 complex elements,
    // for D as well as for the eigenvectors.
    const std::size_t nq = qpoints.size(), block = static_cast<std::size_t>(9 * natom * natom);
    s.natom = natom;
    s.omega.assign(static_cast<std::size_t>(n) * nq, 0.0);
    s.phnvec.assign(block * nq, cplx{});
    for (std::size_t iq = 0; iq < nq; ++iq)
        SUP_FATEIG(natom, D.subspan(iq * block, block), coupling.mass,
                   std::span<double>(s.omega).subspan(iq * static_cast<std::size_t>(n), static_cast<std::size_t>(n)),
                   std::span<cplx>(s.phnvec).subspan(iq * block, block), static_cast<int>(iq) + 1);

    // The linewidth of every mode in channel 1 (the l = 0 block), as the
    // linewidth step forms it; below the threshold none.
    const zivazo::OutputUnit& wu = units.at(static_cast<std::size_t>(sup.wunits - 1));
    // The threshold is given in the unit chosen by wunits, which counts from 1. Dividing by the
    // factor brings it to the unit of omega; the message below multiplies by the same factor to go
    // back.
    const double thr = sup.wthres / wu.factor;
    std::vector<cplx> gamma(static_cast<std::size_t>(n) * nq);
    for (std::size_t q = 0; q < nq; ++q)
        for (int l = 1; l <= n; ++l) {
            const double omega = s.omega_at(l, static_cast<int>(q) + 1);
            // A skipped mode keeps the zero that gamma was filled with, so its place in the width
            // records stays and the later modes do not shift.
            if (omega < thr) {
                const Vec3d& k = qpoints[q];
                print(" Omegas skipped :" + G(omega * wu.factor, 12, 5) + "; Q-point =" + " " + G(k[0], 12, 5) + " " +
                      G(k[1], 12, 5) + " " + G(k[2], 12, 5) + kernels::format_I(static_cast<long long>(q) + 1, 6));
                continue;
            }
            gamma[static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(n) * q] =
                mode_coupling_sum(s, coupling, l, q, 1) * std::numbers::pi * sup.dos / 2.0 * RYDBERG;
        }

    const auto& t = fat.task;
    std::string out;
    auto line = [&](const std::string& x) { out += x + "\n"; };
    auto label = [](std::string_view x) { return zivazo::label40(x); };
    line(" <FILE=FATFILE,INPUT=MODERN>");
    line(std::string(52, '*'));
    line(" <SECTION=CTRL>" + std::string(15, ' ') + "! CONTROL PARAMETERS:");
    // The position in this table is the value of kgrid, 0 to 3. For a value outside that range the
    // K-grid line is left out.
    static constexpr const char* kinds[] = {"Gbas", "Cube", "Dirs", "Klst"};
    if (t.kgrid >= 0 && t.kgrid <= 3)
        line(std::string(" K-grid = ") + kinds[t.kgrid] + std::string(16, ' ') + label("! Gbas/Dirs/Cube/Klst grid generation"));
    auto divisions = [&](std::string_view key, const std::array<int, 3>& d, std::string_view lab) {
        std::string x = " " + std::string(key);
        for (int v : d) x += kernels::format_I(v, 4) + " ";
        line(x + std::string(6, ' ') + label(lab));
    };
    divisions("nDiv(:)=", fat.ndiv, "! Tetrahedron mesh");
    divisions("nDiw(:)=", fat.ndiw, "! Tetrahedron mesh for weights");
    line(" nDivDir=" + kernels::format_I(t.ndivdir, 3) + std::string(18, ' ') + label("! # of divisions"));
    line(std::string(" FatData= ") + (t.fatdata == 1 ? "true" : "none") + std::string(16, ' ') +
         label("! store partial characters(true/none)"));
    line(" WinBot =" + G(t.winbot, 14, 7) + std::string(7, ' ') + label("! Select bands to output:   -WinBot"));
    line(" WinTop =" + G(t.wintop, 14, 7) + std::string(7, ' ') + label("! Select bands to output:   +WinTop"));
    line(" <SECTION=CUBE>" + std::string(15, ' ') + "! DRAWING CUBE:");
    for (const auto& v : t.cubevec) {
        const Vec3d w = task_form(v, fat);
        line(" " + G(w[0], 14, 7) + " , " + G(w[1], 14, 7) + " , " + G(w[2], 14, 7));
    }
    line(" <SECTION=DIRS>" + std::string(15, ' ') + "! HIGH-SYMMETRY LINES:");
    line(" " + std::string(7, ' ') + kernels::format_I(static_cast<long long>(t.dirs.size()), 3) + std::string(15, ' ') +
         " ! # of directions in BZ");
    // The end points go through task_form like the cube vectors and the external k-points, so the
    // three sections share one frame. The q-points of the data section are written as they came
    // in.
    for (const auto& d : t.dirs) {
        line(std::string(" ") + d.start_label + "-" + d.end_label);
        const Vec3d a = task_form(d.start, fat), b = task_form(d.end, fat);
        line(" " + G(a[0], 12, 5) + "," + G(a[1], 12, 5) + "," + G(a[2], 12, 5) + "," + std::string(5, ' ') + G(b[0], 12, 5) +
             "," + G(b[1], 12, 5) + "," + G(b[2], 12, 5));
    }
    // Without external k-points the whole section is absent, whereas the section of directions is
    // written even with a count of 0.
    if (!t.klst.empty()) {
        line(" <SECTION=KLST>" + std::string(15, ' ') + "! EXTERNAL K POINTS:");
        line(" " + std::string(7, ' ') + kernels::format_I(static_cast<long long>(t.klst.size()), 6) + std::string(12, ' ') +
             " !# of external k-points");
        for (const auto& v : t.klst) {
            const Vec3d w = task_form(v, fat);
            line(" " + G(w[0], 21, 14) + "," + G(w[1], 21, 14) + "," + G(w[2], 21, 14));
        }
    }
    line(" <SECTION=DATA>" + std::string(14, ' ') + "! FAT BANDS DATA:");

    const int nsort = fat.nsort;
    std::vector<int> per_sort(static_cast<std::size_t>(nsort), 0);
    // The sort number is used as an index just below, so one outside 1..nsort has to stop the run
    // before the count is raised.
    for (int is : coupling.sort) {
        if (is < 1 || is > nsort)
            engine::stop_in("SUP_FATFILE", {"Sort " + std::to_string(is) + " outside 1.." + std::to_string(nsort) + "."});
        ++per_sort[static_cast<std::size_t>(is - 1)];
    }
    // The order of the items is the format. Two atoms of sorts 1 and 2 give 2 2 1 1, the sorts 1
    // 2, a 1 per sort (1 1), the atoms per sort (1 1), then 1 6 1 6, followed by the number of
    // q-points, the number of directions, ndivdir and a zero.
    Free head;
    head.i(natom).i(nsort).i(1).i(1);
    for (int is : coupling.sort) head.i(is);
    for (int k = 0; k < nsort; ++k) head.i(1);
    for (int c : per_sort) head.i(c);
    head.i(1).i(n).i(1).i(n).i(static_cast<long long>(nq)).i(static_cast<long long>(t.dirs.size())).i(t.ndivdir).r(0.0);
    line(head.text);
    std::string names;
    // Names are padded to 10 characters and written five to a record, so seven sorts take two
    // records of five and two. A sort without a name gets a blank field, which keeps the later
    // names in their columns.
    for (int k = 0; k < nsort; ++k) {
        names += zivazo::padded(k < static_cast<int>(coupling.sort_names.size()) ? coupling.sort_names[static_cast<std::size_t>(k)] : "", 10);
        if ((k + 1) % 5 == 0 || k + 1 == nsort) {
            line(names);
            names.clear();
        }
    }
    std::string labels;
    for (std::size_t k = 0; k < t.dirs.size(); ++k) {
        labels += std::string(" ") + t.dirs[k].start_label + " " + t.dirs[k].end_label;
        // A direction adds two labels, so a record is closed after ten directions, at k = 9.
        if ((2 * k + 2) % 20 == 0) {
            line(labels);
            labels.clear();
        }
    }
    // Writes the unfinished last record. With no directions an empty record still goes out, while
    // exactly ten directions leave nothing over and add none.
    if (!labels.empty() || t.dirs.empty()) line(labels);
    Free ones, pairs;
    for (int k = 0; k < 2 * natom; ++k) ones.i(1);
    for (int k = 0; k < natom; ++k) pairs.i(0).i(1);
    line(ones.text);
    line(pairs.text);

    std::array<cplx, kernels::trans_table_size> u{};
    kernels::LIB_CUB2SPH(u);
    const double hn = coupling.harmnorm.size() > 1 ? coupling.harmnorm[1] : 1.0;
    // Takes the inverse of the second harmonic norm as a factor on the widths. A norm of at most
    // 1e-10 in size, or a list too short to hold it, gives the factor 1 instead of a division by
    // nearly zero.
    const double z = std::abs(hn) > 1e-10 ? 1.0 / hn : 1.0;
    for (std::size_t q = 0; q < nq; ++q) {
        Free f;
        for (double x : qpoints[q]) f.r(x);
        for (int l = 1; l <= n; ++l) f.r(s.omega_at(l, static_cast<int>(q) + 1) * THZ);
        line(f.text);
        // Without partial characters a q-point has this one record of coordinates and frequencies;
        // with them two more records follow per atom.
        if (t.fatdata != 1) continue;
        for (int atom = 1; atom <= natom; ++atom) {
            Free w, p;
            // The widths depend on the mode and q-point but not on the atom, so the same record is
            // repeated for each atom ahead of its characters.
            for (int l = 1; l <= n; ++l) w.c(2.0 * gamma[static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(n) * q] * THZ * z);
            for (int l = 1; l <= n; ++l) {
                // Turns the atom's three Cartesian components of mode l into the components m =
                // -1, 0, 1. In phnvec the direction j runs fastest, then atom, mode and q-point:
                // with two atoms, j = 2, atom = 2, l = 3 is element 1 + 3 + 12 = 16 of the block.
                std::array<cplx, 3> x{};
                for (int m = -1; m <= 1; ++m)
                    for (int j = 1; j <= 3; ++j)
                        x[static_cast<std::size_t>(m + 1)] +=
                            u[static_cast<std::size_t>(kernels::inv_trans_index(m, j, 1))] *
                            s.phnvec[static_cast<std::size_t>((j - 1) + 3 * (atom - 1) + 3 * natom * (l - 1)) + q * block];
                // Nine products x_a conj(x_b) per mode, with b running fastest. The diagonal ones
                // are the weights |x_a|^2 and the others keep the relative phases; two atoms give
                // 6 x 9 = 54 values in the record.
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) p.c(x[static_cast<std::size_t>(a)] * std::conj(x[static_cast<std::size_t>(b)]));
            }
            line(w.text);
            line(p.text);
        }
    }
    commit_result_file(file.path, out);
    return s;
}

}  // namespace supercond
