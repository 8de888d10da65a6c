// The current grid of the correlated-electron state replaced by a real-axis
// mesh after HUBFILE was read, with the frequency records carried along.

#include "hub_internal.h"

#include "dmftmesh/self_energy_file.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zivazo::hub {

namespace {

// The three frequency sets of one record.
struct RecordSets {
    LocalSet sigma, delta, third;
};

bool nonzero(const LocalSet& set) {
    const auto d = set.data();
    return std::any_of(d.begin(), d.end(), [](const cplx& x) { return x != cplx{}; });
}

// Every record of the frequency scratch, frequency by frequency (outer) and
// correlated atom (inner), as far as the file holds them.
std::vector<std::vector<RecordSets>> read_records(HubState& st, int n) {
    std::vector<std::vector<RecordSets>> all;
    const int atoms = st.scratch.atoms();
    if (atoms == 0) return all;
    const int stored = std::min(n, st.scratch.records() / atoms - 1);
    for (int k = 0; k <= stored; ++k) {
        auto& row = all.emplace_back();
        for (int j = 1; j <= atoms; ++j) {
            st.scratch.read(k, j, st.mats);
            row.push_back({st.mats.sigma_w, st.mats.delta_w, st.mats.third_w});
        }
    }
    return all;
}

// The real-axis records of the old mesh `x` carried onto the new mesh `w`
// by HUBFILE's rule for a real-axis table: interpolated inside the old
// range, the real part of the nearest value inside beyond it.
void carry_real_axis(HubState& st, const HubRunInputs& in, const std::vector<double>& x,
                     const std::vector<std::vector<RecordSets>>& old, const std::string& routine) {
    const int n = st.meshes.nfrq;
    const auto atoms = correlated_atoms(in, st.corr);
    std::vector<std::vector<RecordSets>> carried(static_cast<std::size_t>(n + 1), old.front());
    const std::vector<double> xs(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(old.size()));
    const std::string wrong = "<" + routine + "> : the self-energy's mesh and the new real-axis mesh do not overlap";
    std::vector<cplx> y(old.size());
    for (std::size_t j = 0; j < atoms.size(); ++j)
        for (int which = 0; which < 3; ++which) {
            auto member = [which](RecordSets& r) -> LocalSet& { return which == 0 ? r.sigma : which == 1 ? r.delta : r.third; };
            auto cmember = [which](const RecordSets& r) -> const LocalSet& {
                return which == 0 ? r.sigma : which == 1 ? r.delta : r.third;
            };
            const std::size_t size = cmember(old.front()[j]).data().size();
            for (std::size_t e = 0; e < size; ++e) {
                bool any = false;
                for (std::size_t k = 0; k < old.size(); ++k) {
                    y[k] = cmember(old[k][j]).data()[e];
                    any = any || y[k] != cplx{};
                }
                if (!any) continue;
                std::vector<cplx> z;
                if (old.size() == 1) {
                    z.assign(static_cast<std::size_t>(n + 1), y.front());
                } else {
                    dmftmesh::RegridResult r = dmftmesh::regrid_series(xs, y, st.meshes.womg, wrong, wrong);
                    z = std::move(r.y);
                    const cplx first = z[static_cast<std::size_t>(r.i1)], last = z[static_cast<std::size_t>(r.i2)];
                    for (int i = 0; i < r.i1; ++i) z[static_cast<std::size_t>(i)] = cplx(first.real(), 0.0);
                    for (int i = r.i2 + 1; i <= n; ++i) z[static_cast<std::size_t>(i)] = cplx(last.real(), 0.0);
                }
                for (int k = 0; k <= n; ++k) member(carried[static_cast<std::size_t>(k)][j]).data()[e] = z[static_cast<std::size_t>(k)];
            }
        }
    st.scratch.create(in, st.corr);
    const auto shells = correlated_shells(in, st.corr);
    for (int k = 0; k <= n; ++k)
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            const RecordSets& r = carried[static_cast<std::size_t>(k)][j];
            st.mats.sigma_w = r.sigma;
            st.mats.delta_w = r.delta;
            st.mats.third_w = r.third;
            st.scratch.write(k, static_cast<int>(j + 1), st.mats);
            if (k == st.meshes.ifrq0)
                for (const auto& sh : shells)
                    if (sh.atom == atoms[j]) set_static_self_energy(st, in, sh.atom, sh.l);
        }
}

}  // namespace

void HubState::use_real_grid(const HubRunInputs& in, const RealGrid& g) {
    const std::string scheme_word = ctrl.scheme == SCHEME_IMA   ? "ima-dmft"
                                    : ctrl.scheme == SCHEME_REA ? "rea-dmft"
                                    : ctrl.scheme == SCHEME_RAT ? "rat-dmft"
                                                                : "";
    if (g.points.empty()) engine::stop_in(g.routine, {"The real-axis mesh of " + g.origin + " has no point."});
    if (sigmak == 1)
        engine::stop_in(g.routine, {"HUBFILE's k-resolved self-energy (section sigk, sigmak = read) lies on HUBFILE's own mesh,",
                                    "which the mesh of " + g.origin + " replaces here: the two cannot be used together."});
    // What the records hold on the mesh that is left.
    const std::vector<double> old_points = meshes.womg;
    const std::vector<std::vector<RecordSets>> old = scratch.exists() ? read_records(*this, meshes.nfrq)
                                                                        : std::vector<std::vector<RecordSets>>{};
    if (ctrl.scheme == SCHEME_IMA) {
        bool any = nonzero(mats.sigma_inf);
        for (const auto& row : old)
            for (const RecordSets& r : row) any = any || nonzero(r.sigma);
        if (any)
            engine::stop_in(g.routine,
                            {"HUBFILE's scheme " + scheme_word + " holds a self-energy on the Matsubara axis (grid = imag),",
                             "and the mesh of " + g.origin + " lies on the real axis, where the scheme's",
                             "Matsubara sums do not hold: only a zero self-energy can be carried over."});
    }

    const int n = static_cast<int>(g.points.size()) - 1;
    mesh.grid = dmftmesh::GRID_REAL;
    mesh.dist = g.dist;
    mesh.obnd = g.obnd;
    mesh.nomg = n;
    meshes.womg = g.points;
    meshes.somg.assign(g.points.size(), g.weight);
    meshes.jomg.assign(g.points.size(), 0.0);
    meshes.zfrq.clear();
    for (double w : g.points) meshes.zfrq.emplace_back(w, 0.0);
    meshes.sfrq = meshes.somg;
    meshes.jfrq = meshes.jomg;
    meshes.nfrq = n;
    meshes.ifrq0 = dmftmesh::nearest_zero_index(meshes.zfrq);

    if (!scratch.exists()) return;
    if (ctrl.scheme == SCHEME_IMA) {
        // No self-energy: zero records on the new points.  A hybridisation
        // on the Matsubara axis means nothing on real points, and the
        // lattice k-sum does not read it: it starts from zero as well.
        scratch.create(in, corr);
        const auto atoms = correlated_atoms(in, corr);
        mats.sigma_w.zero();
        mats.delta_w.zero();
        mats.third_w.zero();
        mats.delta_inf.zero();
        for (int k = 0; k <= n; ++k)
            for (std::size_t j = 0; j < atoms.size(); ++j) scratch.write(k, static_cast<int>(j + 1), mats);
        return;
    }
    if (!frequency_table || old.empty()) {
        write_pole_records(in, *this);
        return;
    }
    carry_real_axis(*this, in, old_points, old, g.routine);
}

}  // namespace zivazo::hub
