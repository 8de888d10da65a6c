/*
 * Tabulates the mode-summed lambda, or the trace of the Hopfield matrix, over a box in reciprocal
 * space. The controls are read from the head of the file already at the target path, and that head
 * is echoed before the new data. Values are first summed per stored q-point; each box node is then
 * folded back onto the k-mesh, looked up in the point and operation tables, and turned by its
 * group operation. The text grows in memory and is committed last, because the old file is also
 * the input and has to survive a stop on the way.
 */
#include "supercond/coupling_cell_file.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "numtext/numtext.h"
#include "supercond/result_frame.h"

#include <cmath>
#include <filesystem>
#include <iostream>

namespace supercond {

namespace {

constexpr std::size_t MAX_TASK_RECORDS = 100;

// An empty or all-blank record comes back as one blank, so it still takes a line of its own in the
// echoed head.
std::string without_trailing_blanks(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string(" ") : s.substr(0, end + 1);
}

// The channel on the diagonal of harmonic h (0 for h = 0).
int diagonal_channel(int h) {
    if (h == 0) return 0;
    // Harmonics are counted from 1 through the shells, and shell l ends at h = (l + 1)^2. For h =
    // 3 the loop stops at l = 1, and m = 3 - 1 - 1 - 1 = 0.
    int l = 0;
    while ((l + 1) * (l + 1) < h) ++l;
    const int m = h - 1 - l * l - l;
    // Blocks are stored column by column with width 2l + 1, so diagonal elements lie 2l + 2 apart.
    // For h = 3 the element is (1 + 0) * 4 = 4 places after the first channel of the l = 1 block.
    return harmonics::lblock_offset(l) + 1 + (l + m) * (2 * l + 2);
}

}  // namespace

void write_coupling_cell_file(const CouplingInput& in, const CouplingResult& r, const CouplingCellMesh& mesh,
                              const SupraResultFile& file) {
    if (!file.requested()) return;
    const int L = in.L, K = r.K;
    const std::size_t nq = in.weight.size();
    const int natom = static_cast<int>(in.mass.size()), nmodes = 3 * natom;
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);

    // The tables hold both end planes of each axis, hence div + 1 nodes per direction. The sizes
    // are compared before the loops below index point and operation without a bounds check.
    const std::size_t nodes = static_cast<std::size_t>(mesh.div[0] + 1) * static_cast<std::size_t>(mesh.div[1] + 1) *
                              static_cast<std::size_t>(mesh.div[2] + 1);
    if (mesh.div[0] < 1 || mesh.div[1] < 1 || mesh.div[2] < 1 || mesh.point.size() < nodes || mesh.operation.size() < nodes)
        engine::stop_in("SUP_WIDTH", {"LAMFILE needs the k-mesh tables, which this run does not hold."});
    // Defaults for a missing file or section: the divisions and cell of the k-mesh itself, no
    // shift, and lambda as the output.
    std::array<int, 3> n = mesh.div;
    bool tretaq = false;
    std::array<Vec3d, 3> cell = mesh.cell;
    Vec3d shift{};
    std::vector<std::string> head;

    std::error_code ec;
    // With the error code overload a failed query does not throw but counts as no file, and the
    // defaults then stand.
    if (std::filesystem::exists(file.path, ec)) {
        const zivazo::InputFileScope scope(file.path);
        std::vector<zivazo::Record> image = zivazo::read_records(file.path);
        // Only the first 100 records are searched for sections, so the long data part of an
        // earlier result is not scanned.
        if (image.size() > MAX_TASK_RECORDS) image.resize(MAX_TASK_RECORDS);
        int last = 0;  // E: the last record of the head echo
        zivazo::Section ctrl = zivazo::open_section(image, "ctrl");
        if (ctrl.present()) {
            zivazo::put_header_label(ctrl, zivazo::label40("! CONTROL PARAMETERS:"));
            zivazo::READ_CHAR(ctrl, "nrdiv(:)", std::span<int>(n), zivazo::label40("! Divisions for the recirpocal cell"));
            for (int k = 0; k < 3; ++k) {
                if (n[static_cast<std::size_t>(k)] < 1)
                    engine::stop_in("SUP_WIDTH", {"LAMFILE " + file.path + ", <SECTION=CTRL>: nrdiv(:) must be positive,",
                                                  "found " + std::to_string(n[static_cast<std::size_t>(k)]) + "."});
                // A remainder means that the box step is no whole number of mesh steps: div 8 with
                // nrdiv 4 leaves 0, with nrdiv 3 it leaves 2. This only prints a message; the
                // decision falls at each node in the grid test below.
                if (std::abs(std::fmod(static_cast<double>(mesh.div[static_cast<std::size_t>(k)]),
                                       static_cast<double>(n[static_cast<std::size_t>(k)]))) > 1e-10) {
                    std::cout << " k-point and q-point grids incommensurate" << std::endl;
                    break;
                }
            }
            std::string output = zivazo::padded("Lambda", 10);
            zivazo::READ_CHAR(ctrl, "output", output, 10, zivazo::label40("! Output: Lambda/TrEtaQ"));
            // Case and blanks are dropped before the comparison, so the padding to ten characters
            // does not matter.
            const std::string word = zivazo::lower_without_blanks(output);
            if (word == "tretaq")
                tretaq = true;
            else if (word != "lambda")
                engine::TERMINATE("<LAMFILE> Output not recognized");
            zivazo::READ_ERRR(ctrl, "CTRL");
            // istart counts records from 1 and nsec includes the section's header. With istart 3
            // and nsec 3 the section ends at record 5, and the echo takes image[0] to image[4].
            if (ctrl.nsec > 0) last = ctrl.istart + ctrl.nsec - 1;
        }
        zivazo::Section rcub = zivazo::open_section(image, "rcub");
        if (rcub.present() && rcub.nsec > 1) {
            // nsec counts the header too, so four rows need nsec of at least 5, and the message
            // reports nsec - 1. A header without rows was passed over above and leaves the default
            // cell.
            if (rcub.nsec < 5)
                engine::stop_in("SUP_WIDTH", {"LAMFILE " + file.path + ", <SECTION=RCUB>: four rows are needed",
                                              "(three cell vectors and the shift), found " + std::to_string(rcub.nsec - 1) + "."});
            zivazo::put_header_label(rcub, zivazo::label40("! RECIPROCAL CUBIC CELL:"));
            for (int row = 0; row < 4; ++row) {
                const std::string& text = image[static_cast<std::size_t>(rcub.istart + row)];
                std::array<double, 3> v{};
                zivazo::CALC(std::string_view(text).substr(0, std::min<std::size_t>(80, text.size())), v);
                // The second and third components are divided by their axis ratios before the
                // transform mixes the components; after it the ratios could no longer be applied
                // this way. The shift row takes the same path as the cell vectors.
                v[1] /= mesh.btoa;
                v[2] /= mesh.ctoa;
                Vec3d w{};
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j)
                        w[static_cast<std::size_t>(k)] += mesh.transform[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] * v[static_cast<std::size_t>(j)];
                if (row < 3)
                    cell[static_cast<std::size_t>(row)] = w;
                else
                    shift = w;
            }
            last += 5;
        }
        // The second bound is needed because last is computed from section data and may exceed the
        // records actually held.
        for (int k = 0; k < last && k < static_cast<int>(image.size()); ++k)
            head.push_back(without_trailing_blanks(image[static_cast<std::size_t>(k)]));
    }

    // Per q-point: the sum of lambda over the modes, or the Hopfield trace.
    std::vector<std::complex<double>> X(nq * static_cast<std::size_t>(K + 1));
    // The layouts differ: X and W run over channels inside a q-point, while r.lambda runs over
    // modes, then q-points, with the channel outermost. The Hopfield trace takes the pairs of an
    // atom and direction with themselves.
    for (std::size_t q = 0; q < nq; ++q)
        for (int c = 0; c <= K; ++c) {
            std::complex<double> v = 0;
            if (tretaq) {
                for (int i = 1; i <= natom; ++i)
                    for (int a = 0; a < 3; ++a)
                        v += in.W[pair_index(a, i, a, i, natom) + npairs * (static_cast<std::size_t>(c) + static_cast<std::size_t>(K + 1) * q)];
            } else {
                for (int l = 0; l < nmodes; ++l)
                    v += r.lambda[static_cast<std::size_t>(l) + static_cast<std::size_t>(nmodes) * (q + nq * static_cast<std::size_t>(c))];
            }
            X[static_cast<std::size_t>(c) + static_cast<std::size_t>(K + 1) * q] = v;
        }

    std::string text;
    auto line = [&](const std::string& s) { text += s + "\n"; };
    if (head.empty()) {
        line("<FILE=LAMFILE,INPUT=MODERN>");
        line(std::string(50, '*'));
    } else {
        for (const auto& h : head) line(h);
    }
    line("<SECTION=DATA>" + std::string(15, ' ') + (tretaq ? "! TrEta(q) " : "! Lambda(q)"));

    std::array<Vec3d, 3> step{};
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 3; ++x)
            step[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)] =
                cell[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)] / n[static_cast<std::size_t>(k)];
    const auto& M = mesh.div;
    // Both end faces are written, with i1 running fastest: divisions 4 4 4 give 5 * 5 * 5 = 125
    // records per file.
    for (int i3 = 0; i3 <= n[2]; ++i3)
        for (int i2 = 0; i2 <= n[1]; ++i2)
            for (int i1 = 0; i1 <= n[0]; ++i1) {
                Vec3d p{};
                for (std::size_t x = 0; x < 3; ++x) p[x] = i1 * step[0][x] + i2 * step[1][x] + i3 * step[2][x] - shift[x];
                std::array<int, 3> rr{};
                for (std::size_t k = 0; k < 3; ++k) {
                    // The product with the dual vectors gives the coordinate in mesh steps, which
                    // has to be whole to within 0.001.
                    const double xk = mesh.dual[k][0] * p[0] + mesh.dual[k][1] * p[1] + mesh.dual[k][2] * p[2];
                    const double z = std::round(xk);  // halves away from zero
                    // the old file (the task part the user wrote) stays as it was
                    if (std::abs(xk - z) >= 0.001) engine::TERMINATE("<SUP_WIDTH>:: K-POINT IS NOT ON GRID");
                    const long m = M[k];
                    // The remainder of a negative number is negative in C++, so m is added before
                    // the second remainder. With m = 8, z = -1 becomes 7 and z = 8 becomes 0; the
                    // end planes of the tables are therefore never looked up.
                    rr[k] = static_cast<int>(((static_cast<long>(z) % m) + m) % m);
                }
                // The stride is div + 1 although rr stays below div. For div 8 8 8 and rr 7 0 1
                // the node is 7 + 9 * (0 + 9 * 1) = 88.
                const std::size_t node = static_cast<std::size_t>(rr[0] + (M[0] + 1) * (rr[1] + (M[1] + 1) * rr[2]));
                const int q = mesh.point[node], g = mesh.operation[node];
                if (q < 1 || static_cast<std::size_t>(q) > nq)
                    engine::stop_in("SUP_WIDTH", {"The k-mesh tables give no point for node " + std::to_string(rr[0]) + " " +
                                                  std::to_string(rr[1]) + " " + std::to_string(rr[2]) + "."});
                const std::complex<double>* x = X.data() + static_cast<std::size_t>(K + 1) * static_cast<std::size_t>(q - 1);
                // turned onto the node by operation g: conj(U) X U^T per block
                std::vector<std::complex<double>> V(x, x + K + 1);
                // Without group matrices the stored value is used unturned and g is not looked at.
                // Both q and g count from 1.
                if (!in.ct.empty()) {
                    if (g < 1 || static_cast<std::size_t>(g) > in.ct.size())
                        engine::stop_in("SUP_WIDTH", {"The k-mesh tables give operation " + std::to_string(g) +
                                                      ", the group has " + std::to_string(in.ct.size()) + "."});
                    const auto& U = in.ct[static_cast<std::size_t>(g - 1)];
                    V[0] = std::norm(U[0]) * x[0];
                    for (int l = 0; l <= L; ++l) {
                        const int nb = 2 * l + 1, o = harmonics::lblock_offset(l) + 1;
                        auto u = [&](int a, int b) { return U[static_cast<std::size_t>(o + a + nb * b)]; };
                        for (int i = 0; i < nb; ++i)
                            for (int j = 0; j < nb; ++j) {
                                // One operation is applied, with no average over the group. The
                                // sums read x and write V, since each element needs the whole
                                // unturned block.
                                std::complex<double> s = 0;
                                for (int k = 0; k < nb; ++k)
                                    for (int m = 0; m < nb; ++m) s += std::conj(u(i, k)) * u(j, m) * x[o + k + m * nb];
                                V[static_cast<std::size_t>(o + i + j * nb)] = s;
                            }
                    }
                }
                std::string rec;
                for (const double c : p) rec += " " + kernels::format_G(c, 12, 5);
                for (int h = 0; h <= (L + 1) * (L + 1); ++h) {
                    const double P = in.harmnorm.at(static_cast<std::size_t>(h));
                    // A vanishing harmonic average would blow up the quotient, so such a channel
                    // is written unscaled.
                    const double rho = std::abs(P) > 1e-10 ? 1.0 / P : 1.0;
                    rec += " " + zivazo::RELL_TO_CHAR(V[static_cast<std::size_t>(diagonal_channel(h))].real() * rho, 1e-5);
                }
                line(rec);
            }
    commit_result_file(file.path, text);
}

}  // namespace supercond
