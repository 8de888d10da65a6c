#include "atomdata/elements.h"

#include "runcontrol/file_table.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace atomdata {
namespace {

// The engine's element table without the blank that pads one-letter symbols.
const std::vector<std::string>& symbols() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (int z = 0; z <= MAX_Z; ++z) {
            std::string s(zivazo::element_symbol(z));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            t.push_back(std::move(s));
        }
        return t;
    }();
    return table;
}

const double MASSES[] = {
    0.0,    1.008,  4.0026, 6.94,   9.0122, 10.81,  12.011, 14.007, 15.999, 18.998, 20.180, 22.990, 24.305,
    26.982, 28.085, 30.974, 32.06,  35.45,  39.948, 39.098, 40.078, 44.956, 47.867, 50.942, 51.996, 54.938,
    55.845, 58.933, 58.693, 63.546, 65.38,  69.723, 72.630, 74.922, 78.971, 79.904, 83.798, 85.468, 87.62,
    88.906, 91.224, 92.906, 95.95,  98.0,   101.07, 102.91, 106.42, 107.87, 112.41, 114.82, 118.71, 121.76,
    127.60, 126.90, 131.29, 132.91, 137.33, 138.91, 140.12, 140.91, 144.24, 145.0,  150.36, 151.96, 157.25,
    158.93, 162.50, 164.93, 167.26, 168.93, 173.05, 174.97, 178.49, 180.95, 183.84, 186.21, 190.23, 192.22,
    195.08, 196.97, 200.59, 204.38, 207.2,  208.98, 209.0,  210.0,  222.0,  223.0,  226.0,  227.0,  232.04,
    231.04, 238.03, 237.0,  244.0,  243.0,  247.0,  247.0,  251.0,  252.0,  257.0,  258.0,  259.0,  262.0};

const std::pair<int, int> FILLING[] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {3, 2}, {4, 1}, {5, 0}, {4, 2},
                                       {5, 1}, {6, 0}, {4, 3}, {5, 2}, {6, 1}, {7, 0}, {5, 3}, {6, 2}, {7, 1}};

// Ground states that differ from the filling order: the occupations to set.
const std::map<int, std::vector<Shell>> EXCEPTIONS = {
    {24, {{3, 2, 5}, {4, 0, 1}}},  {29, {{3, 2, 10}, {4, 0, 1}}}, {41, {{4, 2, 4}, {5, 0, 1}}},
    {42, {{4, 2, 5}, {5, 0, 1}}},  {44, {{4, 2, 7}, {5, 0, 1}}},  {45, {{4, 2, 8}, {5, 0, 1}}},
    {46, {{4, 2, 10}, {5, 0, 0}}}, {47, {{4, 2, 10}, {5, 0, 1}}}, {57, {{4, 3, 0}, {5, 2, 1}}},
    {58, {{4, 3, 1}, {5, 2, 1}}},  {64, {{4, 3, 7}, {5, 2, 1}}},  {78, {{5, 2, 9}, {6, 0, 1}}},
    {79, {{5, 2, 10}, {6, 0, 1}}}, {89, {{5, 3, 0}, {6, 2, 1}}},  {90, {{5, 3, 0}, {6, 2, 2}}},
    {91, {{5, 3, 2}, {6, 2, 1}}},  {92, {{5, 3, 3}, {6, 2, 1}}},  {93, {{5, 3, 4}, {6, 2, 1}}},
    {96, {{5, 3, 7}, {6, 2, 1}}},  {103, {{6, 2, 0}, {7, 1, 1}}}};

void check_z(int z) {
    if (z < 0 || z > MAX_Z) throw std::out_of_range("no element with Z = " + std::to_string(z));
}

}  // namespace

const std::string& element_symbol(int z) {
    check_z(z);
    return symbols()[static_cast<std::size_t>(z)];
}

double atomic_mass(int z) {
    check_z(z);
    return MASSES[z];
}

std::vector<Shell> ground_state(int z) {
    check_z(z);
    std::vector<Shell> shells;
    int left = z;
    for (const auto& [n, l] : FILLING) {
        if (left == 0) break;
        const int take = std::min(left, 2 * (2 * l + 1));
        shells.push_back({n, l, double(take)});
        left -= take;
    }
    if (auto it = EXCEPTIONS.find(z); it != EXCEPTIONS.end()) {
        for (const Shell& x : it->second) {
            auto found = std::find_if(shells.begin(), shells.end(), [&](const Shell& s) { return s.n == x.n && s.l == x.l; });
            if (found != shells.end()) found->occupation = x.occupation;
            else shells.push_back(x);
        }
    }
    std::erase_if(shells, [](const Shell& s) { return s.occupation <= 0.0; });
    return shells;
}

BasisDefaults basis_defaults(int z) {
    check_z(z);
    const int lasts[] = {0, 2, 10, 18, 36, 54, 86, 118};
    int period = 1;
    while (z > lasts[period]) ++period;
    const int ns = period;
    BasisDefaults b{{ns, std::max(ns, 2), ns >= 4 ? ns - 1 : 3, ns >= 6 ? ns - 2 : 4, 5}, {1, 1, 1, 0, 0}, 2, {}};
    // The f shell of the lanthanides and actinides is part of the valence:
    // its level lies among the valence levels, never below them.
    if ((z >= 57 && z <= 71) || z >= 89) {
        b.bas[3] = 1;
        b.lmaxb = 3;
    }
    // A channel outside the basis only augments the neighbours' tails.  With
    // the main quantum number of a filled shell that stays in the core it
    // takes that core state's nodes and is linearised at the core level
    // (gold's f at the 4f level, -6 Ry); and since the file then names an
    // occupied shell, the channel also keeps the fixed logarithmic
    // derivative, so that raising mqn(:) in INIFILE puts gold's 5f at 3.4 Ry,
    // 2.7 Ry above the Fermi level, and the lattice constant 5 % high.  After
    // a filled shell the channel takes the next main quantum number (5f from
    // hafnium to radon), an empty shell, which follows its occupied centre.
    const std::vector<Shell> occupied = ground_state(z);
    for (int l = 0; l < 5; ++l) {
        if (b.bas[l] != 0) continue;
        for (const Shell& s : occupied)
            if (s.l == l && s.n == b.mqn[l] && s.occupation >= 2.0 * (2 * l + 1)) ++b.mqn[l];
    }
    const bool semicore_p = z == 19 || z == 20 || z == 37 || z == 38 || z == 55 || z == 56 || z == 87 || z == 88;
    if (semicore_p)
        for (const Shell& s : occupied)
            if (s.n == ns - 1 && s.l == 1) b.semicore.push_back(s);
    return b;
}

}  // namespace atomdata
