#include "phonon_ptb/qpoint_writers.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"
#include "phonon_ptb/phonon_modes.h"
#include "phonon_ptb/spherical_blocks.h"
#include "platform/atomic_file.h"
#include "kernels/specfun.h"

#include <algorithm>
#include <cstddef>

namespace phonon_ptb {

namespace {

using kernels::format_E;
using kernels::format_I;

std::string z(cplx v) { return zivazo::CMPL_TO_CHAR(v, 1e-7); }

std::string a10(const std::string& s) {
    std::string t = s.substr(0, 10);
    t.resize(10, ' ');
    return t;
}

std::size_t at(int a, int i, int b, int j, int natom) {
    return static_cast<std::size_t>(a + 3 * (i - 1) + 3 * natom * (b + 3 * (j - 1)));
}

std::string sort_name(const QPointAtoms& atoms, int i) {
    return a10(atoms.SORTNAME[static_cast<std::size_t>(atoms.ISORT[static_cast<std::size_t>(i - 1)] - 1)]);
}

class Text {
public:
    void line(const std::string& s) { text_ += s + "\n"; }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// The head both files share: identifier, asterisks, the q-vector section.
void head(Text& out, std::string_view file, const QPointAtoms& atoms) {
    out.line(" <FILE=" + std::string(file) + ",INPUT=MODERN>");
    out.line(std::string(52, '*'));
    out.line(" <SECTION=QPNT>" + std::string(30, ' ') + "! Q-POINT:");
    const auto& q = atoms.q;
    out.line(" " + format_E(q[0], 14, 7) + " , " + format_E(q[1], 14, 7) + " , " + format_E(q[2], 14, 7));
}

std::string section(std::string_view tag, std::string_view title) {
    return " <SECTION=" + std::string(tag) + ">" + std::string(30, ' ') + std::string(title);
}

std::string pair_line(const QPointAtoms& atoms, int i, int j) {
    return "! Elements: atom #" + format_I(i, 2) + " " + sort_name(atoms, i) + " and #" + format_I(j, 2) + " " +
           sort_name(atoms, j);
}

std::string three(cplx a, cplx b, cplx c) { return " " + z(a) + "," + z(b) + "," + z(c); }

void commit(const std::string& name, const std::string& text, std::string_view routine) {
    try {
        platform::replace_file_atomically(name, text);
    } catch (const platform::FileError& error) {
        engine::stop_in(routine, {"Cannot write " + name, error.what(), "The file keeps its previous contents."});
    }
}

}  // namespace

std::string qpoint_file_name(std::string_view key, const std::string& value, const std::string& qvector) {
    auto check = [](std::string_view what, std::string_view text) {
        const bool bad = text.empty() || text.find('/') != std::string_view::npos ||
                         text.find("..") != std::string_view::npos || text.find(' ') != std::string_view::npos;
        if (bad)
            engine::stop_in("QPOINT FILE", {"The " + std::string(what) + " \"" + std::string(text) + "\"",
                                            "becomes part of a file name and must not be empty or hold '/', '..' "
                                            "or a blank."},
                            "Bad " + std::string(what));
    };
    check(key, value);
    const std::size_t last = qvector.find_last_not_of(' ');
    const std::string q = last == std::string::npos ? std::string() : qvector.substr(0, last + 1);
    check("Qvector", q);
    return value + q;
}

std::string phonon_file_text(const PhononFileContent& c) {
    const int natom = c.atoms.natom;
    const int n = 3 * natom;
    check_finite_pairs("WRIPHN", "dynamical-matrix (DYNQ)", c.DYNQ.first(static_cast<std::size_t>(n * n)), natom);
    Text out;
    head(out, "PHNFILE", c.atoms);
    out.line(section("DMAT", "! DYN.MATRIX (Ry/a.u^2):"));
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            out.line(pair_line(c.atoms, i, j));
            for (int a = 0; a < 3; ++a)
                out.line(three(c.DYNQ[at(a, i, 0, j, natom)], c.DYNQ[at(a, i, 1, j, natom)], c.DYNQ[at(a, i, 2, j, natom)]));
        }
    out.line(section("PHNS", "! PHONON SPECTRUM:"));
    const struct {
        const char* unit;
        double factor;
    } spectra[] = {{"eV", 1.0}, {"K", kEvToKelvin}, {"sm**(-1)", kEvToWavenumber}, {"THz", kEvToTerahertz}};
    for (const auto& s : spectra) {
        out.line("!    P H O N O N     S P E C T R U M (" + std::string(s.unit) + ")");
        for (int l = 0; l < n; l += 3) {
            std::string row = " ";
            for (int k = l; k < l + 3; ++k)
                row += (k > l ? " , " : "") + format_E(c.PHNFREQ[static_cast<std::size_t>(k)] * s.factor, 12, 5);
            out.line(row);
        }
    }
    out.line(section("DPOL", "! POLARIZATIONS:"));
    for (int l = 0; l < n; ++l) {
        out.line("! Omega(qj) = " + format_E(c.PHNFREQ[static_cast<std::size_t>(l)] * kEvToWavenumber, 12, 5) +
                 " sm**(-1)");
        for (int i = 0; i < natom; ++i) {
            const std::size_t k = static_cast<std::size_t>(3 * i + n * l);
            out.line(three(c.PHNPOL[k], c.PHNPOL[k + 1], c.PHNPOL[k + 2]));
        }
    }
    return std::move(out.text());
}

void WRIPHN(int PHNFLAG, const std::string& phnfile, const std::string& qvector, const PhononFileContent& c) {
    if (PHNFLAG != 1) return;
    const std::string name = qpoint_file_name("phnfile", phnfile, qvector);
    commit(name, phonon_file_text(c), "WRIPHN");
}

int epi_harmonic_count(int LWAV) { return std::max(2, (LWAV + 1) * (2 * LWAV + 1) * (2 * LWAV + 3) / 3); }

std::string coupling_file_text(const CouplingFileContent& c) {
    const int natom = c.atoms.natom, L = c.LWAV;
    const auto np = static_cast<std::size_t>(9 * natom * natom);
    const int nharm = epi_harmonic_count(L);
    for (int k = 0; k <= nharm; ++k)
        check_finite_pairs("WRIEPI", "Hopfield-sum (EPIHOP, harmonic " + std::to_string(k) + ")",
                           c.EPIHOP.subspan(np * static_cast<std::size_t>(k), np), natom);
    for (std::size_t s = 0; s < 27; ++s)
        check_finite_pairs("WRIEPI",
                           "transport-sum (EPITRA, product " + std::to_string(s % 3 + 1) + ", velocities " +
                               "xyz"[s / 3 % 3] + "xyz"[s / 9] + ")",
                           c.EPITRA.subspan(np * s, np), natom);

    // Cartesian displacement components: every harmonic of the Hopfield
    // sums, every product and velocity pair of the transport sums (x 1/2).
    std::vector<cplx> hop(np * static_cast<std::size_t>(nharm + 1)), trm(np * 27);
    for (std::size_t k = 0; k <= static_cast<std::size_t>(nharm); ++k)
        DYN_TRANSMAT(c.EPIHOP.subspan(np * k, np), std::span<cplx>(hop).subspan(np * k, np), natom);
    for (std::size_t s = 0; s < 27; ++s)
        DYN_TRANSMAT(c.EPITRA.subspan(np * s, np), std::span<cplx>(trm).subspan(np * s, np), natom);
    for (cplx& v : trm) v *= 0.5;

    std::vector<std::string> cub(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(cub);
    auto label = [&](int n) {  // n = l^2 + l + 1 + m; 0 the extended s-wave
        if (n == 0) return std::string("     s(e) ");
        int l = 0;
        while ((l + 1) * (l + 1) < n) ++l;
        return cub[static_cast<std::size_t>(kernels::cubnames_index(n - l * l - l - 1, l, 1))];
    };

    Text out;
    head(out, "EPIFILE", c.atoms);
    out.line(section("EPIM", "! EPI.MATRIX (Ry/a.u^2):"));
    auto values = [&](const std::vector<double>& v) {
        std::string row = " ";
        for (std::size_t k = 0; k < v.size(); ++k) {
            row += format_E(v[k], 14, 7) + " ";
            if (k % 17 == 16 || k + 1 == v.size()) {
                out.line(row);
                row = " ";
            }
        }
    };
    values({c.dos, c.v2[0], c.v2[1], c.v2[2]});
    values(std::vector<double>(c.norms.begin(), c.norms.begin() + (L + 1) * (L + 1) + 1));

    static constexpr char xyz[] = "xyz";
    static constexpr const char* products[] = {"<v(k  j)_a*v(k  j)_b>", "<v(k+qj)_a*v(k+qj)_b>", "<v(k  j)_a*v(k+qj)_b>"};
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            out.line(pair_line(c.atoms, i, j));
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const std::size_t e = at(a, i, b, j, natom);
                    auto h = [&](int k) { return z(hop[e + np * static_cast<std::size_t>(k)]); };
                    out.line(std::string("! Hopfield matrix (") + xyz[a] + "," + xyz[b] + ") is given by ---->");
                    out.line(" " + h(0) + " !" + label(0));
                    out.line(" " + h(1) + " !" + label(1));
                    for (int l = 1; l <= std::min(L, 3); ++l) {
                        const int n = 2 * l + 1, kl = 1 + l * (2 * l - 1) * (2 * l + 1) / 3;
                        std::string header = "!";
                        for (int r = 0; r < n; ++r) header += std::string(7, ' ') + label(l * l + 1 + r) + std::string(7, ' ');
                        out.line(header);
                        for (int r = 0; r < n; ++r) {
                            std::string row;
                            for (int col = 0; col < n; ++col) row += " " + h(kl + r + n * col);
                            out.line(row + " !" + label(l * l + 1 + r));
                        }
                    }
                }
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int t = 0; t < 3; ++t) {
                        out.line(std::string("! Transport matrix (") + xyz[a] + "," + xyz[b] + ") " + products[t]);
                        std::string header = "!";
                        for (int v = 0; v < 3; ++v) header += std::string(11, ' ') + xyz[v] + std::string(12, ' ');
                        out.line(header);
                        for (int va = 0; va < 3; ++va) {
                            auto m = [&](int vb) {
                                const auto s = static_cast<std::size_t>(t + 3 * va + 9 * vb);
                                return trm[at(a, i, b, j, natom) + np * s];
                            };
                            out.line(three(m(0), m(1), m(2)) + " ! " + xyz[va]);
                        }
                    }
        }
    return std::move(out.text());
}

void WRIEPI(int EPIFLAG, const std::string& epifile, const std::string& qvector, const CouplingFileContent& c) {
    if (EPIFLAG != 1) return;
    const std::string name = qpoint_file_name("epifile", epifile, qvector);
    commit(name, coupling_file_text(c), "WRIEPI");
}

}  // namespace phonon_ptb
