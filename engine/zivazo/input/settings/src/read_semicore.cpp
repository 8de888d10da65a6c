// Semicore states of every sort, the energy panels they open, the global
// angular sizes and the tail energies of each panel.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "orbitlabels/orbit_labels.h"

#include <algorithm>
#include <cmath>

namespace zivazo {

namespace {

// The sort's name follows the first line on the same line.
[[noreturn]] void stop_for_sort(const SortSettings& sort, std::initializer_list<std::string_view> lines) {
    engine::write_line("Terminated in <READINI>:" + sort.name);
    for (auto line : lines) engine::write_line(line);
    engine::TERMINATE(" ");
}

// "3p" -> nodes 1, l 1.  A label without an orbital letter, or with l >= n,
// names no state.
void decode_lsem(std::string text, const SortSettings& sort, std::string_view where, SemicoreState& state) {
    // The untouched label is kept for the error text, because the next steps pad or cut the
    // working copy to 10 characters, the length GET_SPDF is told to read.
    const std::string shown = trimmed(text);
    int n = 0, l = -1;
    text.resize(10, ' ');
    GET_SPDF(text, 10, n, l);
    // For 3p, n = 3 and l = 1 leave 3 - 1 - 1 = 1 node; 2d would give -1 and stops here. The
    // initial l = -1 makes a label that sets no l fail as well.
    if (l < 0 || n - l - 1 < 0)
        stop_for_sort(sort, {"Semicore state LSEM = " + shown + " in " + std::string(where),
                             "is not a shell label such as 3p or 4f."});
    state.nodes = n - l - 1;
    state.l = l;
}

// Has to run before the count sizes a vector: a negative int cast to size_t would turn into a huge
// length.
void check_count(int count, const SortSettings& sort, std::string_view where) {
    if (count < 0 || count > MAX_SEMICORE_STATES)
        stop_for_sort(sort, {"# of semicore states NSEM = " + std::to_string(count) + " in " + std::string(where),
                             "lies outside 0 to " + std::to_string(MAX_SEMICORE_STATES) + "."});
}

void read_sort_semicore(Section& sub, const RunState& run, SortSettings& sort) {
    put_header_label(sub, "! Semicore states:");

    // The states of the default data file.
    const std::string file = default_lmto_file(run.files, sort.znuc);
    std::vector<Record> image = load_lmto_file(run.files, sort.znuc);
    Section all = whole_file_section(image);
    int count = 0;
    READ_CHAR(all, "nsem", count, "");
    check_count(count, sort, file);
    std::vector<SemicoreState> states(static_cast<std::size_t>(count));
    std::vector<std::string> labels(static_cast<std::size_t>(count));
    // Items are consumed in file order, so the i-th lsem and the i-th esem belong together. A
    // count larger than the list stops the run instead of leaving states half filled.
    for (int i = 0; i < count; ++i) {
        auto& state = states[static_cast<std::size_t>(i)];
        std::string& text = labels[static_cast<std::size_t>(i)];
        text.assign(10, ' ');
        ItemFlags f = READ_CHAR(all, "lsem", text, 10, "");
        if (!f.set) stop_for_sort(sort, {"Default LMTO data file " + file, "holds fewer LSEM items than NSEM."});
        decode_lsem(text, sort, file, state);
        f = READ_CHAR(all, "esem", std::span<cplx>(&state.esem, 1), "");
        if (!f.set) stop_for_sort(sort, {"Default LMTO data file " + file, "holds fewer ESEM items than NSEM."});
    }

    // INIFILE overrides the file's list when it holds nsem.
    int nsem = count;
    // The data file's count goes in as the starting value. Without an nsem item in the INIFILE the
    // whole block below is skipped and the data file's states stand unchanged.
    const ItemFlags f = READ_CHAR(sub, "nsem", nsem, label40("! # of semicore states"));
    if (f.ask)
        stop_for_sort(sort, {"You cannot <ask for> a # of semicore states.",
                             "Either specify exact # <nsem> or comment this line."});
    if (!f.absent) {
        check_count(nsem, sort, "INIFILE");
        // Marks which states already own an energy. The resize keeps the leading states as
        // defaults: with 2 states in the file, nsem = 1 drops the second, and nsem = 3 adds a
        // third that must bring its own ESEM.
        const int from_file = count;
        states.resize(static_cast<std::size_t>(nsem));
        labels.resize(static_cast<std::size_t>(nsem), std::string(10, ' '));
        for (int i = 0; i < nsem; ++i) {
            auto& state = states[static_cast<std::size_t>(i)];
            std::string text = labels[static_cast<std::size_t>(i)];
            // Every counted state needs its lsem item in the INIFILE, even one the data file
            // already describes; only the energy may be left to the file.
            const ItemFlags fl = READ_CHAR(sub, "lsem", text, 10, label40("! n,l, energy"), ItemMode::update);
            if (fl.absent)
                stop_for_sort(sort, {"Necessary information about semicore state", "cannot be found. Check for a valid format",
                                     "of INIFILE."});
            decode_lsem(text, sort, "INIFILE", state);
            const ItemFlags fe =
                READ_CHAR(sub, "esem", std::span<cplx>(&state.esem, 1), label40("! n,l, energy"), ItemMode::update);
            // A state beyond the data file's list has no energy to fall back on.
            if (!fe.set && i >= from_file)
                stop_for_sort(sort, {"Energy ESEM of semicore state " + std::to_string(i + 1) + " cannot be found",
                                     "in INIFILE. Specify ESEM for every semicore state."});
        }
    }
    READ_ERRR(sub, "SEMI");
    sort.semicore = std::move(states);
}

// Reached only when the INIFILE gave a nonzero ZSEM; count is the sum of occupations found for the
// listed states.
[[noreturn]] void zsem_conflict(const RunState& run, const SortSettings& sort, double count) {
    readini_stop({"# of semicore electrons ZSEM calculated",
                  "for ISORT=" + sort.name + " is equal to " + fmt_real(count),
                  "does not coincide with ZSEM = " + fmt_real(sort.zsem), "read from INIFILE. Check for correctness.",
                  "See also default LMTO data file located in", "the directory " + run.files.LMT_PREFIX});
}

}  // namespace

// Expects read_sorts to have run, since it uses each sort's znuc, zsem and lmaxb, and expects conf
// to be filled. Valence tail energies are rescaled in place, so a second call on the same settings
// would scale them again.
void read_semicore(std::vector<Record>& image, const RunState& run, IniSettings& ini) {
    SortBlock block = locate_sort_block(image);
    for (auto& sort : ini.sorts) {
        Section section = next_sort_section(block);
        // Limits the length to the records really present, since taking more than the span holds
        // is undefined.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(section.nsec), section.sect.size());
        Section sub = open_section(section.sect.first(n), "<subsection=semi", "<", "ok");
        read_sort_semicore(sub, run, sort);
    }

    // The basis must reach the highest semicore l: lmaxb = 2 with a 4f state becomes 3. This comes
    // before the sizes below, which are built from lmaxb.
    for (auto& sort : ini.sorts)
        for (const auto& state : sort.semicore) sort.lmaxb = std::max(sort.lmaxb, state.l);

    for (auto& sort : ini.sorts) {
        double count = 0.0;
        for (const auto& state : sort.semicore) {
            // Inverts decode_lsem: 1 node and l = 1 give n = 3 again. All levels of conf with that
            // n and l add their occupation and are marked as semicore.
            const int n = state.nodes + state.l + 1;
            for (auto& level : sort.conf) {
                if (level.n == n && level.l == state.l) {
                    count += level.occupation;
                    level.cls = SEMICORE_LEVEL;
                }
            }
        }
        // A zsem of zero counts as not given and is simply replaced by the sum. With 6 electrons
        // found, zsem = 0 becomes 6, while zsem = 2 stops the run.
        if (std::fabs(count - sort.zsem) > SMALL && std::fabs(sort.zsem) > SMALL) zsem_conflict(run, sort, count);
        sort.zsem = count;
    }

    AngularSizes& a = ini.sizes;
    a = AngularSizes{};
    // Starting from -1 lets sorts without basis orbitals (lmaxb = -1) give nlm_bas = 0.
    a.lmaxb_max = a.lmax_max = a.lmax_all1 = -1;
    for (const auto& sort : ini.sorts) {
        a.lmaxb_max = std::max(a.lmaxb_max, sort.lmaxb);
        a.lmax_max = std::max({a.lmax_max, sort.lmaxt, sort.lmaxv});
        a.lmax_all1 = std::max({a.lmax_all1, sort.lmaxv, sort.lmaxt, sort.lmaxb});
    }
    // Must follow the loop and precede nlm_all. With lmaxv = lmaxt = 6 and lmaxb = 3 it becomes 7,
    // so nlm_max = 49, nlm_all = 64 and nlm_all1 = 81.
    a.lmax_all1 += 1;
    a.nlm_max = (a.lmax_max + 1) * (a.lmax_max + 1);
    a.nlm_bas = (a.lmaxb_max + 1) * (a.lmaxb_max + 1);
    a.nlm_all = (a.lmax_all1 + 1) * (a.lmax_all1 + 1);
    a.nlm_max1 = (a.lmax_max + 2) * (a.lmax_max + 2);
    a.nlm_bas1 = (a.lmaxb_max + 2) * (a.lmaxb_max + 2);
    a.nlm_all1 = (a.lmax_all1 + 2) * (a.lmax_all1 + 2);
    a.nblk_max = l_blocked_size(a.lmax_max);
    a.nblk_bas = l_blocked_size(a.lmaxb_max);
    a.nblk_all = l_blocked_size(a.lmax_all1);

    // Panels: distinct semicore energies in order of first appearance.
    std::vector<std::vector<int>> panel(ini.sorts.size());
    // Zero can mean "not yet assigned" because semicore panels are numbered from 1.
    for (std::size_t s = 0; s < ini.sorts.size(); ++s) panel[s].assign(ini.sorts[s].semicore.size(), 0);
    int counter = 0;  // 0-based panel index; 0 is the valence panel
    for (std::size_t s = 0; s < ini.sorts.size(); ++s) {
        for (std::size_t i = 0; i < panel[s].size(); ++i) {
            if (panel[s][i] != 0) continue;
            ++counter;
            const cplx e = ini.sorts[s].semicore[i].esem;
            // The scan covers all sorts and includes the state that opened the panel. Energies -2,
            // -1, -2 in that order get panels 1, 2, 1, which makes npanel 3 with the valence
            // panel.
            for (std::size_t s2 = 0; s2 < ini.sorts.size(); ++s2)
                for (std::size_t i2 = 0; i2 < panel[s2].size(); ++i2)
                    if (std::abs(ini.sorts[s2].semicore[i2].esem - e) <= SMALL) panel[s2][i2] = counter;
        }
    }
    ini.npanel = counter + 1;

    const int nkap = ini.nkap.empty() ? 0 : ini.nkap[0];
    const int kdim = std::max(nkap, 1);  // every semicore panel carries one tail energy
    // The valence energies are copied out before the resize and put back into column 0 afterwards,
    // so nothing depends on what resize does with old entries.
    Grid<cplx, 2> kept = ini.ek;
    ini.nkap.assign(static_cast<std::size_t>(ini.npanel), 1);
    ini.nkap[0] = nkap;
    ini.ek.resize({kdim, ini.npanel});
    for (int k = 0; k < nkap; ++k) ini.ek(k, 0) = kept(k, 0);
    // States sharing a panel write the same slot; their energies differ from the panel's first one
    // by at most SMALL.
    for (std::size_t s = 0; s < ini.sorts.size(); ++s)
        for (std::size_t i = 0; i < panel[s].size(); ++i)
            ini.ek(0, panel[s][i]) = ini.sorts[s].semicore[i].esem;
    ini.ek_dimless.resize({kdim, ini.npanel});

    // Energies given for the uncompressed lattice keep energy * par^2.
    const double f = (ini.par0 / ini.par) * (ini.par0 / ini.par);
    // With par0 = 10 and par = 5, f is 4: an energy of -1 becomes -4, and its dimensionless value
    // is -4 * 25 = -100, the same as -1 * 100.
    for (int p = 0; p < ini.npanel; ++p) {
        for (int k = 0; k < ini.nkap[static_cast<std::size_t>(p)]; ++k) {
            ini.ek(k, p) *= f;
            ini.ek_dimless(k, p) = ini.ek(k, p) * (ini.par * ini.par);
        }
    }
    // Scaled only after the unscaled values were copied into ek; doing it earlier would apply f
    // twice to the panel energies.
    for (auto& sort : ini.sorts)
        for (auto& state : sort.semicore) state.esem *= f;
}

// read_semicore goes first because it fixes npanel, nkap and the semicore marks in conf.
// build_panel_orbitals receives no records and works from ini alone.
void INI_READPANELS(std::vector<Record>& image, const RunState& run, IniSettings& ini) {
    read_semicore(image, run, ini);
    read_valence(image, run, ini);
    build_panel_orbitals(ini);
}

}  // namespace zivazo
