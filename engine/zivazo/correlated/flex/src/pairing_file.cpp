/*
 * Stores the pairing interaction on the real frequency axis and carries it to and from a text
 * file. PairingData holds flat arrays sized by allocate(), and mat() and vec() turn frequency,
 * harmonic, spin and direction indices into positions in them. FLX_WRITEPAI prints the norms, the
 * frequency sums, the spin blocks and the transport blocks in that order, and FLX_READPAI walks
 * through the same sequence, so a record added, dropped or moved in one has to change in the other
 * too. The reader takes lwave, nspin and nomgchi from the object it is given, not from the file,
 * and compares the file's frequencies with the run's mesh.
 */
#include "flex/pairing_file.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "engine/temporary_file.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"
#include "kernels/specfun.h"
#include "susceptibility/exchange_files.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "text_lines.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

namespace flex {

using cplx = std::complex<double>;

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

std::string G(double v) { return kernels::format_G(v, 14, 7); }
std::string T23(cplx z) { return zivazo::CMPL_TO_CHAR(z, 1e-7); }

// Spins count from 1, so (1, 2) gives "Up-Dn". The table has two rows and two columns, which
// limits s and sp to 1 and 2.
const char* spin_pair(int s, int sp) {
    static const char* p[2][2] = {{"Up-Up", "Up-Dn"}, {"Dn-Up", "Dn-Dn"}};
    return p[s - 1][sp - 1];
}

std::string cubic_label(int l, int m) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    return kernels::format_A(names.cubic[at(kernels::cubnames_index(m, l, 1))], 10);
}

// Position of one (m1, m2) element in the harmonic index of paimat. Slot 0 is the s(e) value, and
// the blocks of l = 0, 1, 2 follow from slot 1. The term l(2l-1)(2l+1)/3 is the sum of (2l'+1)^2
// over all l' below l, so l = 0 takes slot 1, l = 1 takes 2 to 10 and l = 2 takes 11 to 35. Inside
// a block m1 runs fastest: harmonic(1, 0, -1) = 1 + 1 + 1 + 0 = 3.
int harmonic(int l, int m1, int m2) { return 1 + l * (2 * l - 1) * (2 * l + 1) / 3 + (m1 + l) + (2 * l + 1) * (m2 + l); }

constexpr const char* kTransport[3] = {"! Transport matrix: <v(k)_a*v(k)_b>", "! Transport matrix: <v(q)_a*v(q)_b>",
                                       "! Transport matrix: <v(k)_a*v(q)_b>"};

}  // namespace

// Sizes and clears every array, so earlier contents are lost. The three dimensions are stored
// first because nlbkw() gets no arguments and can see only the members. The spin part needs ns^4
// entries, 16 for two spins, and etanorm needs (l+1)^2 + 1, which is 10 for l = 2, with index 1
// holding the s-channel norm.
void PairingData::allocate(int l, int ns, int nomg) {
    lwave = l;
    nspin = ns;
    nomgchi = nomg;
    const std::size_t nw = at(nomg + 1);
    etanorm.assign(at((l + 1) * (l + 1) + 1), 0.0);
    vsqavr = {};
    paiflx.assign(nw, cplx{});
    paimat.assign(nw * at(nlbkw() + 1) * at(ns * ns * ns * ns), cplx{});
    paivec.assign(nw * 27, cplx{});
}

// The frequency i and the harmonic k count from 0 and the spins from 1. Frequency runs fastest,
// then k, then s1 to s4. The strides come from the members, so a changed nspin or nomgchi without
// a new allocate() would address wrong elements.
cplx& PairingData::mat(int i, int k, int s1, int s2, int s3, int s4) {
    const std::size_t nw = at(nomgchi + 1), nk = at(nlbkw() + 1), ns = at(nspin);
    return paimat[at(i) + nw * (at(k) + nk * (at(s1 - 1) + ns * (at(s2 - 1) + ns * (at(s3 - 1) + ns * at(s4 - 1)))))];
}

// Here t picks one of the three transport matrices and a, b the directions, all from 1 to 3, which
// makes the 27 values a frequency that allocate() provides.
cplx& PairingData::vec(int i, int t, int a, int b) {
    const std::size_t nw = at(nomgchi + 1);
    return paivec[at(i) + nw * (at(t - 1) + 3 * (at(a - 1) + 3 * at(b - 1)))];
}

void FLX_WRITEPAI(const std::filesystem::path& path, int iq, const std::array<double, 3>& q,
                  const std::vector<double>& wchi, const PairingData& given) {
    PairingData p = given;  // the accessors are not const
    engine::TemporaryFile file(path);  // removed again if anything below stops the run
    const std::filesystem::path& tmp = file.path();
    std::ofstream out(tmp);
    if (!out) engine::stop_in("FLX_WRITEPAI", {"The file " + tmp.string() + " cannot be created" + engine::system_reason(errno)});
    out << " <FILE=PAIFILE,INPUT=MODERN>\n" << std::string(52, '*') << '\n';
    out << " <SECTION=PAIR>" << std::string(14, ' ') << "! PAIR-INTERACTION AT REAL AXIS:\n";
    // This leading number repeats etanorm[1], so the same value stands twice in the file and
    // FLX_READPAI can compare the two. A norm array with fewer than two entries writes 0 here.
    out << " " << G(p.etanorm.size() > 1 ? p.etanorm[1] : 0.0) << " ";
    for (double v : p.vsqavr) out << G(v) << " ";
    out << "\n ";
    for (double v : p.etanorm) out << G(v) << " ";
    // For iq = 0 the line holds a zero vector, whatever q contains.
    out << '\n' << susceptibility::q_line(iq == 0 ? std::array<double, 3>{} : q) << '\n';
    for (int i = 0; i <= p.nomgchi; ++i)
        out << " " << G(wchi[at(i)]) << "  " << G(p.paiflx[at(i)].real()) << "  " << G(p.paiflx[at(i)].imag()) << '\n';
    const int ns = p.nspin;
    for (int i = 0; i <= p.nomgchi; ++i) {
        out << susceptibility::frequency_line(wchi[at(i)]) << '\n';
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int s3 = 1; s3 <= ns; ++s3)
                    for (int s4 = 1; s4 <= ns; ++s4) {
                        out << " ! " << spin_pair(s1, s2) << " " << spin_pair(s3, s4) << '\n';
                        out << " " << T23(p.mat(i, 0, s1, s2, s3, s4)) << " !     s(e) \n";
                        out << " " << T23(p.mat(i, 1, s1, s2, s3, s4)) << " !" << cubic_label(0, 0) << '\n';
                        for (int l = 1; l <= p.lwave; ++l) {
                            out << "!";
                            // A heading is 7 + 10 + 7 = 24 characters wide, the same as the 11 + 1
                            // + 12 of the axis headings in the transport blocks further down.
                            for (int m2 = -l; m2 <= l; ++m2) out << std::string(7, ' ') << cubic_label(l, m2) << std::string(7, ' ');
                            out << '\n';
                            for (int m1 = -l; m1 <= l; ++m1) {
                                // Rows are m1 and columns m2, while m1 runs fastest in memory. A
                                // row is therefore not contiguous in paimat and has to be gathered
                                // element by element.
                                for (int m2 = -l; m2 <= l; ++m2) out << " " << T23(p.mat(i, harmonic(l, m1, m2), s1, s2, s3, s4));
                                out << " !" << cubic_label(l, m1) << '\n';
                            }
                        }
                    }
    }
    for (int i = 0; i <= p.nomgchi; ++i) {
        out << susceptibility::frequency_line(wchi[at(i)]) << '\n';
        for (int t = 1; t <= 3; ++t) {
            out << kTransport[t - 1] << "\n!";
            for (const char* x : {"x", "y", "z"}) out << std::string(11, ' ') << x << std::string(12, ' ');
            out << '\n';
            for (int a = 1; a <= 3; ++a)
                out << " " << T23(p.vec(i, t, a, 1)) << "," << T23(p.vec(i, t, a, 2)) << "," << T23(p.vec(i, t, a, 3))
                    << " ! " << "xyz"[a - 1] << '\n';
        }
    }
    // Closing flushes the buffered text, so a full disk shows up in the stream state tested next.
    // Only then is the file renamed to its final name, and a failed write leaves that name
    // untouched.
    out.close();
    if (!out) engine::stop_in("FLX_WRITEPAI", {"The file " + tmp.string() + " cannot be written" + engine::system_reason(errno)});
    if (const std::string why = file.commit(); !why.empty())
        engine::stop_in("FLX_WRITEPAI", {"The file " + tmp.string() + " cannot be renamed to " + path.string() + ": " + why});
}

void FLX_READPAI(const std::filesystem::path& path, const std::vector<double>& wchi, PairingData& p) {
    if (!std::filesystem::exists(path)) {
        engine::write_line(" The file " + path.string() + " is not there.");
        engine::TERMINATE("<FLX_READPAI> :: FILE MUST EXIST!");
    }
    TextLines in(path, "FLX_READPAI", "PAIFILE");
    if (!in.find_section("<section=pair>")) {
        engine::write_line(" The file " + path.string() + " holds no <SECTION=PAIR>.");
        engine::TERMINATE("<FLX_READPAI> :: SECTION=PAIR MUST EXIST!");
    }
    // The object's own dimensions are passed back in, which clears old values and gives etanorm
    // the length that the read below asks for.
    p.allocate(p.lwave, p.nspin, p.nomgchi);
    const std::size_t dos_line = in.line();
    const auto first = in.reals(4);
    p.vsqavr = {first[1], first[2], first[3]};
    p.etanorm = in.reals(p.etanorm.size());
    in.reals(3);  // the q-vector
    // A file whose two densities of states differ holds norms of another
    // band step than its pairing sums.
    if (std::abs(first[0] - p.etanorm[1]) > 1e-6)
        in.fault(dos_line, "DOS MISMATCH :: the density of states " + number_text(first[0]) +
                               " differs from the s-channel norm " + number_text(p.etanorm[1]) + ".");
    // Reads the numbers of one frequency record, the first of which must agree with the run's mesh
    // within 1e-5. The tolerance is absolute, since the file holds rounded decimal text. The line
    // number is taken before the read so that the message points at the record itself.
    auto frequency = [&](int i, std::size_t count) {
        const std::size_t line = in.line();
        const auto v = in.reals(count);
        if (std::abs(v[0] - wchi[at(i)]) > 1e-5)
            in.fault(line, "FREQUENCIES MISMATCH :: the file has w = " + number_text(v[0]) +
                               " where the run's mesh has " + number_text(wchi[at(i)]) +
                               " (frequency index " + std::to_string(i) + ").");
        return v;
    };
    for (int i = 0; i <= p.nomgchi; ++i) {
        const auto v = frequency(i, 3);
        p.paiflx[at(i)] = cplx(v[1], v[2]);
    }
    const int ns = p.nspin;
    for (int i = 0; i <= p.nomgchi; ++i) {
        frequency(i, 1);
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int s3 = 1; s3 <= ns; ++s3)
                    for (int s4 = 1; s4 <= ns; ++s4) {
                        // Passes over the line that names the spin pairs; the blocks are told
                        // apart by their order alone, not by these labels.
                        in.next();
                        p.mat(i, 0, s1, s2, s3, s4) = in.complexes(1)[0];
                        p.mat(i, 1, s1, s2, s3, s4) = in.complexes(1)[0];
                        for (int l = 1; l <= p.lwave; ++l) {
                            in.next();
                            for (int m1 = -l; m1 <= l; ++m1) {
                                const auto z = in.complexes(at(2 * l + 1));
                                // The columns of z count from 0, so m2 = -l is z[0] and m2 = l is
                                // z[2l].
                                for (int m2 = -l; m2 <= l; ++m2) p.mat(i, harmonic(l, m1, m2), s1, s2, s3, s4) = z[at(m2 + l)];
                            }
                        }
                    }
    }
    for (int i = 0; i <= p.nomgchi; ++i) {
        frequency(i, 1);
        for (int t = 1; t <= 3; ++t) {
            // Two lines precede each matrix, its title and the x, y, z heading.
            in.next();
            in.next();
            for (int a = 1; a <= 3; ++a) {
                const auto z = in.complexes(3);
                for (int b = 1; b <= 3; ++b) p.vec(i, t, a, b) = z[at(b - 1)];
            }
        }
    }
}

}  // namespace flex
