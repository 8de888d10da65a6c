// Valence subsections: the LMTO basis of the valence panel, its completion
// above the basis cut-off, and the valence, semicore and deep-core electron
// counts with their checks.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "orbitlabels/orbit_labels.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zivazo {

namespace {

template <class T, std::size_t N>
T& at(Grid<T, N>& grid, int l, int sort, int k) {
    if constexpr (N == 4)
        return grid(l, sort, k, 0);
    else
        return grid(l, sort, k, 0, 0);
}

std::string item_text(int v) { return std::to_string(v); }
std::string item_text(double v) { return trimmed(real_item_text(v)); }

// One key for every tail energy of the valence panel (spin 0): the data
// file's values for l = 0..min(L,4) first, then the k-th occurrence of the
// key in the subsection for l = 0..L.  A tail energy the subsection does not
// mention keeps the file's values.  An occurrence may stop after `required`
// values; then the key and the data file's value for l = L come back, as
// text for a message ("mqn(:) 4"), and an empty text when none did.
template <class T, std::size_t N>
std::string read_key(Section& sub, Section& file, std::string_view key, Grid<T, N>& grid, int sort, int nkap, int L,
                     int required, std::string_view label) {
    const int c = std::min(L + 1, 5);
    std::vector<T> defaults(static_cast<std::size_t>(std::max(c, 0)), T{});
    if (c > 0) READ_CHAR(file, key, std::span<T>(defaults), "", ItemMode::read);
    bool short_list = false;
    for (int k = 0; k < nkap; ++k) {
        if (L < 0) continue;
        std::vector<T> values(static_cast<std::size_t>(L + 1));
        for (int l = 0; l <= L; ++l)
            values[static_cast<std::size_t>(l)] = l < c ? defaults[static_cast<std::size_t>(l)] : at(grid, l, sort, k);
        std::size_t taken = 0;
        const ItemFlags f = READ_CHAR_AT_LEAST(sub, key, std::span<T>(values), static_cast<std::size_t>(required), taken,
                                               label, ItemMode::update);
        if (f.set && taken < values.size()) short_list = true;
        for (int l = 0; l <= L; ++l) at(grid, l, sort, k) = values[static_cast<std::size_t>(l)];
    }
    if (!short_list) return "";
    std::string text(key);
    if (L < c) text += " " + item_text(defaults[static_cast<std::size_t>(L)]);
    return text;
}

// The phonon and superconductivity modes raise the data file's basis
// cut-off by one; an INIFILE written for the other modes may list the
// valence keys to the data file's cut-off only.  Its lists then lack the
// raised l, which the run does not make up: it stops and says what to add.
// It asks for lmaxb too, so that the ground state is made on the same
// basis: a ground state on the data file's cut-off under a response on the
// raised one put copper's X frequencies 1.3 % lower (8^3 k) and the first
// and third formulas 1.2 % apart, where one basis for both leaves the
// formulas equal to 1e-3 THz.
[[noreturn]] void short_for_raised_basis(const IniSettings& ini, const SortSettings& sort, int L,
                                         const std::string& keys, const std::string& with_values,
                                         const std::string& data_file) {
    const std::string l = std::to_string(L);
    readini_stop({"The phonon and superconductivity modes raise LMAXB of sort " + trimmed(sort.name) + " to " + l +
                      ", one above the default LMTO data file's,",
                  "but " + ini.ini_name + " lists " + keys + " of its <subsection=lmto> for l = 0.." +
                      std::to_string(L - 1) + " only.",
                  "Add lmaxb = " + l + " to the sort's <section=sort> and an l = " + l +
                      " value to each of those lists for every tail energy",
                  "(" + data_file + " gives " + with_values + "), then make the ground state again with that",
                  "INIFILE: the response needs the ground-state density on the same basis."});
}

std::string shell_label(int n, int l) {
    std::string lab(2, ' ');
    SET_SPDF(lab, 2, n, l);
    return lab;
}

[[noreturn]] void count_conflict(const RunState& run, const SortSettings& sort, std::string_view what,
                                 std::string_view key, double computed, double given) {
    readini_stop({"# of " + std::string(what) + " electrons " + std::string(key) + " calculated",
                  "for ISORT=" + sort.name + " is equal to " + fmt_real(computed),
                  "does not coincide with " + std::string(key) + " = " + fmt_real(given),
                  "read from INIFILE. Check for correctness.", "See also default LMTO data file located in",
                  "the directory " + run.files.LMT_PREFIX});
}

std::string level_line(const ConfLevel& level) {
    static const char* words[] = {"deepcore", "semicore", "valence "};
    const std::string word = (level.cls >= 1 && level.cls <= 3) ? words[level.cls - 1] : "        ";
    return " " + shell_label(level.n, level.l) + "-atomic level, E=" + kernels::format_F(level.energy, 12, 5) +
           "is treated as " + kernels::format_A(std::string(10 - word.size(), ' ') + word, 10);
}

void count_electrons(const RunState& run, IniSettings& ini, int s) {
    SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
    const ValenceTables& v = ini.valence;
    const int L = sort.lmaxb;
    const int nkap = ini.nkap[0];
    std::vector<char> counted(static_cast<std::size_t>(std::max(L + 1, 0) * std::max(nkap, 0)), 0);
    auto flag = [&](int l, int k) -> char& { return counted[static_cast<std::size_t>(k * (L + 1) + l)]; };

    double V = 0.0;
    for (int k = 0; k < nkap; ++k) {
        for (int l = 0; l <= L; ++l) {
            if (flag(l, k)) continue;
            const int m = v.mqn(l, s, k, 0);
            // Only a tail energy that carries the orbital marks it as counted:
            // otherwise an orbital in the basis of a later tail energy alone
            // would never be counted and would pass for deep core.
            for (auto& level : sort.conf) {
                if (level.l != l || level.n != m + l + 1 || v.bas(l, s, k, 0) != 1) continue;
                for (int k2 = 0; k2 < nkap; ++k2)
                    if (v.mqn(l, s, k2, 0) == m && v.bas(l, s, k2, 0) == 1) flag(l, k2) = 1;
                level.cls = VALENCE_LEVEL;
                V += level.occupation;
            }
            for (const auto& state : sort.semicore) {
                if (state.l == l && state.nodes == m && v.bas(l, s, k, 0) == 1) {
                    engine::write_line("<READINI>: Error in LMTO basis set ------------>");
                    engine::write_line(shell_label(m + l + 1, l) + "-state appears in BOTH valence and semicore panel;");
                    engine::write_line("If semicore panel is constructed automatically, manual ");
                    engine::write_line("resetting is required in INIFILE.The program will stop.");
                    engine::TERMINATE(" ");
                }
            }
        }
    }
    // A fractional nuclear charge adds its difference to the valence electrons.
    V += sort.znuc - nearest_element(sort.znuc);
    if (std::fabs(V - sort.zval) > SMALL && std::fabs(sort.zval) > SMALL)
        count_conflict(run, sort, "valence", "ZVAL", V, sort.zval);
    sort.zval = V;
    const double Q = sort.znuc - sort.zval - sort.zsem;
    if (std::fabs(Q - sort.zcor) > SMALL && std::fabs(sort.zcor) > SMALL)
        count_conflict(run, sort, "core", "ZCOR", Q, sort.zcor);
    sort.zcor = Q;
    if (std::fabs(Q) <= SMALL && sort.icor == 1) sort.icor = 0;
}

}  // namespace

void read_valence(std::vector<Record>& image, const RunState& run, IniSettings& ini) {
    const AngularSizes& a = ini.sizes;
    ValenceTables& v = ini.valence;
    const int nsort = ini.nsort;
    const int nkap = ini.nkap[0];
    const int kdim = std::max(nkap, 1);
    v.lmax_l = std::max(a.lmax_max, a.lmaxb_max);
    const int ldim = v.lmax_l + 1;
    v.mqn.resize({ldim, nsort, kdim, ini.npanel});
    v.bas.resize({ldim, nsort, kdim, ini.npanel});
    v.mnu.resize({ldim, nsort, kdim, ini.npanel});
    v.enu.resize({ldim, nsort, kdim, ini.npanel, ini.nspin});
    v.dnu.resize({ldim, nsort, kdim, ini.npanel, ini.nspin});
    v.lin_energy.resize({ldim, nsort, kdim, ini.npanel, ini.nspin});
    v.lin_basis.resize({std::max(a.lmaxb_max + 1, 0), nsort, kdim, ini.npanel, ini.nspin});

    SortBlock block = locate_sort_block(image);
    const int last_spin = ini.nspin - 1;
    for (int s = 0; s < nsort; ++s) {
        SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
        Section section = next_sort_section(block);
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(section.nsec), section.sect.size());
        Section sub = open_section(section.sect.first(n), "<subsection=lmto", "<", "ok");
        put_header_label(sub, "! Valence states:");
        std::vector<Record> file_image = load_lmto_file(run.files, sort.znuc);
        Section file = whole_file_section(file_image);

        const int L = sort.lmaxb;
        // With the cut-off the mode raised (not one the INIFILE sets) a list
        // that stops one value short is told apart from any other short list.
        const bool raised = sort.lmaxb_raised_from >= 0 && L == sort.lmaxb_raised_from + 1;
        const int required = raised ? L : L + 1;
        std::string keys, with_values;
        auto note = [&](const std::string& short_key) {
            if (short_key.empty()) return;
            const std::string name = short_key.substr(0, short_key.find(' '));
            keys += (keys.empty() ? "" : ", ") + name;
            with_values += (with_values.empty() ? "" : ", ") + short_key;
        };
        note(read_key(sub, file, "mqn(:)", v.mqn, s, nkap, L, required, label40("! main quantum numbers")));
        note(read_key(sub, file, "bas(:)", v.bas, s, nkap, L, required, label40("! LMTO basis set")));
        note(read_key(sub, file, "mnu(:)", v.mnu, s, nkap, L, required, label40("! choice of Enu(s)")));
        note(read_key(sub, file, "enu(:)", v.enu, s, nkap, L, required, " "));
        note(read_key(sub, file, "dnu(:)", v.dnu, s, nkap, L, required, " "));
        if (!keys.empty())
            short_for_raised_basis(ini, sort, L, keys, with_values,
                                   std::filesystem::path(default_lmto_file(run.files, sort.znuc)).filename().string());

        for (int k = 0; k < nkap; ++k) {
            double average = 0.0;
            for (int l = 0; l <= L; ++l) {
                v.enu(l, s, k, 0, last_spin) = v.enu(l, s, k, 0, 0);
                v.dnu(l, s, k, 0, last_spin) = v.dnu(l, s, k, 0, 0);
                v.mqn(l, s, k, 0) -= l + 1;
                average += (2 * l + 1) * v.enu(l, s, k, 0, 0) / ((L + 1) * (L + 1));
            }
            for (int l = L + 1; l <= sort.lmaxt; ++l) {
                v.enu(l, s, k, 0, 0) = v.enu(l, s, k, 0, last_spin) = average;
                v.mqn(l, s, k, 0) = 0;
                v.dnu(l, s, k, 0, 0) = v.dnu(l, s, k, 0, last_spin) = -(l + 1);
            }
        }
        READ_ERRR(sub, "LMTO");
    }

    for (int s = 0; s < nsort; ++s) count_electrons(run, ini, s);

    for (const auto& sort : ini.sorts) {
        double sum = 0.0;
        for (const auto& level : sort.conf)
            if (level.cls == DEEP_CORE) sum += level.occupation;
        if (std::fabs(sum - sort.zcor) > SMALL)
            readini_stop({"Error during control estimate of core charge", "for ISORT =" + sort.name,
                          "Value ZCOR =" + fmt_real(sort.zcor), "Control value CHARGE =" + fmt_real(sum),
                          "Check # of valence/semicore/deepcore ", "electrons in INIFILE.",
                          "See also default LMTO data file located in", "the directory " + run.files.LMT_PREFIX});
    }

    for (const auto& sort : ini.sorts) {
        for (const auto& A : sort.conf) {
            for (const auto& B : sort.conf) {
                if (A.cls > B.cls && B.energy > A.energy) {
                    engine::write_line("Warning from <READINI>:" + sort.name);
                    engine::write_line(level_line(A));
                    engine::write_line("while --->");
                    engine::write_line(level_line(B));
                    engine::write_line("The correct way to sort the levels is such that");
                    engine::write_line("    E(deepcore) < E (semicore) < E (valence)");
                    engine::write_line("Check selection of semicore and (or) valence states");
                }
            }
        }
    }

    // A linearisation energy at or below a deep-core level of its l makes
    // the orbital's partial wave that core state's: the band states of the
    // channel (an f tail of gold at the 4f level) come out wrong without a
    // sign.  Which energy the linearisation uses depends on the choice: a
    // fixed energy (mnu 0) is enu(:) as read; the other choices search, in
    // every potential-parameter pass, the energy whose radial solution has
    // mqn(:) nodes (at the logarithmic derivative dnu(:), at the band centre's
    // or bound), so enu(:) is only where the search starts.  That energy lies
    // above every level of fewer nodes and at or below a core level of as
    // many nodes or more.  Warn, naming the sort, the tail energy, l and the
    // level.
    static const char* choice_names[] = {"fix.E", "fix.D", "bind.E", "center"};
    for (int s = 0; s < nsort; ++s) {
        const SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
        for (int k = 0; k < nkap; ++k)
            for (int l = 0; l <= sort.lmaxb; ++l) {
                const int choice = v.mnu(l, s, k, 0);
                const double e = v.enu(l, s, k, 0, 0);
                const int nodes = v.mqn(l, s, k, 0);
                const std::string head = "Sort " + trimmed(sort.name) + ", tail energy " + std::to_string(k + 1) +
                                         ": the linearisation energy of l = " + std::to_string(l);
                for (const auto& level : sort.conf) {
                    if (level.cls != DEEP_CORE || level.l != l) continue;
                    const std::string core = "the core level " + shell_label(level.n, level.l) + " (E =" +
                                             kernels::format_F(level.energy, 11, 5) + " Ry)";
                    if (choice == 0 && e <= level.energy) {
                        engine::warning_from(
                            "READINI",
                            {head + ", enu(:) " + kernels::format_F(e, 10, 5) + " Ry (mnu(:) 0, fix.E),",
                             "lies at or below " + core + " of that l: the orbital takes the core",
                             "state's partial wave. Set enu(:) of l = " + std::to_string(l) +
                                 " above the core levels of that l in INIFILE (or the LMTO data file)."});
                        break;
                    }
                    if (choice >= 1 && choice <= 3 && level.n - level.l - 1 >= nodes) {
                        engine::warning_from(
                            "READINI",
                            {head + " (mnu(:) " + std::to_string(choice) + ", " + choice_names[choice] + ") is sought with " +
                                 std::to_string(nodes) + " radial nodes (mqn(:) " + std::to_string(nodes + l + 1) + "),",
                             "which puts it at or below " + core + " of that l: the orbital takes",
                             "the core state's partial wave. Set mqn(:) of l = " + std::to_string(l) +
                                 " above the core levels of that l in INIFILE (or the LMTO data file)."});
                        break;
                    }
                }
            }
    }
}

}  // namespace zivazo
