/*
 * Turns the band sums over pairs of slots into occupations, first moments and densities of states
 * for each radial function, and returns the band energy summed over panels. The sums are first
 * sorted into three classes per function, then printed panel by panel, then listed as diagonal and
 * cross parts for the first panel. Only after the log is flushed are those parts checked for near
 * linear dependence, which can end the run. The class tables live in the caller's struct and are
 * allocated on the first call only.
 */
#include "bandmode/band_energy.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace bandmode {

// The number of values is the product of the extents, with a negative extent taken as 0, so one
// empty dimension leaves a table without values and any index into it throws.
Table::Table(std::vector<int> extents) : extents_(std::move(extents)) {
    std::size_t n = 1;
    for (int e : extents_) n *= static_cast<std::size_t>(std::max(e, 0));
    values_.assign(n, cplx{});
}

// The first index runs fastest, as in Fortran. With extents {3, 4}, index {2, 1} gives 2 + 1 * 3 =
// 5. The index count is compared first because the loop reads one extent per index.
std::size_t Table::offset(std::initializer_list<int> index) const {
    if (index.size() != extents_.size()) throw std::out_of_range("Table: wrong number of indices");
    std::size_t off = 0, stride = 1, d = 0;
    for (int i : index) {
        if (i < 0 || i >= extents_[d]) throw std::out_of_range("Table: index outside its extent");
        off += static_cast<std::size_t>(i) * stride;
        stride *= static_cast<std::size_t>(extents_[d]);
        ++d;
    }
    return off;
}

cplx& Table::at(std::initializer_list<int> index) { return values_[offset(index)]; }
cplx Table::at(std::initializer_list<int> index) const { return values_[offset(index)]; }

namespace {

using kernels::format_G;

std::string label_of_spin(int spin) { return spin == 0 ? "up" : "dn"; }

std::string state_label(double principal, int l) {
    static const std::string digits = "123456789", letters = "spdf";
    // The cast drops the fraction: principal 2.8 with l = 1 gives 4.8, so 4, and the label 4p.
    // Numbers outside 1 to 9 and l above 3 show as a question mark.
    const int n = static_cast<int>(principal + l + 1);
    std::string out;
    out += n >= 1 && n <= 9 ? digits[static_cast<std::size_t>(n - 1)] : '?';
    out += l <= 3 ? letters[static_cast<std::size_t>(l)] : '?';
    return out;
}

std::string enu_choice_label(int code) {
    // Four labels of six characters laid end to end, cut out by 6 * code: code 2 starts at 12 and
    // gives bind.E, code 3 gives center. Any other code yields six blanks, which keeps the columns
    // aligned.
    static const std::string labels = "fix.E fix.D bind.Ecenter";
    return code >= 0 && code <= 3 ? labels.substr(static_cast<std::size_t>(6 * code), 6) : "      ";
}

// The slot of the first panel that describes radial function n of (s, l):
// the last one counts, -1 when none does.
int slot_of_function(const BasisDescription& b, int s, int l, int n) {
    const auto& fun = b.fun[0][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
    int slot = -1;
    for (int J = 0; J < b.slots[0]; ++J)
        if (fun[static_cast<std::size_t>(J)] == n) slot = J;
    return slot;
}

std::string trimmed_name(const BasisDescription& b, int s) {
    const std::string& name = b.sort_names[static_cast<std::size_t>(s)];
    // For a name of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // result is empty.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

// Radial functions of one channel so close to linear dependence that the
// band sums split the channel's few electrons into huge diagonal and cross
// parts of opposite sign: the basis, not the physics, then sets the
// density, and the energy jumps from iteration to iteration.  The run
// stops in the Energy step of the first iteration whose sums show it,
// naming sort, l, the energies and the iteration.
void stop_on_dependent_functions(const BasisDescription& b, const OrbitalClasses& c) {
    constexpr double kSplit = 1000.0;  // parts allowed per electron of the channel
    for (int s = 0; s < b.nsort; ++s)
        for (int sp = 0; sp < b.nspin; ++sp)
            for (int l = 0; l <= b.lmaxb[static_cast<std::size_t>(s)]; ++l) {
                const int nf = b.nfun[0][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                // With a single function there is no second one to cancel against.
                if (nf < 2) continue;
                // Class 0 sums all slot pairs and is the same for every function of the channel,
                // so function index 0 is enough here.
                const double total = c.occ.at({l, s, 0, 0, sp, 0}).real();
                // std::max drops a NaN: a part or total that is not a number is
                // kept apart, and stops the run as a split does.
                double largest = 0.0;
                bool finite = std::isfinite(total);
                for (int n = 1; n <= nf; ++n)
                    for (int cls = 1; cls <= 2; ++cls) {
                        const double part = std::abs(c.occ.at({l, s, n - 1, 0, sp, cls}).real());
                        finite = finite && std::isfinite(part);
                        largest = std::max(largest, part);
                    }
                // The floor of 0.01 keeps an almost empty channel from tripping on tiny parts: 2
                // electrons allow parts up to 2000, while 0.001 electrons still allow 10.
                if (finite && !(largest > kSplit * std::max(std::abs(total), 0.01))) continue;
                engine::write_line("Terminated in <BANDENER>:");
                engine::write_line("The radial basis functions of l =" + kernels::format_I(l, 2) + " of sort " +
                                   trimmed_name(b, s) + " are close to linear dependence:");
                engine::write_line("the channel holds " + format_G(total, 14, 7) + " electrons, its functions");
                for (int n = 1; n <= nf; ++n) {
                    const int J = slot_of_function(b, s, l, n);
                    // A function that no slot describes has no energy to show; the NaN stands in
                    // for it so that the message is still printed in full.
                    const double e = J < 0 ? std::nan("")
                                           : b.enu[static_cast<std::size_t>(s)][static_cast<std::size_t>(l)][static_cast<std::size_t>(J)]
                                                 [static_cast<std::size_t>(sp)];
                    engine::write_line("  at Enu = " + format_G(e, 12, 5) + " Ry: diagonal " +
                                       format_G(c.occ.at({l, s, n - 1, 0, sp, 1}).real(), 14, 7) + ", cross " +
                                       format_G(c.occ.at({l, s, n - 1, 0, sp, 2}).real(), 14, 7));
                }
                if (b.iteration > 0) engine::write_line("(the band sums of iteration" + kernels::format_I(b.iteration, 4) + ").");
                engine::write_line("Linearise them at energies further apart (enu(:), mnu(:)),");
                engine::write_line("or give the channel fewer radial functions.");
                engine::TERMINATE(" ");
            }
}

}  // namespace

// Fills c from the pair sums, writes the tables to log and returns the band energy of all panels.
// The struct c must be kept for one basis size, because its tables are shaped once and reused on
// later calls.
double BANDENER(const PairSums& sums, const BasisDescription& b, OrbitalClasses& c, std::ostream& log) {
    const int L = b.lmax + 1;
    const int nfun_max = b.nslot;  // a channel never has more functions than slots
    if (c.occ.extents().empty()) {
        const std::vector<int> shape{L, b.nsort, nfun_max, b.npanel, b.nspin, 3};
        // All three tables get the same shape, so one index list (l, sort, function, panel, spin,
        // class) serves them all.
        c.occ = c.mom1 = c.dos = Table(shape);
    }

    for (int P = 0; P < b.npanel; ++P)
        for (int s = 0; s < b.nsort; ++s)
            for (int l = 0; l <= b.lmaxt[static_cast<std::size_t>(s)]; ++l)
                for (int sp = 0; sp < b.nspin; ++sp) {
                    const auto& fun = b.fun[static_cast<std::size_t>(P)][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                    const int nf = b.nfun[static_cast<std::size_t>(P)][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                    for (int n = 1; n <= nf; ++n) {
                        // Tables from an earlier call still hold its sums, and the loops below
                        // only add, so each function's entries are cleared first.
                        for (int cls = 0; cls < 3; ++cls)
                            c.occ.at({l, s, n - 1, P, sp, cls}) = c.mom1.at({l, s, n - 1, P, sp, cls}) =
                                c.dos.at({l, s, n - 1, P, sp, cls}) = cplx{};
                        const int t = b.slots[static_cast<std::size_t>(P)];
                        for (int J = 0; J < t; ++J)
                            for (int M = 0; M < t; ++M) {
                                // Functions are numbered from 1 in fun but stored at n - 1. With
                                // fun = {1, 1, 2} and n = 1, the nine pairs split into four with
                                // both slots in the function (class 1), four with exactly one
                                // (class 2), and the pair of the last slot with itself, which
                                // enters class 0 only.
                                const bool j_in = fun[static_cast<std::size_t>(J)] == n;
                                const bool m_in = fun[static_cast<std::size_t>(M)] == n;
                                const cplx occ = sums.pairmom.at({l, s, J, M, P, sp, 0});
                                const cplx mom = sums.pairmom.at({l, s, J, M, P, sp, 1});
                                const cplx dos = sums.pairdos.at({l, s, J, M, P, sp});
                                auto add = [&](int cls) {
                                    c.occ.at({l, s, n - 1, P, sp, cls}) += occ;
                                    c.mom1.at({l, s, n - 1, P, sp, cls}) += mom;
                                    c.dos.at({l, s, n - 1, P, sp, cls}) += dos;
                                };
                                add(0);
                                if (j_in && m_in) add(1);
                                else if (j_in != m_in) add(2);
                            }
                    }
                }

    // Lets one formula serve both cases. With one spin, last is 0, so the same sum is added twice
    // and halved by f = 0.5; with two spins, f is 1 and the two different sums are added.
    const double f = b.nspin / 2.0;
    const int last = b.nspin - 1;
    double eband = 0.0;
    for (int P = 0; P < b.npanel; ++P) {
        const double n1 = sums.panelsum.at({P, 0, 0}).real(), nn = sums.panelsum.at({P, 0, last}).real();
        const double b1 = sums.panelsum.at({P, 1, 0}).real(), bn = sums.panelsum.at({P, 1, last}).real();
        const double epanel = f * (b1 + bn);
        eband += epanel;
        // The factor f would cancel in this ratio and is left out. A panel without occupation
        // reports 0 instead of dividing by zero.
        const double mean = (n1 + nn) == 0.0 ? 0.0 : (b1 + bn) / (n1 + nn);
        log << " Occupation numbers for the " << kernels::format_I(P + 1, 2) << "th panel; <E>="
            << format_G(mean, 14, 7) << "; Ebnd=" << format_G(epanel, 14, 7) << "---->\n";
        for (int s = 0; s < b.nsort; ++s) {
            log << " Summed over tail energies partial states " << kernels::format_A(b.sort_names[static_cast<std::size_t>(s)], 10) << "\n";
            // The printed columns stop at f, though the tables hold every l up to lmaxt.
            const int lm = std::min(b.lmaxt[static_cast<std::size_t>(s)], 3);
            auto line = [&](const std::string& text, auto value) {
                std::string out = " " + text;
                for (int l = 0; l <= lm; ++l) out += " " + format_G(value(l), 11, 4);
                log << out << "\n";
            };
            // Reads function index 0 of class 0, the channel's full sum over all slot pairs of the
            // panel.
            auto occ = [&](int l, int sp) { return c.occ.at({l, s, 0, P, sp, 0}).real(); };
            line("spdf... TOS =", [&](int l) { return f * (occ(l, 0) + occ(l, last)); });
            if (b.nspin == 2) line("spdf... MAG =", [&](int l) { return occ(l, 0) - occ(l, 1); });
            else if (P == 0) line("spdf... DOS =", [&](int l) { return c.dos.at({l, s, 0, 0, 0, 0}).real(); });
            // Densities of states are printed for the first panel only, per spin here and in the
            // one-spin branch above.
            if (P == 0 && b.nspin == 2) {
                for (int sp = 0; sp < 2; ++sp) line("spdf " + label_of_spin(sp) + "-TOS =", [&](int l) { return occ(l, sp); });
                for (int sp = 0; sp < 2; ++sp)
                    line("spdf " + label_of_spin(sp) + "-DOS =", [&](int l) { return c.dos.at({l, s, 0, 0, sp, 0}).real(); });
            }
        }
    }

    log << " Different contributions for the orbitals with many kappas --->\n";
    for (int s = 0; s < b.nsort; ++s)
        for (int sp = 0; sp < b.nspin; ++sp) {
            const std::string name = kernels::format_A(b.sort_names[static_cast<std::size_t>(s)], 10);
            if (b.nspin == 1) log << " Diagonal/cross partial occupations " << name << "\n";
            else log << " Diagonal/cross spin-" << label_of_spin(sp) << " occupations " << name << "\n";
            log << " State  Eny" << std::string(8, ' ') << "Value(Ry)" << std::string(7, ' ') << "DTOS"
                << std::string(13, ' ') << "CTOS :\n";
            // This table covers the first panel alone and runs to lmaxb, whereas the sums above
            // ran to lmaxt.
            for (int l = 0; l <= b.lmaxb[static_cast<std::size_t>(s)]; ++l) {
                const auto& fun = b.fun[0][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                for (int n = 1; n <= b.nfun[0][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)]; ++n) {
                    int slot = -1;
                    for (int J = 0; J < b.slots[0]; ++J)
                        if (fun[static_cast<std::size_t>(J)] == n) slot = J;  // the last one counts
                    if (slot < 0) {
                        // No slot of the first panel describes the function:
                        // its energy and label are unknown, so only the error is shown.
                        engine::write_line(" <BANDENER>:: ERROR IN BASIS DEFINITION");
                        continue;
                    }
                    // The slot picks the label, the choice code and the energy, while the
                    // occupations are indexed by function number.
                    const auto J = static_cast<std::size_t>(slot);
                    log << "  " << state_label(b.principal[static_cast<std::size_t>(s)][static_cast<std::size_t>(l)][J], l)
                        << "   " << enu_choice_label(b.enu_code[static_cast<std::size_t>(s)][static_cast<std::size_t>(l)][J])
                        << "   " << format_G(b.enu[static_cast<std::size_t>(s)][static_cast<std::size_t>(l)][J][static_cast<std::size_t>(sp)], 12, 5)
                        << "   " << format_G(c.occ.at({l, s, n - 1, 0, sp, 1}).real(), 14, 7) << " "
                        << format_G(c.occ.at({l, s, n - 1, 0, sp, 2}).real(), 14, 7) << "\n";
                }
            }
        }
    // Flushed before the check, which may end the run, so that the tables leading up to the stop
    // are already written out.
    log.flush();
    stop_on_dependent_functions(b, c);
    return eband;
}

}  // namespace bandmode
