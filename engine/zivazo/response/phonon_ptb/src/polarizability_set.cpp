#include "phonon_ptb/polarizability_set.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace phonon_ptb {
namespace {

using lattice::Vec3;
using lattice::operator+;
using lattice::operator-;

double length(const Vec3& v) { return std::sqrt(lattice::dot(v, v)); }

std::string vector_text(const Vec3& v) {
    return "(" + kernels::format_F(v[0], 12, 8) + "," + kernels::format_F(v[1], 12, 8) + "," +
           kernels::format_F(v[2], 12, 8) + ")";
}

// The plane-wave number of a rotated vector; stops, naming `routine`, when
// it is off the lattice or outside the list.
int wave_of(const PlaneWaveCoordinatesInput& in, const Vec3& g, const std::string& routine) {
    std::array<int, 3> k{};
    for (std::size_t r = 0; r < 3; ++r) {
        const double x = lattice::dot(g, in.t[r]);
        k[r] = static_cast<int>(std::round(x));
        if (!(std::fabs(x - k[r]) < 1e-10))
            engine::stop_in(routine, {"The rotated plane wave " + vector_text(g) + " is not a reciprocal-lattice vector."},
                            "<" + routine + ">: WRONG VECTOR");
    }
    const int n = in.pw->indg(k);
    if (n < 0)
        engine::stop_in(routine,
                        {"The rotated plane wave " + vector_text(g) + ", coordinates (" + std::to_string(k[0]) + ", " +
                         std::to_string(k[1]) + ", " + std::to_string(k[2]) + "), is not in the plane-wave list."},
                        "<" + routine + ">:: ERROR IN IPLWR");
    return n;
}

}  // namespace

void PLWCRD(const PlaneWaveCoordinatesInput& in, PolarizabilitySet& set) {
    if (in.pw == nullptr) {
        set.nplz = 1;
        set.qgplz.assign(1, in.q);
        return;
    }
    plane_wave_set(in, PlaneWaveSetTexts{}, set);
}

void plane_wave_set(const PlaneWaveCoordinatesInput& in, const PlaneWaveSetTexts& texts, PolarizabilitySet& set) {
    const std::string shells = "PLWCRD", members(texts.routine);
    const scfsetup::PlaneWaves& pw = *in.pw;
    const int nplw = pw.NPLW;

    // Stars of the non-zero plane waves, numbered in plane-wave order.
    std::vector<int> shell(static_cast<std::size_t>(std::max(nplw, 0) + 1), 0);
    double radius = in.lplz == 0 && texts.no_shell_no_wave ? 0.0 : length(in.q);
    int nshell = 0;
    for (int n = 1; n <= nplw; ++n) {
        if (shell[static_cast<std::size_t>(n)] != 0) continue;
        ++nshell;
        const Vec3& g = pw.GPLW[static_cast<std::size_t>(n)];
        if (nshell == in.lplz - 1) radius = length(g);
        for (int op = 1; op <= in.group->count(); ++op)
            shell[static_cast<std::size_t>(wave_of(in, in.group->inverse_image(op, g), shells))] = nshell;
    }

    // The members: every q + G inside the radius, in plane-wave order.
    set.nplz = 0;
    set.qgplz.clear();
    set.iplz.clear();
    const double cut = radius + 1e-10;
    for (int n = 0; n <= nplw; ++n) {
        const Vec3 qg = in.q + pw.GPLW[static_cast<std::size_t>(n)];
        if (length(qg) > cut) continue;
        if (set.nplz + 1 > in.nplzmem)
            engine::stop_in(members,
                            {"The " + std::string(texts.set_name) + " holds more than " + std::to_string(in.nplzmem) +
                             " plane waves (\"" + std::string(texts.capacity_key) + "\"); raise \"" +
                             std::string(texts.capacity_key) + "\" or lower \"" + std::string(texts.shell_key) + "\"."},
                            texts.too_many);
        ++set.nplz;
        set.qgplz.push_back(qg);
        set.iplz.push_back(n);
    }

    // How the group of q permutes them: G alone is rotated, q is not.
    set.ngrpq = static_cast<int>(in.igrpq.size());
    set.iplwr.assign(static_cast<std::size_t>(set.ngrpq) * static_cast<std::size_t>(set.nplz), 0);
    for (int k = 1; k <= set.nplz; ++k) {
        const Vec3 g = set.qgplz[static_cast<std::size_t>(k - 1)] - in.q;
        for (int s = 1; s <= set.ngrpq; ++s) {
            const int np = wave_of(in, in.group->image(in.igrpq[static_cast<std::size_t>(s - 1)], g), members);
            int kp = 0;
            for (int j = 1; j <= set.nplz; ++j)
                if (set.iplz[static_cast<std::size_t>(j - 1)] == np) kp = j;
            if (kp == 0)
                engine::stop_in(members,
                                {"Operation " + std::to_string(s) + " of the group of q carries member " +
                                 std::to_string(k) + " onto plane wave " + std::to_string(np) + ", which is not in the " +
                                 std::string(texts.set_name) + "."},
                                "<" + members + ">:: ERROR IN ROTATING G-VECTORS");
            set.iplwr[static_cast<std::size_t>((s - 1) + set.ngrpq * (k - 1))] = kp;
        }
    }

    engine::write_line(" " + std::string(texts.heading) + kernels::format_I(set.nplz, 3));
    engine::write_line(" " + std::string("    {q+G}x       {q+G}y       {q+G}z         |q+G|") + std::string(8, ' ') + "DeG");
    for (int k = 1; k <= set.nplz; ++k) {
        const Vec3& v = set.qgplz[static_cast<std::size_t>(k - 1)];
        std::set<int> images;
        for (int s = 1; s <= set.ngrpq; ++s) images.insert(set.rotated(s, k));
        engine::write_line(" (" + kernels::format_E(v[0], 12, 5) + "," + kernels::format_E(v[1], 12, 5) + "," +
                           kernels::format_E(v[2], 12, 5) + ")  " + kernels::format_E(length(v), 12, 5) + "  " +
                           kernels::format_I(static_cast<long long>(images.size()), 4));
    }
    engine::write_line(" Calculation of shells in reciprocal lattice:");
    for (int s = 1; s <= std::min(nshell, in.lplz + 4); ++s) {
        int count = 0, last = 0;
        for (int n = 1; n <= nplw; ++n)
            if (shell[static_cast<std::size_t>(n)] == s) {
                ++count;
                last = n;
            }
        engine::write_line(" " + kernels::format_I(s, 2) + "th: |G| = " +
                           kernels::format_E(length(pw.GPLW[static_cast<std::size_t>(last)]), 14, 7) +
                           " ; # of vectors = " + kernels::format_I(count, 3));
    }
}

}  // namespace phonon_ptb
