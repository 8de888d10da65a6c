// The symmetrisation of the local-frequency scratch and the GRF
// and HYB task outputs.
#include "step_support.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "platform/atomic_file.h"

#include <fstream>
#include <sstream>

namespace impurity {

// Reads, symmetrises and rewrites the records of one frequency after another. Mode 1 treats
// delta_w, mode 2 sigma_w and mode 0 both; with any other mode the records are read and written
// back without symmetrisation.
void VUR_SIGSCR(StepContext& c, int mode) {
    detail::poll(c);
    const auto atoms = detail::correlated_atoms(c);
    for (int g = 0; g <= c.hub.meshes.nfrq; ++g) {
        // The symmetrisation takes the whole set and not one atom, so the records of all
        // correlated atoms have to be in memory before it, and writing starts only after it.
        for (std::size_t r = 0; r < atoms.size(); ++r) detail::read_record(c, g, static_cast<int>(r) + 1);
        if (mode == 0 || mode == 1) detail::symmetrise(c, c.hub.mats.delta_w, 1.0);
        if (mode == 0 || mode == 2) detail::symmetrise(c, c.hub.mats.sigma_w, 1.0);
        for (std::size_t r = 0; r < atoms.size(); ++r) detail::write_record(c, g, static_cast<int>(r) + 1);
    }
}

namespace {

constexpr double kPi = 3.141592653589793;

// Pads to 40 characters and leaves longer text uncut; the test keeps the unsigned difference from
// wrapping round. The 18 characters of "! Tetrahedron mesh" get 22 blanks.
std::string label(const std::string& text) { return text + std::string(text.size() < 40 ? 40 - text.size() : 0, ' '); }

// A free-format record: the items each after a blank.
class FreeRecord {
public:
    FreeRecord& operator<<(int v) {
        text_ += " " + std::to_string(v);
        return *this;
    }
    // The type of the item picks the form: 0.0 is written as a real here, while a plain 0 would go
    // to the integer overload and change the record.
    FreeRecord& operator<<(double v) {
        text_ += " " + kernels::list_directed_real(v);
        return *this;
    }
    FreeRecord& operator<<(cplx v) {
        text_ += " " + kernels::list_directed_complex(v);
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Builds the whole text in memory: the control section, the data header, then a block for each
// frequency. The flag green selects the file tag, the matrix set and the way the density per spin
// is found. The matrices come from the frequency records, so these must be filled beforehand.
void write_task_file(StepContext& c, const LatticeSums& b, const TaskEcho& echo, const std::filesystem::path& file,
                     bool green) {
    const auto& mesh = c.hub.meshes;
    const int grid = c.hub.mesh.grid, nspin = c.run.nspin, norbs = c.run.norbs, natom = c.run.natom;
    // A grid other than the two known ones keeps the real part: every
    // frequency gets its record, so the file reads back.
    auto frequency = [&](int i) {
        const cplx z = mesh.zfrq[static_cast<std::size_t>(i)];
        return grid == 2 ? z.imag() : z.real();
    };
    const double wlo = frequency(0), whi = frequency(mesh.nfrq);
    std::ostringstream out;
    out << ' ' << (green ? "<FILE=GRFFILE,INPUT=MODERN>" : "<FILE=HYBFILE,INPUT=MODERN>") << '\n';
    out << std::string(52, '*') << '\n';
    out << " <SECTION=CTRL>              ! CONTROL PARAMETERS:\n";
    // nomg_grf only decides whether the mesh lines appear. The number written is nfrq, the index
    // of the last frequency, so nfrq + 1 frequency blocks follow in the data.
    if (echo.nomg_grf > 0) {
        out << " nOmgGRF=" << kernels::format_I(mesh.nfrq, 5) << std::string(16, ' ') << label("! Frequency mesh for G(w)") << '\n';
        out << " WminGRF=" << kernels::format_G(wlo, 14, 7) << std::string(7, ' ') << label("! Min.Frequency (Ry) for G(w)") << '\n';
        out << " WmaxGRF=" << kernels::format_G(whi, 14, 7) << std::string(7, ' ') << label("! Max.Frequency (Ry) for G(w)") << '\n';
    }
    static const char* grids[] = {"K-grid = Gbas", "K-grid = Cube", "K-grid = Dirs", "K-grid = Klst"};
    if (echo.kgrid >= 0 && echo.kgrid <= 3)
        out << ' ' << grids[echo.kgrid] << std::string(16, ' ') << label("! Gbas/Dirs/Cube/Klst grid generation") << '\n';
    auto triple = [&](const char* key, const std::array<int, 3>& v, const char* text) {
        out << ' ' << key << kernels::format_I(v[0], 4) << ' ' << kernels::format_I(v[1], 4) << ' '
            << kernels::format_I(v[2], 4) << ' ' << std::string(6, ' ') << label(text) << '\n';
    };
    triple("nDiv(:)=", echo.ndiv, "! Tetrahedron mesh");
    triple("nDiw(:)=", echo.ndiw, "! Tetrahedron mesh for weights");
    if (echo.k_sections) echo.k_sections(out);
    out << " <SECTION=DATA>              ! G(W) DATA:\n";
    FreeRecord d2;
    d2 << natom << static_cast<int>(echo.sort_names.size()) << nspin << norbs;
    std::vector<int> sorts(static_cast<std::size_t>(natom));
    // Sorts are numbered from 0 in memory and from 1 in the file. The atoms per sort follow
    // further on: sorts {0, 0, 1} are written as 1 1 2 with counts 2 1.
    for (int a = 1; a <= natom; ++a) d2 << c.run.sort_of_atom[static_cast<std::size_t>(a - 1)] + 1;
    for (int lm : c.run.lmaxb) d2 << lm;
    std::vector<int> count(c.run.lmaxb.size(), 0);
    for (int s : c.run.sort_of_atom) ++count[static_cast<std::size_t>(s)];
    for (int n : count) d2 << n;
    d2 << 0.0 << wlo << whi << mesh.nfrq;
    out << d2.str() << '\n';
    for (std::size_t i = 0; i < echo.sort_names.size(); ++i) {
        std::string name = echo.sort_names[i];
        // Names take fixed fields of 10 characters, so longer ones are cut. Five go on a line, and
        // the last name closes its line: seven names give lines of five and two.
        name.resize(10, ' ');
        out << name;
        if (i % 5 == 4 || i + 1 == echo.sort_names.size()) out << '\n';
    }
    FreeRecord d4, d5;
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= c.run.lmaxb_of_atom(a); ++l) {
            const bool inb = echo.in_basis ? echo.in_basis(l, a) : false;
            // One entry for each l of each atom, in the atom and l order used by the matrix
            // records below. Without the in_basis callback all flags are 0 and no matrix record is
            // written.
            d4 << (inb ? 1 : 0);
            d5 << (inb && echo.principal ? echo.principal(l, a) : 0);
        }
    out << d4.str() << '\n' << d5.str() << '\n';

    const auto atoms = detail::correlated_atoms(c);
    auto& set = green ? c.hub.mats.third_w : c.hub.mats.delta_w;
    for (int i = 0; i <= mesh.nfrq; ++i) {
        // Atoms that have no record keep these zeros; without the clearing they would show what an
        // earlier step left in the shared set.
        detail::zero_blocks(c, set);
        for (std::size_t r = 0; r < atoms.size(); ++r) detail::read_record(c, i, static_cast<int>(r) + 1);
        std::vector<double> q(static_cast<std::size_t>(nspin) + 1, 0.0);
        for (int s = 1; s <= nspin; ++s) {
            double sum = 0.0;
            if (green) {
                // The density of the Green function file comes from the band sums over all bands,
                // not from the local matrices. Spin and band share one index: nspin 2, n = 3 and s
                // = 1 give e = 5.
                for (int k = 1; k <= b.nkpt; ++k)
                    for (int n = 1; n <= b.nbnd_total + b.nbnd_extra; ++n) {
                        const int e = nspin * (n - 1) + s;
                        double cc = 0.0;
                        if (c.hub.gloc.keysum == 0) {
                            cc = b.zttr(e, k, i).imag();
                        } else if (c.hub.gloc.keysum == 1) {
                            cplx x = c.hub.mesh.chem + mesh.zfrq[static_cast<std::size_t>(i)] - b.zbnd(e, k, i);
                            if (std::abs(x) <= 1e-10) x = 1e-10;
                            cc = (b.wkpt[static_cast<std::size_t>(k - 1)] / x).imag() / nspin;
                        }
                        sum += cc * b.zbndwt(e, k).real();
                    }
            } else {
                // For the hybridisation the density is the imaginary part of the trace over all
                // shells of all atoms, taken from part 1, which holds the spin-diagonal blocks.
                for (int a = 1; a <= natom; ++a)
                    for (int l = 0; l <= c.run.lmaxb_of_atom(a); ++l)
                        for (int m = -l; m <= l; ++m) sum += set(detail::element(l, m, m), a, s, 1).imag();
            }
            q[static_cast<std::size_t>(s)] = -sum / kPi;
        }
        // With one spin q[1] is counted twice and halved, so t equals q[1]; with two spins t is
        // the sum of both.
        const double t = nspin / 2.0 * (q[1] + q[static_cast<std::size_t>(nspin)]);
        // When the spins mix, the total is shared equally: 0.3 and 0.5 become 0.4 and 0.4.
        if (norbs == 2) q[1] = q[static_cast<std::size_t>(nspin)] = t / 2.0;
        FreeRecord f1;
        f1 << frequency(i);
        for (int s = 1; s <= nspin; ++s) f1 << 0.0;
        for (int s = 1; s <= nspin; ++s) f1 << q[static_cast<std::size_t>(s)];
        out << f1.str() << '\n';
        FreeRecord run_line;
        run_line << mesh.zfrq[static_cast<std::size_t>(i)] << t;
        engine::write_line(run_line.str());
        for (int d = 1; d <= norbs; ++d)
            for (int s = 1; s <= nspin; ++s)
                for (int a = 1; a <= natom; ++a)
                    for (int l = 0; l <= c.run.lmaxb_of_atom(a); ++l) {
                        // Shells flagged 0 in the header get no record, so a reader needs those
                        // flags to know which shell a record belongs to. A shell with l = 2 gives
                        // one record of 25 complex numbers, the first matrix index running
                        // fastest.
                        if (!(echo.in_basis && echo.in_basis(l, a))) continue;
                        FreeRecord f2;
                        for (int k = -l; k <= l; ++k)
                            for (int m = -l; m <= l; ++m) f2 << set(detail::element(l, m, k), a, s, d);
                        out << f2.str() << '\n';
                    }
    }
    // The file is touched only here, once the text is complete, so a stop during the loops above
    // leaves an earlier file in place.
    platform::replace_file_atomically(file, out.str());
}

}  // namespace

// Writes the third_w blocks that VUR_GRFLOC puts into the records, so that sum has to run first.
void VUR_WRIGRF(StepContext& c, const LatticeSums& b, const TaskEcho& echo, const std::filesystem::path& file) {
    write_task_file(c, b, echo, file, true);
}

// Takes delta_w from the records; the band sums in b play no part on this path.
void VUR_WRIHYB(StepContext& c, const LatticeSums& b, const TaskEcho& echo, const std::filesystem::path& file) {
    write_task_file(c, b, echo, file, false);
}

}  // namespace impurity
