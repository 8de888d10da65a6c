#pragma once
// The DATA section of an OPTFILE, as the optics run tests of both engines
// read it: the frequency count, the cell, the two plasma-frequency tensors
// and one row per frequency.

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace zivazo_testing {

struct Optfile {
    int n = -1;
    double alat = 0, volume = 0;
    std::array<double, 9> plasma_velocities{}, plasma_drude{};  // Ry, Cartesian xx, yx, ...
    std::vector<std::array<double, 10>> rows;                     // omega (Ry) and eps2 xx, yx, ..., zz
};

inline Optfile read_optfile_text(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    Optfile f;
    double w0 = 0, w1 = 0;
    in >> f.n >> w0 >> w1 >> f.alat >> f.volume;
    for (double& x : f.plasma_velocities) in >> x;
    for (double& x : f.plasma_drude) in >> x;
    for (int i = 0; i <= f.n && in; ++i) {
        std::array<double, 10> r{};
        for (double& v : r) in >> v;
        if (in) f.rows.push_back(r);
    }
    return f;
}

}  // namespace zivazo_testing
