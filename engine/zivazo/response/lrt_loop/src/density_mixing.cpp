/*
 * Mixes the input and output densities of coupled pairs by Broyden's method. Active pairs are
 * grouped into closed sets, and each set is treated as one long vector led by its first pair,
 * whose settings and history count for all. A call with callcode 1 stores the starting density
 * when a history begins; a call with callcode 2 takes the output, performs a step, prints the
 * mixed charges and writes the mixed density back. The local matrices stay outside the vector and
 * are combined with the coefficients of the same step. Calls must therefore alternate, input
 * before output, within each iteration.
 */
#include "lrt_loop/density_mixing.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "lrt_scf/variation_report.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;
constexpr double SQRT2 = 1.4142135623730951;
constexpr double CUT = 1e-7;
constexpr cplx I{0.0, 1.0};

// The packed vector of a pair: sphere blocks (atom, l ≤ lbroy, m, then
// total, difference, channel-2 spin 1, channel-2 last spin over the radial
// points), then the interstitial in the same four blocks.  to_vector
// fills v from the pair, otherwise v is written back; without v only the
// length is counted.  With `metric` every entry also gets its weight in
// the norm of the Broyden stage (the cell integral below).  Returns the
// length.
std::size_t pack(const lrt_scf::ResponseGeometry& geo, int lbroy, lrt_scf::FirstOrderFields& f, std::vector<cplx>* v,
                 bool to_vector, std::vector<double>* metric = nullptr) {
    // With one spin Ls is 0, so first and last spin are the same element.
    const int NS = geo.nspin, Ls = NS - 1;
    const bool two_spins = NS == 2, two_channels = geo.norbs == 2;
    std::size_t n = 0;
    auto put = [&](std::size_t k, cplx value) {
        if (v != nullptr && to_vector) (*v)[k] = value;
    };
    auto get = [&](std::size_t k) { return (*v)[k]; };
    // One to four blocks follow each other: two spins and two channels give 1 + 1 + 2 = 4, one
    // spin and one channel give 1.
    const std::size_t parts = static_cast<std::size_t>(1 + two_spins + 2 * two_channels);
    // One radial (or plane-wave) block of `rows` values at accessor
    // acc(i, spin, channel), row i weighing weight(i) in the metric.
    auto blocks = [&](int rows, auto&& acc, auto&& weight) {
        const std::size_t base = n;
        const std::size_t r = static_cast<std::size_t>(rows);
        // The order here, block by block with all rows inside, must match the positions k + part *
        // r used for the values. The root is stored, so that the square of a weighted entry
        // carries the weight itself.
        if (metric != nullptr)
            for (std::size_t k = 0; k < parts; ++k)
                for (int i = 0; i < rows; ++i) metric->push_back(std::sqrt(weight(i)));
        if (v != nullptr) {
            for (int i = 0; i < rows; ++i) {
                const std::size_t k = base + static_cast<std::size_t>(i);
                cplx& u = acc(i, 0, 0);
                cplx& l = acc(i, Ls, 0);
                if (to_vector) {
                    // For two spins 0.6 and 0.4 give total 1.0 and difference 0.2, and the way
                    // back gives 0.5 + 0.1 and 0.5 - 0.1. For one spin the factor 1/2 undoes the
                    // sum of the element with itself.
                    put(k, (u + l) * (NS / 2.0));
                    if (two_spins) put(k + r, u - l);
                    if (two_channels) {
                        put(k + (1 + two_spins) * r, acc(i, 0, 1));
                        put(k + (2 + two_spins) * r, acc(i, Ls, 1));
                    }
                } else {
                    const cplx t = get(k);
                    if (two_spins) {
                        const cplx d = get(k + r);
                        u = t / 2.0 + d / 2.0;
                        l = t / 2.0 - d / 2.0;
                    } else {
                        // u and l refer to one element here, so a single assignment restores it.
                        u = t;
                    }
                    if (two_channels) {
                        acc(i, 0, 1) = get(k + (1 + two_spins) * r);
                        acc(i, Ls, 1) = get(k + (2 + two_spins) * r);
                    }
                }
            }
        }
        // The length advances in each use, also when only counting, which keeps counting, filling
        // and writing back in step.
        n += r * parts;
    };
    // The density's squared norm over the cell, sum_lm ∫ |rho_lm|² r² dr in
    // the spheres and Omega sum_G |rho_G|² for the plane waves: the radial
    // points weigh r² dr (WRAD is 4 pi r² dr/dx, trapezoidal in x), every
    // plane-wave coefficient the cell volume.  With equal weights the many
    // radial points near the nuclei outweigh the interstitial by orders of
    // magnitude: the history then settles the spheres and leaves the
    // interstitial, which the stop does not measure, behind.
    const scfsetup::RadialMeshes* mesh = metric != nullptr ? geo.mesh : nullptr;
    for (int a = 0; a < geo.natom; ++a) {
        const int nrad = geo.nrad_of(a);
        if (nrad < 0) continue;
        const int t = geo.sort_of(a);
        const double h = mesh != nullptr ? mesh->HRAD[static_cast<std::size_t>(t)] : 0.0;
        // Reads mesh, which is null without a metric; blocks() calls the weight only when a metric
        // is wanted. The halved last point is the end point of the trapezoidal rule, and dividing
        // by 4 pi leaves r² dr of WRAD.
        auto radial = [&](int i) {
            return mesh->wrad(i, t) * h * (i == nrad ? 0.5 : 1.0) / (4.0 * std::numbers::pi);
        };
        // Components above lbroy stay out of the vector. Writing back does not touch them, so they
        // keep the values last read into the pair.
        for (int l = 0; l <= std::min(geo.ilsv_of(a), lbroy); ++l)
            for (int m = -l; m <= l; ++m) {
                // lm counts from 1: l = 2, m = -1 gives 6 - 1 + 1 = 6, stored at index 5.
                const int lm = l * (l + 1) + m + 1;
                blocks(nrad + 1, [&](int i, int s, int c) -> cplx& { return f.rho_mt(i, lm - 1, a, s, c); }, radial);
            }
    }
    if (geo.nplw() >= 0)
        blocks(geo.nplw() + 1, [&](int g, int s, int c) -> cplx& { return f.rho_pw(g, s, c); },
               [&](int) { return geo.vcell; });
    return n;
}

std::string value(cplx z) { return " " + kernels::CMPS_TO_CHAR(z, CUT); }

std::string heading(const std::string& a, const std::string& b, const std::string& tail) {
    return std::string(24, ' ') + a + std::string(19, ' ') + b + "   " + tail;
}

// The columns of a report row from Q(spin, channel) of the first and last
// spin: the charge, with two channels the transverse pair, the z moment.
std::string row(int ns, int no, cplx f1, cplx l1, cplx f2, cplx l2) {
    // With one spin the first and last values coincide: the charge column is then f1 itself and
    // the last column zero.
    std::string s = value((ns / 2.0) * (f1 + l1));
    if (no == 2) s += value((f2 - l2) / SQRT2) + value(-I * (f2 + l2) / SQRT2);
    return s + value(f1 - l1);
}

}  // namespace

// Without an activity function each pair in range counts as active, and without a coupling
// function each pair forms its own set.
std::vector<std::vector<DensityMixing::PairKey>> DensityMixing::coupled_sets(const MixingInputs& in) {
    std::vector<PairKey> active;
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my)
            if (!in.activity || in.activity(my, iptb) > 0) active.emplace_back(my, iptb);
    auto coupled = [&](const PairKey& a, const PairKey& b) {
        if (a == b) return true;
        if (!in.coupling) return false;
        // The coupling is tested in both directions, as it need not be symmetric; one direction
        // above the threshold is enough.
        return in.coupling(a.first, a.second, b.first, b.second) > 1e-6 ||
               in.coupling(b.first, b.second, a.first, a.second) > 1e-6;
    };
    // Each set is closed: a pair coupled to any member joins it.
    std::vector<std::vector<PairKey>> sets;
    std::vector<bool> taken(active.size(), false);
    for (std::size_t i = 0; i < active.size(); ++i) {
        if (taken[i]) continue;
        std::vector<std::size_t> members{i};
        taken[i] = true;
        // members grows while it is walked, which closes the set. If pair 0 couples to 2 and 2 to
        // 1, pair 0 takes in 2, then 2 takes in 1, and the set is 0, 1, 2. Starting j at i + 1 is
        // enough because earlier pairs are already taken.
        for (std::size_t k = 0; k < members.size(); ++k)
            for (std::size_t j = i + 1; j < active.size(); ++j)
                if (!taken[j] && coupled(active[members[k]], active[j])) {
                    taken[j] = true;
                    members.push_back(j);
                }
        // Restores the order of the active list, so the leader does not depend on the order of
        // discovery and equal sets compare equal in later iterations.
        std::sort(members.begin(), members.end());
        std::vector<PairKey>& set = sets.emplace_back();
        for (std::size_t k : members) set.push_back(active[k]);
    }
    return sets;
}

void DensityMixing::MIXDBRD(int iter, int callcode, const MixingInputs& in,
                            std::map<std::pair<int, int>, PairBroyden>& settings, PairDensityFiles& files) {
    for (const std::vector<PairKey>& set : coupled_sets(in)) {
        // The check covers the whole set before anything is changed, since follow() looks up the
        // settings of each member with at().
        for (const PairKey& key : set)
            if (settings.find(key) == settings.end())
                engine::stop_in("MIXDBRD", {"No Broyden settings for polarisation " + std::to_string(key.first) +
                                            ", perturbation " + std::to_string(key.second) + "."});
        // The set's first pair leads: its settings and state decide, and
        // the others follow them.
        PairBroyden& pb = settings.at(set.front());
        PairState& ps = pairs_[set.front()];
        auto follow = [&] {
            for (const PairKey& key : set) {
                settings.at(key).lbroy = pb.lbroy;
                settings.at(key).mter = pb.mter;
            }
        };
        if (iter == 1 && callcode == 1) {
            // The wanted lbroy must be saved before the delay below overwrites it with -1. It is
            // taken at the first call of the first iteration, so that call has to happen even when
            // Broyden mixing starts later.
            ps.saved_lbroy = pb.lbroy;
            pb.mter = 0;
            ps.restart = true;
        }
        // Broyden mixing waits for the first ibroy iterations. With ibroy = 2, iterations 1 and 2
        // leave here, and iteration 3 starts the history, because the restart flag is still set.
        if (pb.ibroy >= iter) {
            pb.lbroy = -1;
            follow();
            continue;
        }
        // Undoes the -1 left by a delayed iteration; a saved value below zero keeps the set out of
        // Broyden mixing altogether.
        pb.lbroy = ps.saved_lbroy;
        follow();
        if (pb.lbroy < 0) continue;
        // Bounds the history. With nbroy_ = 4 the output calls bring mter to 1, 2 and 3, and the
        // input call after that begins again at 0.
        if (pb.mter == nbroy_ - 1) {
            ps.restart = true;
            engine::write_line(" <MIXROB>:: MTER>NTEREM, BROYDEN RESTARTED");
        }
        bool run = false;
        if (ps.restart) {
            pb.mter = callcode == 2 ? 1 : 0;
            run = true;
        } else if (callcode == 2) {
            ++pb.mter;
            run = true;
        } else {
            // Within a running history the input call has nothing to store, because the previous
            // step has already supplied the next input; it acts only while mter is 0.
            run = pb.mter == 0;
        }
        follow();
        if (run) process(set, callcode, pb.mter, in, settings, files);
    }
}

// Counts the working pairs alone, which are kept between calls; the histories are not included.
std::size_t DensityMixing::work_bytes() const {
    std::size_t bytes = 0;
    for (const ResponsePair& p : work_) bytes += p.bytes();
    return bytes;
}

// m = 0 stores the starting vector and leaves the density files as they are; m of 1 or more mixes
// and writes each pair of the set.
void DensityMixing::process(const std::vector<PairKey>& set, int callcode, int m, const MixingInputs& in,
                            std::map<PairKey, PairBroyden>& settings, PairDensityFiles& files) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    const PairKey lead = set.front();
    const PairBroyden& pb = settings.at(lead);
    PairState& ps = pairs_[lead];
    if (work_.size() < set.size()) work_.resize(set.size());

    // One vector of the whole set: each pair's packed density in turn.
    std::vector<std::size_t> offset(set.size() + 1, 0);
    // A first pass reads the densities and counts lengths alone. Pairs of length 100 and 120 give
    // offsets 0, 100 and 220. The leader's lbroy is used throughout, so the later passes cut the
    // vector at the same places.
    for (std::size_t k = 0; k < set.size(); ++k) {
        ResponsePair& p = work_[k];
        p.f.allocate(geo);
        files.read_density(set[k].first, set[k].second, p);
        offset[k + 1] = offset[k] + pack(geo, pb.lbroy, p.f, nullptr, true);
    }
    const std::size_t nlen = offset.back();
    std::vector<cplx> y(nlen), x(nlen);
    std::vector<double> c;
    c.reserve(nlen);
    for (std::size_t k = 0; k < set.size(); ++k) {
        std::vector<cplx> part(offset[k + 1] - offset[k]);
        // The weights are appended to c pair after pair, in the order of the offsets, so c and y
        // share one index.
        const std::size_t ndim = pack(geo, pb.lbroy, work_[k].f, &part, true, &c);
        if (ndim > part.size()) engine::TERMINATE("<MIXDBRD>:: NDIM.GT.NLENMEM");
        std::copy(part.begin(), part.end(), y.begin() + static_cast<std::ptrdiff_t>(offset[k]));
    }

    const std::size_t slots = static_cast<std::size_t>(nbroy_ + 1);
    for (std::size_t k = 0; k < set.size(); ++k) {
        PairState& own = pairs_[set[k]];
        if (own.local_history.size() != slots) own.local_history.assign(slots, {});
        std::span<cplx> local = work_[k].dd.data();
        // MIXDBRD lets an input call through with m = 0 alone, so this fills slot 0, the start of
        // the combination below.
        if (callcode == 1) own.local_history[static_cast<std::size_t>(m)].assign(local.begin(), local.end());
    }

    // A history holds vectors of one set; coupled pairs leave the loop
    // together (LRT_NEWDPS), so a set keeps its pairs while it runs.
    if (m == 0) ps.members = set;
    if (ps.members != set)
        engine::stop_in("MIXDBRD", {"The pairs coupled to polarisation " + std::to_string(lead.first) + ", perturbation " +
                                    std::to_string(lead.second) + " changed within one Broyden history."});
    broyden_.step(y, x, c, m, pb.admixb, lead.first, lead.second, in.history_file(lead.first, lead.second));
    if (m == 0) {
        // The flag is cleared only after the starting vector has been handed over; from then on
        // output calls advance mter.
        ps.restart = false;
        return;
    }
    for (std::size_t k = 0; k < set.size(); ++k) {
        std::vector<cplx> part(x.begin() + static_cast<std::ptrdiff_t>(offset[k]),
                               x.begin() + static_cast<std::ptrdiff_t>(offset[k + 1]));
        // Overwrites the output values of the mixed components in the working pair, so nothing
        // after this point can read the unmixed ones from it.
        pack(geo, pb.lbroy, work_[k].f, &part, false);

        // The local matrices: the output into slot m, then the step's combination.
        PairState& own = pairs_[set[k]];
        std::span<cplx> local = work_[k].dd.data();
        std::vector<cplx>& slot = own.local_history[static_cast<std::size_t>(m)];
        // The output is copied first because the loop below overwrites local in place while
        // reading slot m.
        slot.assign(local.begin(), local.end());
        const cplx p0 = broyden_.start_coefficient(lead.first, lead.second, m);
        // For m = 2 an element becomes p0·L0 + c1·L1 + c2·L2, with L0 the input at the start of
        // the history and L1, L2 the outputs of its steps. The coefficients belong to the leader,
        // so matrices and density of the whole set follow one combination. Empty matrices pass
        // through without effect.
        for (std::size_t e = 0; e < local.size(); ++e) {
            cplx v = p0 * own.local_history[0][e];
            for (int j = 1; j <= m; ++j)
                v += broyden_.output_coefficient(lead.first, lead.second, m, j) *
                     own.local_history[static_cast<std::size_t>(j)][e];
            local[e] = v;
        }
        report(set[k].first, set[k].second, m, lead, in, work_[k]);
        files.write_density(set[k].first, set[k].second, work_[k]);
    }
}

// Prints the charges of the mixed pair: sphere moments by atom, their total, then the listed plane
// waves. The weight comes from the leader's history, as the other pairs of a set have none of
// their own.
void DensityMixing::report(int my, int iptb, int m, const PairKey& lead, const MixingInputs& in, ResponsePair& p) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    // Moments √4π ∫ ρ_lm (r/R)^l r² dr of l ≤ 1, by (lm, atom, spin, channel).
    const int NS = geo.nspin, NO = geo.norbs, Ls = NS - 1;
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    // lm runs fastest, then atom, spin and channel. With two atoms and two spins, lm = 2 of the
    // second atom, second spin, first channel lies at 1 + 4 · (1 + 2 · 1) = 13.
    auto qat = [&](int lm, int a, int s, int ch) {
        return static_cast<std::size_t>(lm - 1 + 4 * (a + geo.natom * (s + NS * ch)));
    };
    std::vector<cplx> Q(static_cast<std::size_t>(4 * geo.natom * NS * NO));
    std::vector<cplx> fr;
    for (int ch = 0; ch < NO; ++ch)
        for (int s = 0; s < NS; ++s)
            for (int a = 0; a < geo.natom; ++a) {
                const int t = geo.sort_of(a), nrad = geo.nrad_of(a);
                if (nrad < 0) continue;
                const double R = geo.smt_of(a);
                // When the run keeps fewer than four components, the others stay zero in Q and are
                // printed as zeros.
                for (int lm = 1; lm <= std::min(4, geo.nlm()); ++lm) {
                    const int l = lm == 1 ? 0 : 1;
                    fr.assign(static_cast<std::size_t>(nrad + 1), cplx{});
                    // WRAD already holds 4 pi r² dr/dx, so dividing by √4π leaves the factor √4π
                    // of the moment.
                    for (int i = 0; i <= nrad; ++i)
                        fr[static_cast<std::size_t>(i)] = p.f.rho_mt(i, lm - 1, a, s, ch) *
                                                          std::pow(mesh.r(i, t) / R, l) * mesh.wrad(i, t) /
                                                          lrt_scf::SQRT4PI;
                    Q[qat(lm, a, s, ch)] = radial::csimpson_total(mesh.HRAD[static_cast<std::size_t>(t)], fr);
                }
            }

    const char letter = in.letter ? in.letter(my) : 'v';
    engine::write_line(" " + lrt_scf::pair_header(iptb, geo, in.sort_name, letter));
    const auto& hist = broyden_.history(lead.first, lead.second);
    // A step without a recorded weight prints 0 instead of reading past the end.
    const double w = static_cast<std::size_t>(m) < hist.w.size() ? hist.w[static_cast<std::size_t>(m)] : 0.0;
    engine::write_line(" Broyden Mixing for dRHO(r), Iter-Weight=" + kernels::format_G(w, 14, 7));
    engine::write_line(" Guessed after Broyden induced charge, dQ_iat-->");
    static const char* labels[4] = {"l=0,m= 0 :", "l=1,m=-1 :", "l=1,m= 0 :", "l=1,m=+1 :"};
    const int c2 = NO - 1;
    std::array<std::array<cplx, 4>, 4> total{};  // (lm, first/last spin × channel)
    for (int a = 0; a < geo.natom; ++a) {
        if (geo.nrad_of(a) < 0) continue;
        engine::write_line(heading("dQ_iat[NEW]", "dM_XYZ[NEW]",
                                   kernels::format_A(in.sort_name[static_cast<std::size_t>(geo.sort_of(a))], 10)));
        // The total sums the atoms with the Bloch phase of their positions, exp(-2 pi i q·tau);
        // q·tau = 0.25 gives -i. At q = 0 this is a plain sum. The rows of the single atoms are
        // printed without the phase.
        const cplx ph = std::polar(1.0, -lrt_scf::TWO_PI * lattice::dot(in.q, geo.tau[static_cast<std::size_t>(a)]));
        for (int lm = 1; lm <= 4; ++lm) {
            const cplx f1 = Q[qat(lm, a, 0, 0)], l1 = Q[qat(lm, a, Ls, 0)];
            const cplx f2 = NO == 2 ? Q[qat(lm, a, 0, c2)] : cplx{}, l2 = NO == 2 ? Q[qat(lm, a, Ls, c2)] : cplx{};
            engine::write_line(std::string(" ") + labels[lm - 1] + row(NS, NO, f1, l1, f2, l2));
            auto& tt = total[static_cast<std::size_t>(lm - 1)];
            tt[0] += ph * f1;
            tt[1] += ph * l1;
            tt[2] += ph * f2;
            tt[3] += ph * l2;
        }
    }
    engine::write_line(heading("dQ_tot[NEW]", "dM_XYZ[NEW]", "TOTAL"));
    for (int lm = 1; lm <= 4; ++lm) {
        const auto& tt = total[static_cast<std::size_t>(lm - 1)];
        engine::write_line(std::string(" ") + labels[lm - 1] + row(NS, NO, tt[0], tt[1], tt[2], tt[3]));
    }

    // Both calls work on the mixed density and share coulomb_, in the same order as in the
    // potential step. They come before the rows below, which also read the pair's aux fields.
    lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, p.f, in.ground, coulomb_);
    lrt_scf::LRT_POISSON(my, iptb, in.q, 0, geo, {}, in.ground, p.f, coulomb_);
    engine::write_line(heading("dP_tot[NEW]", "dS_tot[NEW]", "TOTAL"));
    const double omega = geo.vcell;
    for (std::size_t g = 0; g < in.listed.size(); ++g) {
        const int pw = in.listed[g];
        // An entry outside the plane-wave range is passed over, but the label counts positions in
        // the list: with the second of three entries out of range, G 1 and G 3 are printed.
        if (pw < 0 || pw > geo.nplw()) continue;
        auto full = [&](int s) { return p.f.rho_pw(pw, s, 0) + p.f.aux(pw, s, 0) + p.f.aux(pw, s, 1); };
        std::string line = " Drho(G" + kernels::format_I(static_cast<long long>(g + 1), 2) + "):";
        // Multiplying by the cell volume turns a plane-wave coefficient into an amount per cell;
        // NS / 2 again corrects the double count when there is one spin.
        line += value(omega * (NS / 2.0) * (full(0) + full(Ls)));
        if (NO == 2) {
            const cplx a = p.f.rho_pw(pw, 0, 1), b = p.f.rho_pw(pw, Ls, 1);
            line += value(omega * (a - b) / SQRT2) + value(-I * omega * (a + b) / SQRT2);
        }
        line += value(omega * (full(0) - full(Ls)));
        engine::write_line(line);
    }
}

}  // namespace lrt_chi
