/*
 * Maps the sublevel labels of a shell to the groups and spins that one solver run works with, and
 * sums the input occupations accordingly. derive_sublevels comes first; run_shell turns its result
 * into configuration counts, and input_occupations uses its irep and sigma tables to sort the
 * diagonal of the occupation matrix.
 */
#include "impsolvers/run_configuration.h"

#include "engine/run_stop.h"

#include <numeric>

namespace impsolvers {

RunSublevels derive_sublevels(std::span<const int> kstates, const impurity::RunOrbitals& run, int nspin_calc,
                              SpinRule rule) {
    const int n = static_cast<int>(kstates.size()), half = n / 2;
    auto u = [](int i) { return static_cast<std::size_t>(i); };
    // Counts per label over the whole shell, its first half (up) and its second half (down).
    std::vector<int> ca(u(n + 1), 0), cu(u(n + 1), 0), cd(u(n + 1), 0);
    for (int i = 1; i <= n; ++i) {
        const int v = kstates[u(i - 1)];
        // Labels outside 1..n exclude an orbital from the run; its group index stays -1.
        if (v < 1 || v > n) continue;
        ++ca[u(v)];
        ++(i <= half ? cu : cd)[u(v)];
    }
    std::vector<int> degall, degup, degdn;
    std::vector<int> irepall(u(n + 1), -1), irephalf(u(n + 1), -1);
    for (int v = 1; v <= n; ++v) {
        if (ca[u(v)] != 0) {
            degall.push_back(ca[u(v)]);
            for (int i = 1; i <= n; ++i)
                if (kstates[u(i - 1)] == v) irepall[u(i)] = static_cast<int>(degall.size());
        }
        // Group numbers restart in each half, so matching up and down groups share an index.
        if (cu[u(v)] != 0) {
            degup.push_back(cu[u(v)]);
            for (int i = 1; i <= half; ++i)
                if (kstates[u(i - 1)] == v) irephalf[u(i)] = static_cast<int>(degup.size());
        }
        if (cd[u(v)] != 0) {
            degdn.push_back(cd[u(v)]);
            for (int i = half + 1; i <= n; ++i)
                if (kstates[u(i - 1)] == v) irephalf[u(i)] = static_cast<int>(degdn.size());
        }
    }
    auto sum = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };
    // The labelled orbitals must be exactly as many as the run's orbitals.
    if (sum(degall) != run.size() || sum(degup) + sum(degdn) != run.size())
        engine::TERMINATE("Wrong KSTATES pointer for this solver");

    RunSublevels sub;
    const bool same_count = degup.size() == degdn.size();
    // For {1,1,2,3,3,4} both halves give sizes {2,1}, so the spins are equivalent in structure
    // and, with nspin_calc = 2, two groups of sizes 2 and 1 remain.
    const bool two = same_count && (rule == SpinRule::same_group_count || degup == degdn);
    sub.nspin = two ? nspin_calc : 1;
    const bool paired = sub.nspin == nspin_calc && !(rule == SpinRule::labels_with_one_spin && nspin_calc == 1);
    sub.nrep = paired ? static_cast<int>(degup.size() + degdn.size()) / 2 : static_cast<int>(degall.size());
    for (int r = 1; r <= sub.nrep; ++r) {
        if (paired && same_count)
            sub.deg.push_back((degup[u(r - 1)] + degdn[u(r - 1)]) / sub.nspin);
        else
            sub.deg.push_back(r <= static_cast<int>(degall.size()) ? degall[u(r - 1)] : 0);
    }
    for (int r = 1; r <= run.size(); ++r) {
        const int i = run.position(r);
        sub.irep.push_back(paired ? irephalf[u(i)] : irepall[u(i)]);
        // Integer division separates the halves: for n = 6, i = 3 gives 5/6 + 1 = 1 and i = 4
        // gives 7/6 + 1 = 2.
        sub.sigma.push_back(sub.nspin == 1 ? 1 : (2 * (i - 1) + 1) / n + 1);
    }
    return sub;
}

CrfShell run_shell(const RunSublevels& sub, int ndeg_run) {
    CrfShell s;
    s.ndeg = ndeg_run;
    s.nspin = sub.nspin;
    s.nrep = sub.nrep;
    s.lrepr = sub.deg;
    s.ncnf = 1;
    // A group of d orbitals holds 0 to d electrons, so sizes {2,1} give 3 * 2 = 6 configurations.
    for (int d : sub.deg) s.ncnf *= d + 1;
    s.ncnf0 = sub.nspin == 2 ? s.ncnf : 1;
    return s;
}

std::vector<double> spin_average(std::vector<double> o, int nspin) {
    // With one spin both terms are o[1], which is thus unchanged.
    const double mean = (o[1] + o[static_cast<std::size_t>(nspin)]) / 2.0;
    o[1] = o[static_cast<std::size_t>(nspin)] = mean;
    return o;
}

InputOccupations input_occupations(const RunSublevels& sub, const impurity::ShellMatrix& occupation) {
    InputOccupations o;
    o.o1.assign(3, 0.0);
    o.occ = RepTable<double>(sub.nrep, sub.nspin, 0.0);
    for (int r = 1; r <= occupation.n(); ++r) {
        const int s = sub.sigma[static_cast<std::size_t>(r - 1)];
        const double n = occupation(r, r).real();
        o.o1[static_cast<std::size_t>(s)] += n;
        const int k = sub.irep[static_cast<std::size_t>(r - 1)];
        // Assigned, not summed: a group keeps the occupation of its last orbital, a value per
        // spin-orbital.
        if (k >= 1) o.occ(k, s) = n;
    }
    o.o2 = spin_average(o.o1, sub.nspin);
    return o;
}

}  // namespace impsolvers
