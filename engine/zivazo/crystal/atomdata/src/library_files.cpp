#include "atomdata/library_files.h"

#include "atomdata/elements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace atomdata {
namespace {

const char LETTERS[] = "spdfg";

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string capitalised(int z) {
    std::string s = z == 0 ? "E" : element_symbol(z);
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Occupation-weighted eigenvalue of a shell (both j levels in mode 2).
std::map<std::pair<int, int>, double> shell_energies(const FreeAtom& atom) {
    std::map<std::pair<int, int>, std::pair<double, double>> sums;
    for (const AtomLevel& lv : atom.levels) {
        auto& [e, w] = sums[{lv.n, lv.l}];
        const double weight = lv.occupation > 0.0 ? lv.occupation : 1.0;
        e += weight * lv.energy;
        w += weight;
    }
    std::map<std::pair<int, int>, double> out;
    for (const auto& [key, ew] : sums) out[key] = ew.first / ew.second;
    return out;
}

std::string mode_name(int mode) {
    return mode == 0 ? "non-relativistic" : mode == 1 ? "scalar-relativistic" : "relativistic (one level per j)";
}

}  // namespace

double library_radius(int j) { return 60.0 * std::exp((j - 421) / 32.0); }

std::string density_file_text(const FreeAtom& atom) {
    std::string out = "Free-atom density of " + capitalised(atom.z) + " (Z = " + std::to_string(atom.z) + "), " +
                      mode_name(atom.mode) + " LDA; electrons per bohr^3 at r = 60 exp((j-421)/32)\n";
    out += std::to_string(atom.z) + " " + std::to_string(atom.mode) + " " + std::to_string(LIBRARY_POINTS) + "\n";
    for (int j = 1; j <= LIBRARY_POINTS; ++j) {
        out += fmt("%23.15E", atom.z == 0 ? 0.0 : density_at(atom, library_radius(j)));
        if (j % 4 == 0 || j == LIBRARY_POINTS) out += "\n";
    }
    return out;
}

std::string lmt_file_text(const FreeAtom& atom) {
    const int z = atom.z;
    const BasisDefaults b = basis_defaults(z);
    const auto shells = shell_energies(atom);
    auto energy_of = [&](int n, int l, double fallback) {
        auto it = shells.find({n, l});
        return it == shells.end() ? fallback : it->second;
    };
    std::string out = "! Default LMTO data of " + capitalised(z) + " (Z = " + std::to_string(z) +
                      "): written by the atomic-data generator from the " + mode_name(atom.mode) + " free atom\n";
    out += "<section=sort>\n";
    out += "name = " + capitalised(z) + "\n";
    out += "amas = " + fmt("%.4f", atomic_mass(z)) + "\n";
    out += "lmaxb = " + std::to_string(b.lmaxb) + "\n";
    out += "<subsection=semi>\n";
    out += "nsem = " + std::to_string(b.semicore.size()) + "\n";
    for (const Shell& s : b.semicore) {
        out += "lsem = " + std::to_string(s.n) + LETTERS[s.l] + "\n";
        out += "esem = (" + fmt("%.5f", energy_of(s.n, s.l, 0.0)) + ",0.00000)\n";
    }
    const double top_s = energy_of(b.mqn[0], 0, -0.2);
    out += "<subsection=lmto>\n";
    out += "mqn(:) =";
    for (int v : b.mqn) out += " " + std::to_string(v);
    out += "\nbas(:) =";
    for (int v : b.bas) out += " " + std::to_string(v);
    // Each orbital is linearised where its logarithmic derivative is -(l+1),
    // at the centre of its band.  For the f and g orbitals of an atom whose
    // f and g shells are empty that centre lies 5 to 10 Ry above the valence
    // and conduction states (6.3 Ry for Mg in MgO), and with lmaxb = 3 those
    // energies also augment the f tails of every other orbital: the run then
    // ends higher than without the f orbitals.  These orbitals follow the
    // centre of their occupied weight instead.  The empty s, p and d channels
    // (Mg 3p and 3d, O 3d, Al and Si 3d, the 4p of the iron-group metals)
    // keep the band centre: at their occupied centre Al's splittings at X and
    // L and Si's gap come out nearer the all-electron values, but MgO's gap
    // and the gap of NiO under atomic spheres (by 0.3 eV) move away from them.
    out += "\nmnu(:) =";
    for (int l = 0; l < 5; ++l) out += l >= 3 && !shells.count({b.mqn[l], l}) ? " 3" : " 1";
    out += "\nenu(:) =";
    for (int l = 0; l < 5; ++l) out += " " + fmt("%.5f", energy_of(b.mqn[l], l, top_s));
    out += "\ndnu(:) =";
    for (int l = 0; l < 5; ++l) out += " " + fmt("%.1f", -(l + 1.0));
    out += "\n<subsection=conf>\n";
    out += "level     n  l 2j  i  occupation  energy(Ry)\n";
    std::vector<AtomLevel> rows = atom.levels;
    std::stable_sort(rows.begin(), rows.end(), [](const AtomLevel& a, const AtomLevel& c) { return a.energy < c.energy; });
    for (const AtomLevel& lv : rows) {
        std::string label = std::to_string(lv.n) + LETTERS[lv.l];
        if (lv.j2 > 0) label += std::to_string(lv.j2) + "/2";
        label.resize(9, ' ');
        char line[128];
        std::snprintf(line, sizeof line, "%s %2d %2d %2d  0  %10.5f  %14.5f\n", label.c_str(), lv.n, lv.l,
                      lv.j2 > 0 ? lv.j2 : 2 * lv.l + 1, lv.occupation, lv.energy);
        out += line;
    }
    return out;
}

std::string log_text(const FreeAtom& atom) {
    std::string out = capitalised(atom.z) + " (Z = " + std::to_string(atom.z) + "): total energy " +
                      fmt("%.8f", atom.total) + " Ry, " + std::to_string(atom.iterations) + " iterations\n";
    for (const AtomLevel& lv : atom.levels) {
        std::string label = std::to_string(lv.n) + LETTERS[lv.l];
        if (lv.j2 > 0) label += std::to_string(lv.j2) + "/2";
        label.resize(7, ' ');
        out += "  " + label + fmt(" occupation %8.5f", lv.occupation) + fmt("   eigenvalue %16.8f Ry\n", lv.energy);
    }
    return out;
}

}  // namespace atomdata
