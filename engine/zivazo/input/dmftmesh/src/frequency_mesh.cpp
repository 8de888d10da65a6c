#include "dmftmesh/frequency_mesh.h"

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"

#include <cmath>
#include <numbers>
#include <string>

namespace dmftmesh {

namespace {

using std::size_t;

void linear_matsubara(const MeshSettings& s, FrequencyMeshes& m) {
    m.wmsl.assign(static_cast<size_t>(std::max(s.nmsl, -1) + 1), 0.0);
    for (int n = 0; n <= s.nmsl; ++n) m.wmsl[static_cast<size_t>(n)] = (2 * n + 1) * std::numbers::pi * s.temp;
}

void matsubara(const MeshSettings& s, FrequencyMeshes& m) {
    const size_t count = static_cast<size_t>(std::max(s.nmsb, -1) + 1);
    m.wmsb.assign(count, 0.0);
    m.jmsb.assign(count, 0.0);
    m.smsb.assign(count, 0.0);
    if (s.dist == DIST_LINEAR) {
        for (int i = 0; i <= s.nmsb; ++i) {
            m.wmsb[static_cast<size_t>(i)] = (2 * i + 1) * std::numbers::pi * s.temp;
            m.smsb[static_cast<size_t>(i)] = 1.0;
        }
        return;
    }
    if (std::abs(s.temp) < 1e-10) {
        // The readers refuse a zero temperature where the Matsubara grid is
        // the one a run works on; elsewhere the mesh is not used.
        engine::write_line(" <HUB_MSBMESH>: T=0, no Matsubara grid generated");
        return;
    }
    // The spacing divides by nmsb minus its half and takes the logarithm of
    // the span over obnd: both must be defined.
    if (s.nmsb < 1)
        engine::stop_in("HUB_MSBMESH", {"HUBFILE mesh: nmsb = " + std::to_string(s.nmsb) +
                                        ": a logarithmic Matsubara mesh needs at least two points (nmsb >= 1)."},
                        "<HUB_MSBMESH>:: Wrong nmsb");
    if (!(s.obnd > 0.0))
        engine::stop_in("HUB_MSBMESH", {"HUBFILE mesh: obnd must be above 0 for a logarithmic mesh."},
                        "<HUB_MSBMESH>:: Wrong obnd");
    if (count == 0 || m.wmsl.empty()) return;
    const double w0 = m.wmsl.front();
    const double wl = m.wmsl.back();
    double d = wl - w0;
    if (std::abs(d) <= 1e-10) d = 1e-10;
    // The divisor is nmsb minus its integer half: about half of the points
    // fall within obnd of the first frequency.
    const double h = std::log(d / s.obnd) / static_cast<double>(s.nmsb - s.nmsb / 2);
    const double c = d / (std::exp(s.nmsb * h) - 1.0);
    for (int i = 0; i <= s.nmsb; ++i) {
        m.wmsb[static_cast<size_t>(i)] = c * (std::exp(i * h) - 1.0) + w0;
        m.jmsb[static_cast<size_t>(i)] = c * std::exp(i * h);
    }
    m.wmsb.front() = w0;
    m.wmsb.back() = wl;
    // Weight of point j: the sum over the linear mesh of the spline through
    // the unit vector at j (the spline is linear in its data).  A cubic
    // spline needs four nodes; a mesh of two or three points takes the
    // polynomial through them instead, so that the weights still sum a
    // constant and a linear function exactly.
    if (count < 4) {
        for (size_t j = 0; j < count; ++j) {
            double sum = 0.0;
            for (double w : m.wmsl) {
                double p = 1.0;
                for (size_t k = 0; k < count; ++k)
                    if (k != j) p *= (w - m.wmsb[k]) / (m.wmsb[j] - m.wmsb[k]);
                sum += p;
            }
            m.smsb[j] = sum;
        }
        return;
    }
    std::vector<cplx> unit(count), onto(m.wmsl.size());
    for (size_t j = 0; j < count; ++j) {
        std::fill(unit.begin(), unit.end(), cplx{});
        std::fill(onto.begin(), onto.end(), cplx{});
        unit[j] = 1.0;
        harmonics::LIB_SPLMESH(m.wmsb, unit, m.wmsl, onto);
        double sum = 0.0;
        for (const auto& v : onto) sum += v.real();
        m.smsb[j] = sum;
    }
}

void real_axis(const MeshSettings& s, FrequencyMeshes& m) {
    const size_t count = static_cast<size_t>(std::max(s.nomg, -1) + 1);
    m.womg.assign(count, 0.0);
    m.jomg.assign(count, 0.0);
    m.somg.assign(count, 0.0);
    if (s.nomg == 0) {
        m.womg[0] = (s.wmin + s.wmax) * 0.5;
        return;
    }
    if (s.nomg < 0) return;
    if (s.dist == DIST_LINEAR) {
        const double step = (s.wmax - s.wmin) / s.nomg;
        for (int i = 0; i <= s.nomg; ++i) {
            m.womg[static_cast<size_t>(i)] = s.wmin + i * step;
            m.somg[static_cast<size_t>(i)] = s.nomg * step / (s.nomg + 1);
        }
        m.womg.back() = s.wmax;
        return;
    }
    if (s.nomg % 2 != 0) engine::TERMINATE("<MSBMESH>:: NOMG MUST BE EVEN");
    if (!(s.obnd > 0.0))
        engine::stop_in("HUB_MSBMESH", {"HUBFILE mesh: obnd must be above 0 for a logarithmic mesh."},
                        "<HUB_MSBMESH>:: Wrong obnd");
    const int half = s.nomg / 2;
    const double wp = std::abs(s.wmax) > 1e-10 ? std::abs(s.wmax) : 1e-10;
    const double wm = std::abs(s.wmin) > 1e-10 ? std::abs(s.wmin) : 1e-10;
    if (s.obnd >= wp) engine::TERMINATE("<HUB_MSBMESH>:: Grid failure: Wmax<Obnd");
    if (s.obnd >= wm) engine::TERMINATE("<HUB_MSBMESH>:: Grid failure: Wmin<Obnd");
    // The product is formed in single precision, as the mesh was always built.
    const int q = half - static_cast<int>(static_cast<float>(half) * 0.8f);
    auto side = [&](double w, double& c, double& h) {
        c = w / (std::exp(half * std::log(w / s.obnd) / q) - 1.0);
        h = std::log(w / c + 1.0) / half;
    };
    double cp = 0, hp = 0, cn = 0, hn = 0;
    side(wp, cp, hp);
    side(wm, cn, hn);
    const auto sn = simpson_weights(half, hn);
    for (int i = 0; i <= half; ++i) {
        const size_t k = static_cast<size_t>(half - i);
        m.womg[k] = -cn * (std::exp(i * hn) - 1.0);
        m.jomg[k] = cn * std::exp(i * hn);
        m.somg[k] = m.jomg[k] * sn[static_cast<size_t>(i)];
    }
    const double s_half_negative = m.somg[static_cast<size_t>(half)];
    const auto sp = simpson_weights(half, hp);
    for (int i = 0; i <= half; ++i) {
        const size_t k = static_cast<size_t>(half + i);
        m.womg[k] = cp * (std::exp(i * hp) - 1.0);
        m.jomg[k] = cp * std::exp(i * hp);
        m.somg[k] = m.jomg[k] * sp[static_cast<size_t>(i)];
    }
    m.womg.front() = s.wmin;
    m.womg.back() = s.wmax;
    m.womg[static_cast<size_t>(half)] = 0.0;
    m.jomg[static_cast<size_t>(half)] = (cn + cp) / 2.0;
    m.somg[static_cast<size_t>(half)] = (s_half_negative + m.somg[static_cast<size_t>(half)]) / 2.0;
}

void current_grid(const MeshSettings& s, FrequencyMeshes& m) {
    if (s.grid == GRID_IMAG) {
        m.nfrq = s.nmsb;
        m.zfrq.clear();
        for (double w : m.wmsb) m.zfrq.emplace_back(0.0, w);
        m.sfrq = m.smsb;
        m.jfrq = m.jmsb;
    } else if (s.grid == GRID_REAL) {
        m.nfrq = s.nomg;
        m.zfrq.clear();
        for (double w : m.womg) m.zfrq.emplace_back(w, 0.0);
        m.sfrq = m.somg;
        m.jfrq = m.jomg;
    }
    m.ifrq0 = nearest_zero_index(m.zfrq);
}

}  // namespace

std::vector<double> simpson_weights(int n, double h) {
    std::vector<double> w(static_cast<size_t>(std::max(n, 0) + 1), 0.0);
    if (n <= 0) return w;
    const int even_end = n % 2 == 0 ? n : n - 1;
    for (int i = 0; i + 2 <= even_end; i += 2) {
        w[static_cast<size_t>(i)] += h / 3.0;
        w[static_cast<size_t>(i + 1)] += 4.0 * h / 3.0;
        w[static_cast<size_t>(i + 2)] += h / 3.0;
    }
    if (even_end != n) {
        w[static_cast<size_t>(n - 1)] += h / 2.0;
        w[static_cast<size_t>(n)] += h / 2.0;
    }
    return w;
}

int nearest_zero_index(const std::vector<cplx>& zfrq) {
    int found = 0;
    for (size_t k = 1; k < zfrq.size(); ++k)
        if (std::abs(zfrq[k]) < std::abs(zfrq[k - 1])) found = static_cast<int>(k);
    return found;
}

void HUB_MSBMESH(const MeshSettings& settings, FrequencyMeshes& meshes) {
    linear_matsubara(settings, meshes);
    matsubara(settings, meshes);
    real_axis(settings, meshes);
    current_grid(settings, meshes);
}

}  // namespace dmftmesh
