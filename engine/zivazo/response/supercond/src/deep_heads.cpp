#include "supercond/deep_heads.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "settings/ini_settings.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace supercond {

namespace {

std::string shell(int n, int l) { return std::to_string(n) + "spdfghi"[std::min(l, 6)]; }

std::string F(double v) { return zivazo::trimmed(kernels::format_F(v, 12, 5)); }

// The shell (n, l) outside the deep core: its electrons and its level, the
// occupation-weighted mean over its j levels (Ry).
struct ShellLevel {
    double electrons = 0.0, energy = 0.0;
};

ShellLevel shell_level(const zivazo::SortSettings& sort, int n, int l) {
    ShellLevel s;
    double weighted = 0.0;
    for (const auto& level : sort.conf)
        if (level.n == n && level.l == l && level.cls != zivazo::DEEP_CORE) {
            s.electrons += level.occupation;
            weighted += level.occupation * level.energy;
        }
    if (s.electrons > 0.0) s.energy = weighted / s.electrons;
    return s;
}

}  // namespace

std::vector<DeepHead> deep_filled_heads(const zivazo::IniSettings& ini) {
    std::vector<DeepHead> found;
    const zivazo::ValenceTables& v = ini.valence;
    const int nkap = ini.nkap.empty() ? 0 : ini.nkap[0];
    for (int s = 0; s < ini.nsort; ++s) {
        const zivazo::SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
        // The atom's Fermi level: its highest occupied level outside the deep core.
        const zivazo::ConfLevel* top = nullptr;
        for (const auto& level : sort.conf)
            if (level.cls != zivazo::DEEP_CORE && level.occupation > 0.0 && (!top || level.energy > top->energy))
                top = &level;
        if (!top) continue;
        const ShellLevel fermi = shell_level(sort, top->n, top->l);
        // d and f shells only: the fault was measured on lead's 5d; the
        // filled s of an anion (oxygen's 2s, 1.07 Ry below its 2p) is the
        // ordinary head of its l and is not warned about.
        for (int l = 2; l <= std::min(sort.lmaxb, v.lmax_l); ++l) {
            // The heads of l by their radial nodes; a head with more nodes
            // than the deep one makes that one the band states of its own
            // tail energy, as the recipe has it.
            int most_nodes = -1;
            for (int k = 0; k < nkap; ++k)
                if (v.bas(l, s, k, 0) == 1) most_nodes = std::max(most_nodes, v.mqn(l, s, k, 0));
            if (most_nodes < 0) continue;
            DeepHead head;
            head.n = most_nodes + l + 1;
            head.l = l;
            const ShellLevel shell = shell_level(sort, head.n, l);
            if (shell.electrons < 2.0 * (2 * l + 1) - 1e-6) continue;
            head.sort = zivazo::trimmed(sort.name);
            head.level = shell.energy;
            head.top_n = top->n;
            head.top_l = top->l;
            head.top_level = fermi.energy;
            head.depth = fermi.energy - shell.energy;
            for (int k = 0; k < nkap; ++k)
                if (v.bas(l, s, k, 0) == 1 && v.mqn(l, s, k, 0) == most_nodes) head.tails.push_back(k + 1);
            if (head.depth > kDeepHeadDepth) found.push_back(head);
        }
    }
    return found;
}

// The response of a filled shell used as a head that deep comes out wrong
// with no sign of it in the run: fcc lead with its 5d head gave X 1.863 /
// 3.210 THz against 1.338 / 2.211 THz of an all-electron frozen phonon, and
// moved 15-18 % with the sphere radius.  With the 5d as band states of a
// third tail energy and 6d heads in the other two it came within 3 / 7 %.
void warn_deep_filled_heads(const zivazo::IniSettings& ini) {
    for (const DeepHead& h : deep_filled_heads(ini)) {
        std::string tails;
        for (int k : h.tails) tails += (tails.empty() ? "" : ", ") + std::to_string(k);
        const std::string up = std::to_string(h.n + 1);
        engine::warning_from(
            "LRT_SETUP",
            {"Sort " + h.sort + ", tail energ" + (h.tails.size() == 1 ? "y " : "ies ") + tails + ": the head of l = " +
                 std::to_string(h.l) + " is the filled shell " + shell(h.n, h.l) + ", in the atom at " + F(h.level) +
                 " Ry,",
             F(h.depth) + " Ry below its highest occupied level " + shell(h.top_n, h.top_l) + " (" + F(h.top_level) +
                 " Ry): the response of a filled shell that deep as a head comes out",
             "wrong without a sign (fcc Pb with its 5d head: X 1.863 / 3.210 THz against 1.243 / 2.148 all-electron).",
             "What serves: the shell as band states of a further tail energy near it (a block of its own with",
             "mqn(:) " + std::to_string(h.n) + " and bas(:) 1 for l = " + std::to_string(h.l) +
                 " alone), and mqn(:) " + up + " for l = " + std::to_string(h.l) + " in the other blocks;",
             "for Pb: ek = -0.1, -1.0, -1.6; lmaxb = 4; blocks 1-2 mqn 6 6 6 5 5, bas 1 1 1 1 0 (5f heads);",
             "block 3 mqn 6 6 5 5 5, bas 0 0 1 0 0; mnu 3 3 3 3 3 in all three; bzm = 10, epsg = 0.004",
             "(docs/response.md, 5d/6sp metals)."});
    }
}

}  // namespace supercond
