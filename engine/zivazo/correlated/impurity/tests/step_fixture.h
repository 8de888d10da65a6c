/*
 * Sets up in memory what the impurity steps expect to find, so that a test can call them directly.
 * The constructor fills the run inputs first, then the shell's settings and matrices, and last
 * creates the scratch and writes its starting records. A test then changes the settings or
 * matrices it cares about and passes context() to a step. The step works on the same state, so its
 * results are read from the fixture afterwards. The destructor closes and deletes the scratch.
 */
#pragma once
// A run state with one correlated shell, built without HUBFILE: the
// settings, the local matrix arrays, the current Matsubara grid and the
// local-frequency scratch with a record per frequency.

#include "impurity/impurity_step.h"

#include "engine/testing/unique_temp_path.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"

#include <cmath>
#include <filesystem>

namespace impurity::testing {

using zivazo::hub::LocalSet;

struct OneShell {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    ImpuritySide side;
    // Each fixture gets a path of its own, so several can exist without sharing records.
    std::filesystem::path scratch = engine::testing::unique_temp_path("impurity-scratch");
    int l = 0;

    OneShell(int l_, int nspin, int norbs, int scheme, int nfrq, double temp = 0.01) : l(l_) {
        in.natom = 1;
        in.nspin = nspin;
        in.norbs = norbs;
        in.sort_of_atom = {0};
        in.lmaxb = {l};
        in.scratch_file = scratch.string();
        hub.ctrl.scheme = scheme;
        hub.mesh.grid = 2;
        hub.mesh.temp = temp;
        hub.meshes.nfrq = nfrq;
        for (int n = 0; n <= nfrq; ++n) {
            // These are the fermionic Matsubara frequencies i(2n + 1) pi T. At T = 0.01 the first
            // two are about 0.0314i and 0.0942i. The index runs to nfrq inclusive, giving nfrq + 1
            // points.
            hub.meshes.zfrq.emplace_back(0.0, (2 * n + 1) * M_PI * temp);
            hub.meshes.sfrq.push_back(1.0);
        }
        hub.meshes.ifrq0 = 0;
        auto& c = hub.corr;
        const int L = l, n = 2 * (2 * l + 1);
        c.catom = {1};
        c.cshell = zivazo::hub::ShellTable<int>(L, 1, 0);
        c.cshell(l, 1) = l + 1;
        c.inp = c.out = zivazo::hub::ShellTable<zivazo::hub::Frame>(L, 1, zivazo::hub::Frame{});
        // Every integer setting starts at zero, and the few that must differ are set after this
        // loop. A new table has to join the list, or it keeps no entry for the shell.
        for (auto* t : {&c.sigfun, &c.delfun, &c.sigint, &c.delint, &c.sigrat, &c.delrat, &c.solver, &c.fixsig, &c.sigmai,
                        &c.implev, &c.dcount, &c.crdsys, &c.imprun, &c.npol, &c.npld, &c.ncpa, &c.impinf, &c.ninfo})
            *t = zivazo::hub::ShellTable<int>(L, 1, 0);
        c.delfun(l, 1) = 1;
        c.crdsys(l, 1) = 2;
        c.imprun(l, 1) = 1;
        c.aconst = zivazo::hub::ShellTable<double>(L, 1, 0.5);
        c.slater = zivazo::hub::ShellTable<std::vector<double>>(L, 1, {});
        // A shell has l + 1 Slater parameters, F0, F2 up to F(2l); for p these are F0 and F2.
        // Zeros mean no interaction until a test assigns values.
        c.slater(l, 1).assign(static_cast<std::size_t>(l + 1), 0.0);
        c.kstates = zivazo::hub::ShellTable<std::vector<std::vector<int>>>(L, 1, {});
        std::vector<int> all(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i + 1;
        // One run takes all n spin-orbitals, each with its own nonzero number, so none is left
        // out.
        c.kstates(l, 1) = {all};
        c.impinfo = zivazo::hub::ShellTable<std::vector<std::string>>(L, 1, {});
        c.ncoratom = 1;
        c.npolmax = c.npldmax = 1;
        c.ncororb = 2 * l + 1;
        // The length covers the blocks of l = 0 up to L, because element() returns an index into
        // the whole slice and not into the shell's own block.
        const int nlm = harmonics::lblock_length(L);
        auto& m = hub.mats;
        for (auto& set : m.local) set = LocalSet(nlm, 1, nspin, norbs);
        m.sigma_0 = m.sigma_inf = m.delta_inf = m.sigma_w = m.delta_w = m.third_w = m.csys = m.csysinv =
            LocalSet(nlm, 1, nspin, norbs);
        for (int k = 0; k < 4; ++k) {
            m.srat[k].assign(1, LocalSet(nlm, 1, nspin, norbs));
            m.drat[k].assign(1, LocalSet(nlm, 1, nspin, norbs));
        }
        // As the reader starts them: unit inverse overlap and mass factor.
        for (int sp = 1; sp <= nspin; ++sp)
            for (int q = 0; q <= l; ++q)
                for (int mm = -q; mm <= q; ++mm) {
                    m.local[zivazo::hub::OINV](harmonics::lblock_index(q, mm, mm), 1, sp, 1) = 1.0;
                    m.local[zivazo::hub::BMAS](harmonics::lblock_index(q, mm, mm), 1, sp, 1) = 1.0;
                }
        // The inputs and settings must be complete before this call, and the records are written
        // straight after it because tests read a record before changing it.
        hub.scratch.create(in, c);
        for (int k = 0; k <= nfrq; ++k) hub.scratch.write(k, 1, m);
    }
    ~OneShell() { hub.scratch.close_and_delete(); }

    StepContext context() {
        // The remaining members stay empty or null; a test sets those its step needs, such as
        // symmetrise. The context works on this fixture's state and must not outlive it.
        StepContext c{hub, in, side, nullptr, {}, {}, {}, {}, nullptr};
        return c;
    }

    // Element (m1, m2) of the shell's block.
    int element(int m1, int m2) const { return harmonics::lblock_index(l, m1, m2); }
};

}  // namespace impurity::testing
