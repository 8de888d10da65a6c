#include "density/multipoles.h"

#include "boundary_terms.h"
#include "wave_sums.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace density {

namespace {

constexpr double FOUR_PI = 12.566370614359172;

}  // namespace

void MULTFTR(const MomentInputs& in, DensityArrays& d, Moments& m) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const SiteComponents& comps = *in.comps;
    if (!lay.has_plane_waves()) return;
    if (!m.allocated()) engine::stop_in("MULTFTR", {"The multipole moments were not made before the auxiliary charge."});
    const int ns = lay.NSPIN - 1;

    double qpw0 = 0.0, qaux = 0.0;
    for (int s = 0; s < lay.NSPIN; ++s) qpw0 += in.VCELL * d.RHO_PW(0, s, 0).real();
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            if (L < 0) continue;
            qaux -= m.caux(0, a, s).real() * SQRT4PI * in.SMT[static_cast<std::size_t>(lay.sort_of(a))];
            for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                const int c = comps.component(lm, a);
                if (c < 0) continue;
                m.qlm(0, c, a, s) = 0.0;
                m.qlm(1, c, a, s) = 0.0;
            }
        }
    const double surplus = qpw0 - in.FILL + in.ZVTOT;
    double renorm = 0.0;
    if (std::fabs(qaux) > 1e-300)
        renorm = surplus / qaux;
    else if (std::fabs(surplus) > 1e-12)
        engine::stop_in("MULTFTR", {"The auxiliary charge is zero, it cannot neutralise the charge " +
                                    kernels::list_directed_real(surplus) + " of the plane-wave density."});
    m.RENORM = renorm;

    MomentTables& tab = *in.tables;
    tab.prepare(in);
    // The allowed components of every atom in (l, m) order with their
    // harmonic slot, all atoms in one list, the auxiliary coefficients times
    // the renormalisation, and the boundary factor 16π² S / (2l + 1) times
    // j_(l−1) of each shell, l and sort: made once, the same values the sums
    // below took inside the wave loop.
    const std::size_t natom = static_cast<std::size_t>(lay.NATOM), nspin = static_cast<std::size_t>(lay.NSPIN);
    const ComponentList list = component_list(lay, comps, tab);
    const std::vector<UsedComponent>& used = list.used;
    const std::vector<std::size_t>& first = list.first;
    std::vector<cplx> scaled(nspin * used.size());
    for (int a = 0; a < lay.NATOM; ++a)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (std::size_t k = first[static_cast<std::size_t>(a)]; k < first[static_cast<std::size_t>(a) + 1]; ++k)
                scaled[static_cast<std::size_t>(s) * used.size() + k] = m.caux(used[k].c, a, s) * renorm;
    const int L1 = tab.lmax() + 1;
    const std::size_t per_l = static_cast<std::size_t>(L1 * tab.sorts());
    std::vector<double> shell_factor(static_cast<std::size_t>(tab.shells()) * per_l, 0.0);
    for (int t = 0; t < tab.sorts() && t < lay.NSORT; ++t)
        for (int l = 0; l <= lay.LMAXV[static_cast<std::size_t>(t)]; ++l) {
            const double boundary = FOUR_PI * FOUR_PI * in.SMT[static_cast<std::size_t>(t)] / (2 * l + 1);
            for (int sh = 0; sh < tab.shells(); ++sh)
                shell_factor[static_cast<std::size_t>(sh) * per_l + static_cast<std::size_t>(l + L1 * t)] =
                    tab.shell_j_down(sh)[l + L1 * t] * boundary;
        }
    // The auxiliary charge of every wave.  A wave whose −G is in the set
    // gives the partner's charge too: per atom and l the sum over m of the
    // coefficients times the harmonics serves both, the partner's with the
    // conjugate phase and (−1)^l.
    // Each wave's charge (and its partner's) is its own sum over the atoms,
    // so the waves are made side by side, each thread with its own scratch:
    // the pairs are formed first, in the order of the waves.
    const std::vector<WaveVisit> pairs = wave_visits(tab, lay.NPLW, [](int, int) { return true; });
    struct WaveScratch {
        MomentTables::Scratch tables;
        std::vector<cplx> weight, by_l;
    };
    const int npairs = static_cast<int>(pairs.size());
    const int threads = engine::threads_for_work(
        static_cast<double>(npairs) * static_cast<double>(nspin) * 3.0 * static_cast<double>(used.size()), npairs);
    std::vector<WaveScratch> wave_scratch(static_cast<std::size_t>(std::max(threads, 1)));
    engine::parallel_tasks(npairs, threads, [&](int index, int slot) {
        WaveScratch& ws = wave_scratch[static_cast<std::size_t>(slot)];
        ws.weight.resize(natom * static_cast<std::size_t>(L1));
        ws.by_l.resize(static_cast<std::size_t>(L1));
        const int g = pairs[static_cast<std::size_t>(index)].g, h = pairs[static_cast<std::size_t>(index)].partner;
        const MomentTables::Wave w = tab.wave(g, ws.tables);
        if (h >= 0) {
            for (int s = 0; s < lay.NSPIN; ++s) {
                const cplx* ca = scaled.data() + static_cast<std::size_t>(s) * used.size();
                cplx aux = 0.0, aux_partner = 0.0;
                for (std::size_t a = 0; a < natom; ++a) {
                    if (first[a] == first[a + 1]) continue;
                    const int L = lay.lmaxv_of_atom(static_cast<int>(a));
                    std::fill(ws.by_l.begin(), ws.by_l.end(), cplx{});
                    for (std::size_t k = first[a]; k < first[a + 1]; ++k)
                        ws.by_l[static_cast<std::size_t>(used[k].l)] += times(ca[k], w.y[used[k].slot]);
                    const cplx p = w.phase_out[a];
                    for (int l = 0; l <= L; ++l) {
                        const double f = w.aux[w.at(l, static_cast<int>(a))];
                        const cplx x = ws.by_l[static_cast<std::size_t>(l)];
                        aux += times(f * p, x);
                        const cplx y = times(f * std::conj(p), x);
                        aux_partner += l % 2 == 0 ? y : -y;
                    }
                }
                d.AUX_PW(g, s, 0) = aux;
                d.AUX_PW(h, s, 0) = aux_partner;
            }
            return;
        }
        for (std::size_t a = 0; a < natom; ++a) {
            if (first[a] == first[a + 1]) continue;
            const int L = lay.lmaxv_of_atom(static_cast<int>(a));
            for (int l = 0; l <= L; ++l)
                ws.weight[a * static_cast<std::size_t>(L1) + static_cast<std::size_t>(l)] = w.weight(l, static_cast<int>(a));
        }
        for (int s = 0; s < lay.NSPIN; ++s) {
            const cplx* ca = scaled.data() + static_cast<std::size_t>(s) * used.size();
            cplx aux = 0.0;
            for (std::size_t a = 0; a < natom; ++a) {
                const cplx* wa = ws.weight.data() + a * static_cast<std::size_t>(L1);
                for (std::size_t k = first[a]; k < first[a + 1]; ++k) aux += times(times(ca[k], wa[used[k].l]), w.y[used[k].slot]);
            }
            d.AUX_PW(g, s, 0) = aux;
        }
    });
    // The boundary sums by spin and component of every atom, each in the
    // order of the waves; written to QLM at the end.  A wave whose −G is in
    // the set, with a density and an auxiliary charge of real functions at
    // both, takes the partner's terms with its own: the partner adds (−1)^l
    // times the conjugate of the wave's term.
    std::vector<double> rho_scale(nspin), aux_scale(nspin);
    for (int s = 0; s < lay.NSPIN; ++s) {
        rho_scale[static_cast<std::size_t>(s)] = largest_value(d.RHO_PW, lay.NPLW, s, 0);
        aux_scale[static_cast<std::size_t>(s)] = largest_value(d.AUX_PW, lay.NPLW, s, 0);
    }
    auto real_pair = [&](int g, int h) {
        for (int s = 0; s < lay.NSPIN; ++s)
            if (!conjugates(d.RHO_PW(g, s, 0), d.RHO_PW(h, s, 0), rho_scale[static_cast<std::size_t>(s)]) ||
                !conjugates(d.AUX_PW(g, s, 0), d.AUX_PW(h, s, 0), aux_scale[static_cast<std::size_t>(s)]))
                return false;
        return true;
    };
    const std::vector<WaveVisit> visits = wave_visits(tab, lay.NPLW, real_pair);
    std::vector<std::array<cplx, 2>> sums(nspin * used.size(), {cplx{}, cplx{}});
    const double products = static_cast<double>(visits.size()) * static_cast<double>(nspin) * 2.0 * static_cast<double>(used.size());
    by_atom_blocks(natom, products, [&](std::size_t atom_first, std::size_t atom_end) {
        std::vector<cplx> tt(used.size());
        std::vector<double> pair_factor(static_cast<std::size_t>(L1));
        MomentTables::Scratch scratch;
        for (const WaveVisit& visit : visits) {
            const int g = visit.g;
            const MomentTables::Wave w = tab.wave(g, scratch, static_cast<int>(atom_first), static_cast<int>(atom_end));
            const double gl = w.gl;
            if (gl < 1e-10) continue;
            const double* factor = shell_factor.data() + static_cast<std::size_t>(w.shell) * per_l;
            for (std::size_t a = atom_first; a < atom_end; ++a) {
                const std::size_t k0 = first[a], k1 = first[a + 1];
                if (k0 == k1) continue;
                const cplx p = w.phase_out[a];
                const int t = lay.sort_of(static_cast<int>(a));
                if (visit.pair()) {
                    // ρ conj(y p) summed with its partner: jf/gl conj(y) (x + (−1)^l x*), x = ρ p*.
                    const int L = lay.lmaxv_of_atom(static_cast<int>(a));
                    for (int s = 0; s < lay.NSPIN; ++s) {
                        const cplx xr = times(d.RHO_PW(g, s, 0), std::conj(p)), xa = times(d.AUX_PW(g, s, 0), std::conj(p));
                        for (int l = 0; l <= L; ++l) pair_factor[static_cast<std::size_t>(l)] = factor[l + L1 * t] / gl;
                        std::array<cplx, 2>* q = sums.data() + static_cast<std::size_t>(s) * used.size();
                        for (std::size_t k = k0; k < k1; ++k) {
                            const int l = used[k].l;
                            const cplx c = pair_factor[static_cast<std::size_t>(l)] * std::conj(w.y[used[k].slot]);
                            q[k][0] += pair_term(c, xr, l);
                            q[k][1] += pair_term(c, xa, l);
                        }
                    }
                    continue;
                }
                for (std::size_t k = k0; k < k1; ++k) tt[k] = std::conj(times(w.y[used[k].slot], p));
                for (int s = 0; s < lay.NSPIN; ++s) {
                    const cplx rho = d.RHO_PW(g, s, 0), aux = d.AUX_PW(g, s, 0);
                    std::array<cplx, 2>* q = sums.data() + static_cast<std::size_t>(s) * used.size();
                    for (std::size_t k = k0; k < k1; ++k) add_boundary_terms(q[k], factor[used[k].l + L1 * t], rho, aux, tt[k], gl);
                }
            }
        }
    });
    for (int a = 0; a < lay.NATOM; ++a)
        for (int s = 0; s < lay.NSPIN; ++s) {
            const std::array<cplx, 2>* q = sums.data() + static_cast<std::size_t>(s) * used.size();
            for (std::size_t k = first[static_cast<std::size_t>(a)]; k < first[static_cast<std::size_t>(a) + 1]; ++k) {
                m.qlm(0, used[k].c, a, s) = q[k][0];
                m.qlm(1, used[k].c, a, s) = q[k][1];
            }
        }

    const double A = lay.NSPIN * in.VCELL * (d.RHO_PW(0, 0, 0) + d.RHO_PW(0, ns, 0)).real() / 2.0 - (in.FILL - in.ZVTOT);
    const double B = lay.NSPIN * in.VCELL * (d.AUX_PW(0, 0, 0) + d.AUX_PW(0, ns, 0)).real() / 2.0;
    if (!(std::fabs(A + B) <= 1e-8)) {
        engine::write_line(" Warning from <MULTFTR>:");
        engine::write_line(" Renormalization error in auxilary charge:");
        engine::write_line(" " + kernels::list_directed_real(A) + " " + kernels::list_directed_real(B));
    }
}

}  // namespace density
