/*
 * Finds and reads the per-q-point files of the phonon and the electron-phonon calculation. Both
 * readers load the whole file as records, take the q-point from section QPNT, and then walk the
 * data section by computed record numbers. The layout is positional: titles and comments are
 * stepped over without being looked at, so each count must match the file exactly. A missing
 * section, a short record or a non-finite number stops the run, whereas a q-point that differs
 * from the expected one is only reported and flagged.
 */
#include "supercond/qpoint_files.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "supercond/file_plan.h"

#include <cmath>
#include <tuple>

namespace supercond {

namespace {

using cplx = std::complex<double>;

// The first three letters of kind complete the routine name in the message: PHNFILE gives
// SUP_READPHN and EPIFILE gives SUP_READEPI.
[[noreturn]] void file_stop(const std::string& kind, const std::string& name, const std::string& what) {
    engine::stop_in("SUP_READ" + kind.substr(0, 3), {kind + " " + name, what});
}

// The section's records, header first; a missing section stops the run.
zivazo::Section section_of(std::vector<zivazo::Record>& image, const std::string& section, const std::string& kind,
                           const std::string& name) {
    zivazo::Section s = zivazo::open_section(image, section);
    if (!s.present()) {
        std::string up = section;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        file_stop(kind, name, "has no section <SECTION=" + up + ">.");
    }
    zivazo::put_header_label(s, "");
    return s;
}

// Record k (1 = the header) of a section, which must hold it.
const zivazo::Record& record(const zivazo::Section& s, int k, const std::string& kind, const std::string& name,
                             const std::string& section) {
    // The section's own count and the stored records are both checked before indexing; record k
    // sits at sect[k - 1].
    if (k > s.nsec || static_cast<std::size_t>(k) > s.sect.size())
        file_stop(kind, name, "ends inside section " + section + ": its record " + std::to_string(k) +
                                  " is missing (the section holds " + std::to_string(s.nsec) + ").");
    return s.sect[static_cast<std::size_t>(k - 1)];
}

// The size of out fixes how many numbers the record must supply. Anything after them on the record
// is not looked at, and k serves the messages only.
template <class T>
void read_values(const zivazo::Record& rec, std::span<T> out, const std::string& kind, const std::string& name,
                 const std::string& section, int k) {
    kernels::ListDirectedReader r(rec);
    for (T& v : out) {
        kernels::ListStatus st;
        if constexpr (std::is_same_v<T, cplx>)
            st = r.next_complex(v);
        else
            st = r.next_double(v);
        if (st != kernels::ListStatus::ok)
            file_stop(kind, name, "record " + std::to_string(k) + " of section " + section + " holds fewer than " +
                                      std::to_string(out.size()) + " numbers of the kind it should.");
        // A NaN element would make every coupling constant NaN while the
        // totals of the other q-points still print.
        bool finite = true;
        if constexpr (std::is_same_v<T, cplx>)
            finite = std::isfinite(v.real()) && std::isfinite(v.imag());
        else
            finite = std::isfinite(v);
        if (!finite)
            file_stop(kind, name, "record " + std::to_string(k) + " of section " + section +
                                      " holds a value that is not a finite number.");
    }
}

std::string three(const Vec3d& v) {
    return kernels::format_G(v[0], 14, 7) + " " + kernels::format_G(v[1], 14, 7) + " " + kernels::format_G(v[2], 14, 7);
}

// Components are compared one by one with an absolute tolerance of 1e-5. Points that differ by a
// reciprocal lattice vector therefore count as different.
bool differs(const Vec3d& a, const Vec3d& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 1e-5) return true;
    return false;
}

std::vector<zivazo::Record> file_image(const std::string& name, const std::string& kind) {
    engine::write_line(" Reading " + name);
    std::vector<zivazo::Record> image = zivazo::read_records(name);
    // The emptiness test comes first because image[0] does not exist in an empty image.
    if (image.empty() || !zivazo::header_flag(image[0], "input=modern"))
        engine::TERMINATE("<" + kind + "> format not recognized!");
    return image;
}

// The coordinates stand on record 2, directly after the section header.
Vec3d read_q(std::vector<zivazo::Record>& image, const std::string& kind, const std::string& name) {
    zivazo::Section s = section_of(image, "qpnt", kind, name);
    Vec3d q{};
    read_values(record(s, 2, kind, name, "QPNT"), std::span<double>(q), kind, name, "QPNT", 2);
    return q;
}

}  // namespace

std::vector<std::string> qpoint_file_candidates(const std::string& base, int iq, const std::string& too_large) {
    // Six digits are the widest form tried, so a larger index would produce no candidate at all.
    if (iq > 999999) engine::TERMINATE(too_large);
    const std::string digits = std::to_string(iq);
    std::vector<std::string> out;
    const std::string b = zivazo::trimmed(base);
    // Names run from the fullest zero padding to none: base phn with iq = 12 gives phn000012,
    // phn00012, phn0012, phn012, phn12.
    for (int width = 6; width >= static_cast<int>(digits.size()); --width)
        out.push_back(b + std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits);
    return out;
}

// The first existing candidate wins, so if several paddings of the same index are present the most
// heavily padded one is read.
std::string find_qpoint_file(const std::string& base, int iq, const std::string& kind, const std::string& too_large) {
    const auto names = qpoint_file_candidates(base, iq, too_large);
    for (const std::string& n : names)
        if (file_exists(n)) return n;
    engine::write_line(" File not found for q-point " + kernels::format_I(iq, 6));
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    engine::stop_in("SUP_READ" + kind.substr(0, 3),
                    {"No " + kind + " for q-point " + std::to_string(iq) + ": none of", list, "exists."});
}

PhononFileData read_phonon_file(const std::string& name, int natom, const Vec3d& expected) {
    const std::string kind = "PHNFILE";
    std::vector<zivazo::Record> image = file_image(name, kind);
    PhononFileData d;
    d.q = read_q(image, kind, name);
    // The run goes on after a mismatch: d.q keeps the point read from the file, and the caller
    // learns of the difference through q_mismatch.
    if (differs(d.q, expected)) {
        d.q_mismatch = true;
        engine::write_line(" Q-POINTS MISMATCH");
        engine::write_line(" Point read: " + three(d.q));
        engine::write_line(" Generated : " + three(expected));
    }
    zivazo::Section s = section_of(image, "dmat", kind, name);
    d.D.assign(static_cast<std::size_t>(9 * natom * natom), cplx{});
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            // Pairs are numbered from 1 with j running fastest, and each takes four records, of
            // which the last three hold data. Pair 1 is read from records 3 to 5 and pair 2 from 7
            // to 9, so records 2 and 6 are passed over. With natom = 2, the pair i = 2, j = 1 has
            // b = 3 and uses records 11 to 13.
            const int b = (i - 1) * natom + j;
            for (int a = 0; a < 3; ++a) {
                const int k = 4 * b - 1 + a;
                std::array<cplx, 3> row{};
                read_values(record(s, k, kind, name, "DMAT"), std::span<cplx>(row), kind, name, "DMAT", k);
                for (int bb = 0; bb < 3; ++bb) d.D[pair_index(a, i, bb, j, natom)] = row[static_cast<std::size_t>(bb)];
            }
        }
    return d;
}

CouplingFileData read_coupling_file(const std::string& name, int natom, int L, bool compare, const Vec3d& kmesh_point,
                                    const Vec3d& list_point) {
    const std::string kind = "EPIFILE";
    std::vector<zivazo::Record> image = file_image(name, kind);
    CouplingFileData d;
    d.q = read_q(image, kind, name);
    if (compare) {
        // The two references are tested independently; either one sets q_mismatch, and both
        // messages can appear for one file.
        for (const auto& [against, what, label] :
             {std::tuple{&kmesh_point, "K-GRID", "K-Point Generated : "}, std::tuple{&list_point, "Q-GRID", "Q-Point Generated : "}})
            if (differs(d.q, *against)) {
                d.q_mismatch = true;
                engine::write_line(" Q-POINTS MISMATCH WITH " + std::string(what));
                engine::write_line(" Q-Point read      : " + three(d.q));
                engine::write_line(" " + std::string(label) + three(*against));
            }
    }
    zivazo::Section s = section_of(image, "epim", kind, name);
    std::array<double, 4> fermi{};
    read_values(record(s, 2, kind, name, "EPIM"), std::span<double>(fermi), kind, name, "EPIM", 2);
    d.dos = fermi[0];
    d.vel = {fermi[1], fermi[2], fermi[3]};
    // Record 3 must hold (L+1)^2 + 1 weights, which is 10 for L = 2.
    d.weights.assign(static_cast<std::size_t>((L + 1) * (L + 1) + 1), 0.0);
    read_values(record(s, 3, kind, name, "EPIM"), std::span<double>(d.weights), kind, name, "EPIM", 3);
    double norm = d.vel[0] + d.vel[1] + d.vel[2];
    // norm divides every T entry below. A sum that is nearly zero is replaced by 1, which leaves
    // the traces unscaled instead of dividing them by almost nothing.
    if (std::abs(norm) <= 1e-6) {
        for (int twice = 0; twice < 2; ++twice) engine::write_line(" <READEPI>:: Velocities =0 !");
        norm = 1.0;
    }
    double wsum = 0;
    for (double w : d.weights) wsum += w;
    if (std::abs(wsum) <= 1e-6)
        for (int twice = 0; twice < 2; ++twice) engine::write_line(" <READEPI>:: TB Ylms =0 !");

    // V is the sum of (2l+1)^2 for l = 0 to L: L = 2 gives 3 * 5 * 7 / 3 = 35 = 1 + 9 + 25. W has
    // one channel more, because l = 0 stores two values, h0 and h1.
    const int V = (L + 1) * (2 * L + 1) * (2 * L + 3) / 3;
    const std::size_t npairs = static_cast<std::size_t>(9 * natom * natom);
    d.W.assign(npairs * static_cast<std::size_t>(V + 1), cplx{});
    d.T.assign(npairs * 4, cplx{});
    int k = 4;  // the first pair comment
    // k names the next record to read. This helper moves it past each data record, while the loops
    // below step it over comments, titles and labels; a missed step would shift everything after
    // it.
    auto next = [&](std::span<cplx> out) {
        read_values(record(s, k, kind, name, "EPIM"), out, kind, name, "EPIM", k);
        ++k;
    };
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            ++k;  // pair comment
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    // For the first block k goes from 5 to 6 here, so h0 is record 6, h1 record 7,
                    // the l = 1 label record 8 and its rows records 9 to 11.
                    ++k;  // block title
                    const std::size_t at = pair_index(a, i, b, j, natom);
                    cplx h0, h1;
                    next(std::span<cplx>(&h0, 1));
                    next(std::span<cplx>(&h1, 1));
                    d.W[at] = h0;
                    d.W[at + npairs] = h1;
                    for (int l = 1; l <= L; ++l) {
                        ++k;  // label line
                        const int n = 2 * l + 1;
                        std::vector<cplx> row(static_cast<std::size_t>(n));
                        // element (m, m') of block l is channel off(l) + 1 + m + m' (2l+1)
                        const int off = l * (2 * l - 1) * (2 * l + 1) / 3;
                        // Each record is one m row, stored column-major. Block l = 1 has off = 1
                        // and fills channels 2 to 10, with m = 0, mp = 2 landing in channel 8;
                        // block l = 2 has off = 10 and fills channels 11 to 35.
                        for (int m = 0; m < n; ++m) {
                            next(std::span<cplx>(row));
                            for (int mp = 0; mp < n; ++mp)
                                d.W[at + npairs * static_cast<std::size_t>(off + 1 + m + mp * n)] = row[static_cast<std::size_t>(mp)];
                        }
                    }
                }
            // The trace matrices of a pair follow after all nine of its W blocks, so this needs
            // its own loop over a and b. Each combination takes 15 records: three matrices of two
            // heading lines and three rows.
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    std::array<cplx, 3> trace{};
                    for (int mtx = 0; mtx < 3; ++mtx) {
                        k += 2;  // title and column lines
                        for (int r = 0; r < 3; ++r) {
                            std::array<cplx, 3> row{};
                            next(std::span<cplx>(row));
                            // Only the diagonal element of row r is summed. The other two are
                            // still parsed, so they too must be present and finite.
                            trace[static_cast<std::size_t>(mtx)] += row[static_cast<std::size_t>(r)];
                        }
                    }
                    const std::size_t at = pair_index(a, i, b, j, natom);
                    for (int t = 0; t < 3; ++t) d.T[at + npairs * static_cast<std::size_t>(t)] = trace[static_cast<std::size_t>(t)] / norm;
                    // The fourth channel is built from the undivided traces: values 1, 2 and 3
                    // give (1 + 2 - 6) / norm = -3 / norm.
                    d.T[at + npairs * 3] = (trace[0] + trace[1] - 2.0 * trace[2]) / norm;
                }
        }
    return d;
}

}  // namespace supercond
