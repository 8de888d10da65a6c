// TET_ANAWGT, the closed-form moments of a product of two resolvents over one
// tetrahedron, against the Feynman-parameter integral it replaced, on seeded
// tetrahedra as the transport task forms them: band energies within 0.3 Ry of
// the frequencies, broadenings from 1e-3 to 1e-1 Ry (log-uniform),
// retarded-advanced and retarded-retarded pairs alternating.  Prints the
// median and mean microseconds per call of each on one core and the
// agreement of the two (relative to the largest moment of a set).
//
//   bench/anatetra [sets] [--dump FILE] [--closed-only] [--list] [--show N,M,...]
//                                                        (default 100000 sets)
//
// --closed-only leaves out the Feynman-parameter integral (and the
// agreement), so that the whole process times the closed form alone.
// --dump writes each set's status and closed-form moments to FILE, one set a
// line in hexadecimal floating point, so that two builds can be compared set
// by set (bench/anatetra_compare.py).
// --list prints each set above 1e-7 of the largest moment with its
// difference.  --show evaluates only the sets named (the others are drawn
// and passed over, so a set's number is the same as in a full run) and
// prints each one's inputs to TET_ANAWGT in hexadecimal and 17 digits, with
// both codes' moments: the input of a reference computation
// (engine/zivazo/brillouin/anatetra/tests/reference/anawgt_bench.py reads it).
#include "anatetra/analytic_weights.h"
#include "feynman_weights.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace anatetra;

namespace {

struct Times {
    std::vector<double> us;
    double median() {
        std::sort(us.begin(), us.end());
        return us.empty() ? 0.0 : us[us.size() / 2];
    }
    double mean() const {
        double s = 0.0;
        for (const double t : us) s += t;
        return us.empty() ? 0.0 : s / double(us.size());
    }
};

// Every set is the unit tetrahedron's volume with the weights' tolerance:
// --show prints the values the timed calls take.
constexpr double kVolume = 1.0 / 6.0, kTol = 2e-15;

void print_value(const char* name, cplx x) {
    std::printf("%s %a %a  %.17g %.17g\n", name, x.real(), x.imag(), x.real(), x.imag());
}

// One set for --show: its inputs and both codes' moments, one value a line.
void show(long trial, const Corners& e1, const Corners& e2, cplx z1, cplx z2, double volume, double tol) {
    int status = -1;
    const Moments w = TET_ANAWGT(volume, z1, e1, z2, e2, tol, 'W', status);
    const Moments f = detail::feynman_weights(volume, z1, e1, z2, e2, tol);
    std::printf("set %ld\n", trial);
    std::printf("volume %a  %.17g\ntol %a  %.17g\n", volume, volume, tol, tol);
    print_value("z1", z1);
    print_value("z2", z2);
    // The four values of a corner or moment array, each under its name and index.
    auto print_four = [](const char* what, const auto& values) {
        char name[24];
        for (std::size_t c = 0; c < 4; ++c) {
            std::snprintf(name, sizeof name, "%s[%zu]", what, c);
            print_value(name, values[c]);
        }
    };
    print_four("e1", e1);
    print_four("e2", e2);
    std::printf("status %d\n", status);
    print_four("closed", w);
    print_four("feynman", f);
    std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
    long sets = 100000;
    const char* dump_path = nullptr;
    bool usage = false, closed_only = false, list = false;
    std::set<long> chosen;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump_path = argv[++i];
        else if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
            for (char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 0 || (*end != ',' && *end != '\0')) {
                    usage = true;
                    break;
                }
                chosen.insert(n);
                p = *end == ',' ? end + 1 : end;
            }
        }
        else if (std::strcmp(argv[i], "--closed-only") == 0)
            closed_only = true;
        else if (char* end = nullptr; (sets = std::strtol(argv[i], &end, 10)) <= 0 || *end != '\0')
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: anatetra [sets > 0] [--dump FILE] [--closed-only] [--list] [--show N,M,...]\n");
        return 2;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> dump(nullptr, std::fclose);
    if (dump_path != nullptr) {
        dump.reset(std::fopen(dump_path, "w"));
        if (!dump) {
            std::fprintf(stderr, "anatetra: cannot write %s\n", dump_path);
            return 2;
        }
    }
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> energy(-0.3, 0.3), freq(-0.05, 0.05), logb(-3.0, -1.0);
    Times closed, feynman;
    double worst = 0.0;
    long worst_set = -1, above = 0, refused = 0;
    using clock = std::chrono::steady_clock;
    for (long trial = 0; trial < sets; ++trial) {
        const double g1 = std::pow(10.0, logb(rng)), g2 = std::pow(10.0, logb(rng));
        Corners e1, e2;
        for (std::size_t c = 0; c < 4; ++c) {
            e1[c] = cplx(energy(rng), -g1);
            e2[c] = cplx(energy(rng), trial % 2 == 0 ? g2 : -g2);
        }
        const cplx z1(freq(rng), 0.0), z2(freq(rng), 0.0);
        if (!chosen.empty()) {
            if (chosen.count(trial) != 0) show(trial, e1, e2, z1, z2, kVolume, kTol);
            if (trial >= *chosen.rbegin()) break;
            continue;
        }
        int status = -1;
        const auto t0 = clock::now();
        const Moments w = TET_ANAWGT(kVolume, z1, e1, z2, e2, kTol, 'W', status);
        const auto t1 = clock::now();
        closed.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (dump) {
            std::fprintf(dump.get(), "%ld %d", trial, status);
            for (const cplx x : w) std::fprintf(dump.get(), " %a %a", x.real(), x.imag());
            std::fputc('\n', dump.get());
        }
        if (closed_only) {
            if (status != 0) ++refused;
            continue;
        }
        const Moments f = detail::feynman_weights(kVolume, z1, e1, z2, e2, kTol);
        const auto t2 = clock::now();
        feynman.us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        if (status != 0) {
            ++refused;
            continue;
        }
        double size = 0.0, e = 0.0;
        for (const cplx x : f) size = std::max(size, std::abs(x));
        for (std::size_t k = 0; k < 4; ++k) e = std::max(e, std::abs(w[k] - f[k]) / size);
        if (e > 1e-7) {
            ++above;
            if (list) std::printf("set %ld %.3g\n", trial, e);
        }
        if (e > worst) {
            worst = e;
            worst_set = trial;
        }
    }
    if (!chosen.empty()) return 0;
    std::printf("%ld seeded tetrahedra\n", sets);
    std::printf("%-22s %12s %12s\n", "", "median us", "mean us");
    std::printf("%-22s %12.1f %12.1f\n", "closed form (W)", closed.median(), closed.mean());
    if (closed_only) {
        std::printf("refused %ld\n", refused);
        return 0;
    }
    std::printf("%-22s %12.1f %12.1f\n", "Feynman parameter", feynman.median(), feynman.mean());
    std::printf("refused %ld; above 1e-7 of the largest moment %ld; worst %.3g (set %ld)\n", refused, above, worst,
                worst_set);
    return 0;
}
