/*
 * Writes a finished impurity solution to one text file, section by section, and swaps it in for
 * the old file only when complete. QMC_SETGRF first lets grid_output_data wrap the solver's work
 * arrays and settings as pointers and accessors, without copying the matrices, and then hands that
 * view to write_grid_output. The writer takes each matrix through packed and
 * harmonics::HUB_WRITEREP, so spin, orbital and harmonics choices are applied in one place, while
 * the spectral table has its own layout in shell_data. The work arrays and settings must therefore
 * stay alive and unreshaped until the write is over.
 */
#include "qmc_fits/grid_output.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "engine/temporary_file.h"
#include "harmonics/text_blocks.h"
#include "keyinput/records.h"
#include "numlib/eigen_herm.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qmc_fits {
namespace {

// Index arithmetic here is done in signed int and cast once at the end, so the value passed in
// must already be non-negative.
inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// 14 characters: 0.1234567E+01 with a leading 0 and the sign in front.
std::string e14(double x) {
    // The mantissa is kept as a seven-digit integer m with value 0.m times ten to the ex. For
    // 12.345, ex is 2 and m is 1234500, giving 0.1234500E+02. Zero and non-finite input skip the
    // scaling and print with m and ex both 0.
    char b[48];
    int ex = 0;
    long m = 0;
    if (x != 0.0 && std::isfinite(x)) {
        ex = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
        m = std::lround(std::fabs(x) / std::pow(10.0, ex) * 1e7);
        // Rounding can carry into an eighth digit: 0.99999999 gives m = 10000000 with ex = 0,
        // which becomes 1000000 with ex = 1 and prints as 0.1000000E+01.
        if (m >= 10000000) {
            m /= 10;
            ++ex;
        }
    }
    // Adding 10000000 and dropping the first character keeps the leading zeros of m, so the
    // mantissa has seven digits whatever its value.
    std::snprintf(b, sizeof b, "%14s", (std::string(x < 0 ? "-" : "") + "0." + std::to_string(m + 10000000).substr(1) +
                                        (ex < 0 ? "E-" : "E+") + (std::abs(ex) < 10 ? "0" : "") + std::to_string(std::abs(ex)))
                                           .c_str());
    return b;
}

std::string label(const std::string& text) { return zivazo::padded(text, 40); }

// Free-form record of values separated by blanks.
template <class... T>
std::string record(const T&... values) {
    std::ostringstream s;
    // Fifteen significant digits, against the seven of e14; each value brings its own leading
    // blank.
    s.precision(15);
    ((s << ' ' << values), ...);
    return s.str();
}

// The Lorb block of the packed (K, 2, 2) matrix from an Ndim x Ndim matrix.
std::vector<cplx> packed(const cplx* M, int l) {
    const int n = 2 * l + 1, ndim = 2 * n;
    // K is the sum of (2l'+1)^2 over l' = 0..l and off the same sum up to l-1, so the block of l
    // fills the end of the packed column. For l = 2, K = 35 and off = 10, leaving 25 = 5 x 5
    // elements. The blocks of lower l' stay zero.
    const int K = (l + 1) * (2 * l + 1) * (2 * l + 3) / 3, off = l * (2 * l - 1) * (2 * l + 1) / 3;
    std::vector<cplx> p(z(K) * 4, 0.0);
    for (int s = 0; s < 2; ++s)
        for (int m2 = 0; m2 < n; ++m2)
            for (int m1 = 0; m1 < n; ++m1) {
                // The last packed index tells equal spins (0) from opposite spins (1), with s the
                // spin of the row. M numbers all orbitals of the first spin before those of the
                // second, hence s * n + m.
                p[z(off + m1 + n * m2 + K * (s + 2 * 0))] = M[z((s * n + m1) + ndim * (s * n + m2))];
                p[z(off + m1 + n * m2 + K * (s + 2 * 1))] = M[z((s * n + m1) + ndim * ((1 - s) * n + m2))];
            }
    return p;
}

// The DATA section of the shell alone: -Im G/pi per spin at every mesh point.
void shell_data(std::ostream& o, const taskfiles::GreenOutputSettings& out, const GridOutputData& d) {
    const int l = d.l, n = 2 * l + 1, ndim = 2 * n, nmsm = static_cast<int>(d.z.size()) - 1;
    const bool real = d.real_axis;
    const auto freq = [&](int j) { return real ? d.z[z(j)].real() : d.z[z(j)].imag(); };
    // An empty mesh gives nmsm = -1; the guards then write 0 for both frequency limits instead of
    // reading a point that does not exist.
    o << record(1, 1, out.wspin, out.worbs, 1, l, 1, 0.0, nmsm >= 0 ? freq(0) : 0.0, nmsm >= 0 ? freq(nmsm) : 0.0, nmsm)
      << '\n';
    o << zivazo::padded("El", 10) << '\n';
    // One entry per l' = 0..l, with only the shell's own l filled in: l = 2 with nprin = 3 gives "
    // 0 0 1" and " 0 0 3".
    std::string lr1, lr2;
    for (int lp = 0; lp <= l; ++lp) {
        lr1 += lp == l ? " 1" : " 0";
        lr2 += lp == l ? " " + std::to_string(d.nprin) : " 0";
    }
    o << lr1 << '\n' << lr2 << '\n';
    for (int j = 0; j <= nmsm; ++j) {
        std::vector<double> blk[2] = {std::vector<double>(z(n * n)), std::vector<double>(z(n * n))};
        double tr[2] = {0.0, 0.0}, zero[2] = {0.0, 0.0};
        for (int s = 0; s < 2; ++s)
            for (int m2 = 0; m2 < n; ++m2)
                for (int m1 = 0; m1 < n; ++m1) {
                    const double v = -d.green(j)[z((s * n + m1) + ndim * (s * n + m2))].imag() / 3.141592653589793;
                    blk[s][z(m1 + n * m2)] = v;
                    if (m1 == m2) tr[s] += v;
                }
        // One spin means the sum of both spins, held in slot 0, the only slot written below. With
        // both orbits the two spins are instead replaced by their average, so both written blocks
        // are equal. The traces follow the same rule and remain the traces of the blocks.
        if (out.wspin == 1) {
            tr[0] += tr[1];
            for (int e = 0; e < n * n; ++e) blk[0][z(e)] += blk[1][z(e)];
        } else if (out.worbs == 2) {
            tr[0] = tr[1] = (tr[0] + tr[1]) / 2;
            for (int e = 0; e < n * n; ++e) blk[0][z(e)] = blk[1][z(e)] = (blk[0][z(e)] + blk[1][z(e)]) / 2;
        }
        std::ostringstream r;
        r.precision(15);
        // The record of a mesh point is the frequency, one zero per written spin and one trace per
        // written spin; the n x n blocks follow, a line per spin with m1 running fastest.
        r << ' ' << freq(j);
        for (int s = 0; s < out.wspin; ++s) r << ' ' << zero[s];
        for (int s = 0; s < out.wspin; ++s) r << ' ' << tr[s];
        o << r.str() << '\n';
        for (int s = 0; s < out.wspin; ++s) {
            std::ostringstream b;
            b.precision(15);
            for (double v : blk[s]) b << ' ' << v;
            o << b.str() << '\n';
        }
    }
}

}  // namespace

void check_grid_output(const taskfiles::GreenOutputSettings& out, const std::string& path) {
    if (out.wspin == 1 && out.worbs == 2)
        engine::TERMINATE("<GRFFILE> " + path +
                          ", <SECTION=CTRL>, wspin = One with worbs = Both: nSpin = 2, nOrbs = 2 cannot be set");
}

void write_grid_output(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf, double mu,
                       const GridOutputData& d) {
    // Comes before the temporary is created, so a refused combination leaves nothing on disk.
    check_grid_output(out, path);
    const int l = d.l, n = 2 * l + 1, ndim = 2 * n, nmsm = static_cast<int>(d.z.size()) - 1;
    const bool real = d.real_axis;
    const auto freq = [&](int j) { return real ? d.z[z(j)].real() : d.z[z(j)].imag(); };
    engine::TemporaryFile file(path);  // removed again if anything below stops the run
    const std::string tmp = file.path().string();
    std::ofstream o(tmp, std::ios::trunc);
    if (!o) engine::TERMINATE("<" + d.routine + "> cannot write " + tmp + engine::system_reason(errno));
    static const char* kHarm[] = {"cubic", "spherical", "spinor", "relcub"};
    o << " <FILE=GRFFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    o << " <SECTION=CTRL>" << std::string(15, ' ') << "! CONTROL PARAMETERS:\n";
    // The frequency echo needs a mesh with at least one point, since it reads the first and the
    // last; the point count is written on the real axis only.
    if (nomggrf > 0 && nmsm >= 0) {
        char b[64];
        if (real) {
            std::snprintf(b, sizeof b, "%5d", nmsm);
            o << " nOmgGrf=" << b << std::string(16, ' ') << label("! Frequency Grid") << '\n';
        }
        o << " WminGrf=" << e14(freq(0)) << std::string(7, ' ') << label("! Min.Frequency (Ry)") << '\n';
        o << " WmaxGrf=" << e14(freq(nmsm) + (real ? mu : 0.0)) << std::string(7, ' ') << label("! Max.Frequency (Ry)")
          << '\n';
    }
    // yharm counts from 1, so it has to lie in 1..4 to stay inside kHarm.
    o << " Yharm = " << zivazo::padded(kHarm[out.yharm - 1], 10) << std::string(11, ' ')
      << label("! Cubic/Spherical harmonics (output)") << '\n';
    o << " Worbs = " << zivazo::padded(out.worbs == 1 ? "One" : "Both", 10) << std::string(11, ' ')
      << label("! One/Both orbits to store") << '\n';
    o << " Wspin = " << zivazo::padded(out.wspin == 1 ? "One" : "Both", 10) << std::string(11, ' ')
      << label("! One/Both spins  to store") << '\n';
    o << " Format= " << zivazo::padded(out.format == 1 ? "real" : "complex", 10) << std::string(11, ' ')
      << label("! Real/Complex output") << '\n';

    o << " <SECTION=DATA>" << std::string(15, ' ') << "! DOS DATA:\n";
    // A caller's own DATA body replaces the shell table entirely, and d.green is then not called
    // here.
    if (d.data)
        d.data(o);
    else
        shell_data(o, out, d);
    // Must agree with the K inside packed, because HUB_WRITEREP is given the packed array together
    // with this leading dimension.
    const int K = (l + 1) * (2 * l + 1) * (2 * l + 3) / 3;
    const auto write_matrix = [&](const cplx* M) {
        harmonics::HUB_WRITEREP(packed(M, l), K, 2, 2, out.wspin, out.worbs, l, out.yharm, out.format, o);
    };
    const std::string cstate = zivazo::padded(d.cstate, 10);
    o << (real ? " <SECTION=SIGR>" : " <SECTION=SIGW>") << std::string(14, ' ')
      << (real ? "! SELF-ENERGY AT REAL AXIS:" : "! SELF-ENERGY AT IMAG AXIS:") << '\n';
    {
        char b[32];
        std::snprintf(b, sizeof b, "%10d", nmsm);
        o << " nMsi  =" << b << std::string(11, ' ') << label("! # of frequencies") << '\n';
    }
    // Points run from 0 to nmsm inclusive, so nmsm + 1 matrices follow although nMsi holds the
    // last index: 100 there means 101 blocks.
    for (int j = 0; j <= nmsm; ++j) {
        char b[32];
        std::snprintf(b, sizeof b, "%7d", j);
        o << " cState=" << cstate << (real ? " ; iOmg = " : " ; iMsb = ") << b << (real ? " ; wOmg = " : " ; wMsb = ")
          << e14(freq(j)) << '\n';
        write_matrix(d.sigma(j));
    }
    {
        char b[16];
        std::snprintf(b, sizeof b, "%3d", d.npol);
        o << " <SECTION=SRAT>" << std::string(14, ' ') << "! RATIONAL INTERPOLATION:\n";
        o << " cState=" << cstate << " ; nPoles = " << b << '\n';
    }
    o << "!!! Sigma(oo)\n cState=" << cstate << '\n';
    write_matrix(d.sigma_inf);
    static const char* kTitles[] = {"!!! V coefficients", "!!! W coefficients", "!!! P poles positions",
                                    "!!! O overlap matrix"};
    // Poles are 0-based in the accessor and 1-based in the file. The four matrices of a pole stay
    // together, and the order of kTitles has to match the block numbers 0..3 that d.poles takes.
    for (int p = 0; p < d.npol; ++p)
        for (int t = 0; t < 4; ++t) {
            char b[16];
            std::snprintf(b, sizeof b, "%3d", p + 1);
            o << kTitles[t] << "\n cState=" << cstate << " ; iPol = " << b << '\n';
            write_matrix(d.poles(p, t));
        }
    o << " <SECTION=DHUB>" << std::string(14, ' ') << "! DENSITY MATRIX:\n cState=" << cstate << '\n';
    write_matrix(d.density);

    // The basis that diagonalises the Hermitian part of the density matrix.
    std::vector<cplx> A(d.density, d.density + ndim * ndim), B(z(ndim * ndim), 0.0);
    for (int i = 0; i < ndim; ++i) B[z(i * ndim + i)] = 1.0;
    for (int j = 0; j < ndim; ++j)
        for (int i = j; i < ndim; ++i) {
            // Both mirror elements are read before either is overwritten. On the diagonal this
            // drops the imaginary part: 0.5 + 0.1i becomes 0.5.
            const cplx h = (A[z(j * ndim + i)] + std::conj(A[z(i * ndim + j)])) / 2.0;
            A[z(j * ndim + i)] = h;
            A[z(i * ndim + j)] = std::conj(h);
        }
    std::vector<double> ev(z(ndim));
    int fallback = 0;
    if (numlib::LIB_EIGEN1C(ndim, A, B, ev, 2, 2, 1, fallback, 1, 1e-7) != numlib::kEigOk)
        engine::TERMINATE("<" + d.routine + "> Error in diagonalization");
    o << " <SECTION=CSYS>" << std::string(14, ' ') << "! TRANSFORMATION MATRIX:\n cState=" << cstate << '\n';
    write_matrix(B.data());
    o << " <SECTION=ELOC>" << std::string(14, ' ') << "! LOCAL IMPURITY LEVELS:\n cState=" << cstate << '\n';
    write_matrix(d.levels);
    // Closing flushes the buffer, so a late write failure such as a full disk shows in the stream
    // state here, before the commit can replace the old file.
    o.close();
    if (!o) engine::TERMINATE("<" + d.routine + "> cannot write " + tmp + engine::system_reason(errno));
    if (const std::string why = file.commit(); !why.empty())
        engine::TERMINATE("<" + d.routine + "> cannot replace " + path + ": " + why);
}


GridOutputData grid_output_data(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, const ImpurityWorkArrays& w) {
    const ShellSettings& sh = f.shel;
    GridOutputData d;
    d.l = sh.Lorb;
    d.nprin = sh.Nprin;
    d.cstate = sh.cstate;
    d.real_axis = f.mesh.grid == 1;
    // Only points 0..nmsm are taken, even if the table is longer; unallocated work arrays have
    // nmsm = -1 and give an empty mesh. The table needs at least nmsm + 1 entries.
    d.z.assign(meshes.zfrq.begin(), meshes.zfrq.begin() + std::max(w.nmsm + 1, 0));
    // The accessors outlive this call: they hold the arrays' address only.
    const ImpurityWorkArrays* a = &w;
    d.green = [a](int j) { return &a->ImpMsb1[a->at(0, 0, j)]; };
    d.sigma = [a](int j) { return &a->ImpMsb2[a->at(0, 0, j)]; };
    // Unlike the accessors, which look the vector up at each call, this and the density and level
    // pointers are fixed now; reallocating those vectors leaves them dangling.
    d.sigma_inf = w.ImpLoc6.data();
    // The count comes from the settings, not from the arrays, so ImpRat1-4 must hold at least npol
    // poles.
    d.npol = sh.npol;
    d.poles = [a](int p, int t) {
        const std::vector<cplx>* rat[] = {&a->ImpRat1, &a->ImpRat2, &a->ImpRat3, &a->ImpRat4};
        return &(*rat[t])[a->at(0, 0, p)];
    };
    // Moments are stored from -nmomx to nmomx, so order 0 lies in the middle: with ndim = 10 and
    // nmomx = 5 it starts at element 500.
    d.density = &w.ImpMom2[w.mom(0, 0, 0)];
    d.levels = sh.ImpLev.data();
    return d;
}

void QMC_SETGRF(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf, double mu,
                const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, const ImpurityWorkArrays& w) {
    GridOutputData d = grid_output_data(f, meshes, w);
    // grid_output_data leaves the routine name empty; it has to be set before the write, which
    // puts it into its error lines.
    d.routine = "QMC_SETGRF";
    write_grid_output(path, out, nomggrf, mu, d);
}

}  // namespace qmc_fits
