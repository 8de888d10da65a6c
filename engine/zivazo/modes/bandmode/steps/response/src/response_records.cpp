/*
 * Hands the results of a finished band pass to the response kernels and runs their pass over the
 * k-points. coefficient_tables collects the k-points, band limits and symmetry operations, and
 * puts the function made by band_record_reader into the same tables. band_response_pass then makes
 * LRT_GETCOEF, working from those tables, the coefficient step of LRT_LRTBND. The reader works
 * through the band pass's own arrays, so a read can change which panel is open there. Requests
 * that do not fit the stored records, or tables of different k-meshes, end the run with a message.
 */
#include "bandmode/response_records.h"

#include "bandmode/band_pass_work.h"
#include "engine/run_stop.h"
#include "lrt_kernel/response_pass.h"
#include "scfsetup/space_group_setup.h"

#include <algorithm>
#include <string>
#include <utility>

namespace bandmode {

// The returned function keeps a reference to pass and the bare pointer all_bands, so both must
// outlive it and the tables that carry it. A null all_bands is refused only when unit 11 is asked
// for.
lrt_kernel::BandRecordReader band_record_reader(BandPassWork& pass, potpar::RecordFile* all_bands) {
    return [&pass, all_bands](int unit, long long record, int lo, int hi, lrt_kernel::SphereCoefficients& basis,
                              lrt_kernel::SphereCoefficients& wave) {
        const auto [first, last] = pass.window_bands();
        // A unit other than 11 and 15 gives a null file, which ends the run below once the message
        // text is ready.
        potpar::RecordFile* file = unit == 15 ? pass.window_records() : unit == 11 ? all_bands : nullptr;
        // Unit 11 holds every panel's points, the panels one after the
        // other; unit 15 the window bands of panel 1.
        const std::vector<int> points = pass.points_per_panel();
        // Records of unit 11 count on through the panels. With two panels of 8 points, record 11
        // is past 1 + 8 = 9, so panel 2 is found with first_record 9 and holds records 9 to 16.
        // The search stops at the last panel, which leaves a record 17 to the range check.
        int panel = 1;
        long long first_record = 1;
        if (unit == 11)
            while (panel < static_cast<int>(points.size()) && record >= first_record + points.at(static_cast<std::size_t>(panel - 1))) {
                first_record += points.at(static_cast<std::size_t>(panel - 1));
                ++panel;
            }
        // These are the bands each record was written with. The read takes this whole range, and
        // only lo to hi is copied out afterwards.
        const int b1 = unit == 15 ? first : 1;
        const int b2 = unit == 15 ? last : pass.nband(panel);
        const long long nk = points.at(static_cast<std::size_t>(panel - 1));
        const std::string what = "The response kernels asked for record " + std::to_string(record) + " of unit " +
                                 std::to_string(unit) + ", bands " + std::to_string(lo) + " to " + std::to_string(hi);
        if (!file) engine::TERMINATE(what + "; the band pass kept no such records.");
        if (record < first_record || record >= first_record + nk)
            engine::TERMINATE(what + "; the band pass wrote records 1 to " + std::to_string(first_record + nk - 1) + ".");
        if (lo < b1 || hi > b2 || lo > hi)
            engine::TERMINATE(what + "; the records hold bands " + std::to_string(b1) + " to " + std::to_string(b2) + ".");
        // The arrays have to be open for the record's panel before the read. They are reopened
        // only on a change of panel, and the references to arrays and basis are taken after it, so
        // the extents used below belong to the panel being read.
        if (panel == 1 && !pass.arrays().panel_arrays()) pass.open_point_coefficients();
        if (panel != pass.arrays().open_panel()) pass.open_point_coefficients(panel);
        bands::BandPassArrays& a = pass.arrays();
        const bands::PanelBasis& pb = pass.basis();
        const int norbs = pass.integration().norbs;
        bands::read_coefficients(*file, static_cast<int>(record), a, pb, norbs, b1, b2);

        const int nchannel = static_cast<int>(a.CLMB.extent.at(3));
        const int nspin = pass.integration().nspin;
        const int nlmb = static_cast<int>(a.CLMB.extent.at(0)), nlmv = static_cast<int>(a.CLMV.extent.at(0));
        // Columns start at 1 whatever lo is, so a band keeps its own number as index. With lo = 3,
        // hi = 4 and nspin = 2 there are 8 columns, of which 5 to 8 are filled.
        basis = lrt_kernel::SphereCoefficients(nlmb, pb.natom, pb.nkapp, nchannel, hi * nspin);
        wave = lrt_kernel::SphereCoefficients(nlmv, pb.natom, pb.nkapp, nchannel, hi * nspin);
        for (int jb = (lo - 1) * nspin + 1; jb <= hi * nspin; ++jb)
            for (int c = 1; c <= nchannel; ++c)
                for (int k = 1; k <= pb.nkapp; ++k)
                    for (int at = 1; at <= pb.natom; ++at) {
                        // An atom can have fewer harmonics than the leading extent of the arrays.
                        // lmaxb = 2 gives 9 of them; lmaxt = 3 gives 25, as the second set goes
                        // one l beyond lmaxt. With lmaxb = -1 the count is 0 and the copy is
                        // skipped, since there is no first element to point at.
                        const int nb = (pb.lmaxb_of(at) + 1) * (pb.lmaxb_of(at) + 1);
                        const int nv = (pb.lmaxt_of(at) + 2) * (pb.lmaxt_of(at) + 2);
                        // lm runs fastest in both: one run each, the ends of the
                        // coefficients' run checked through their indexing.
                        if (nb > 0) {
                            (void)basis(nb, at, k, c, jb);
                            std::copy_n(&a.CLMB(1, at, k, c, jb), nb, &basis(1, at, k, c, jb));
                        }
                        if (nv > 0) {
                            (void)wave(nv, at, k, c, jb);
                            std::copy_n(&a.CLMV(1, at, k, c, jb), nv, &wave(1, at, k, c, jb));
                        }
                    }
    };
}

// limits_panel counts from 1 and selects the panel whose envelope count and basis codes go into
// the limits. The result refers back to pass, its orbital set-up and all_bands, so it can be used
// only while they exist.
lrt_kernel::CoefficientTables coefficient_tables(BandPassWork& pass, potpar::RecordFile* all_bands,
                                                 const kmesh::KMesh& mesh, const kmesh::QTables& q,
                                                 const scfsetup::GroupSetup& group, int runtask_state,
                                                 int first_band, int last_band, int limits_panel) {
    const std::vector<int> points = pass.points_per_panel();
    const int nk = points.at(0);
    // The k+q tables are used for the panels below without another look at their size, so their
    // point count has to match panel 1 here.
    if (q.nkp != nk || q.ISTAR.empty())
        engine::TERMINATE("The tables of q hold " + std::to_string(q.nkp) + " k-points; the band pass solved " +
                          std::to_string(nk) + ".");
    lrt_kernel::CoefficientTables t;
    lrt_kernel::CoefficientLimits& l = t.limits;
    const potpar::OrbitalSetup& o = pass.orbitals();
    const int npan = static_cast<int>(points.size());
    if (limits_panel < 1 || limits_panel > npan)
        engine::TERMINATE("The response kernels' tables were asked for panel " + std::to_string(limits_panel) +
                          "; the band pass has " + std::to_string(npan) + ".");
    const int lp = limits_panel - 1;
    l.nspin = pass.integration().nspin;
    l.norbs = pass.integration().norbs;
    l.nkap = o.nkap.at(static_cast<std::size_t>(lp));
    for (int a = 0; a < static_cast<int>(o.atom_sort.size()); ++a) {
        const auto& sort = o.sorts.at(static_cast<std::size_t>(o.atom_sort[static_cast<std::size_t>(a)]));
        l.lmaxb.push_back(sort.lmaxb);
        l.lmaxt.push_back(sort.lmaxt);
    }
    // The kernels count atoms and envelope indices from 1, the orbital set-up from 0. The panel is
    // fixed when the function is made.
    l.basis_code = [&o, lp](int lv, int atom, int kappa) { return o.is_atom_basis(lv, atom - 1, kappa - 1, lp) ? 1 : 0; };
    t.runtask_state = runtask_state;
    // A window given by the caller wins if it starts at band 1 or later and is not empty;
    // otherwise, as with 0 and 0, the band pass's own window is taken.
    const auto [first, last] = first_band > 0 && last_band >= first_band ? std::pair{first_band, last_band}
                                                                         : pass.window_bands();
    // Panel 1 with its response window; every later panel lies wholly below
    // the Fermi level (its bands all filled: no band above the window).
    // The later panels' pairs are those of panel 1's mesh: a panel on
    // another mesh ends the tables (a pass over it stops at LRT_GETCOEF).
    for (int p = 1; p <= npan; ++p) {
        // With 8, 8 and 4 points and limits_panel = 1 the tables end after two panels. With
        // limits_panel = 3 the same run stops, because the panel asked for would be missing from
        // them.
        const int np = points.at(static_cast<std::size_t>(p - 1));
        if (np != nk) {
            if (limits_panel >= p)
                engine::TERMINATE("Panel " + std::to_string(p) + " of the band pass has " + std::to_string(np) +
                                  " k-points, panel 1 " + std::to_string(nk) + ": the response pairs need one mesh.");
            break;
        }
        t.nkpt.push_back(np);
        t.nb_total.push_back(pass.nband(p));
        t.nb_h.push_back(0);
        // For panel 1 the two limits overlap over the window. A later panel with 12 bands gets 13
        // here and 12 below, so its range of empty bands holds nothing.
        t.nb_empty.push_back(p == 1 ? first : pass.nband(p) + 1);
        t.nb_filled.push_back(p == 1 ? last : pass.nband(p));
        std::vector<lrt_kernel::Vec3> kpt;
        for (const auto& k : mesh.XKP.at(static_cast<std::size_t>(p - 1))) kpt.push_back({k[0], k[1], k[2]});
        t.kpt.push_back(std::move(kpt));
        t.kq_index.push_back(q.IKQ);
        t.kq_op.push_back(q.IOPKQ);
    }
    for (const auto& member : q.ISTAR) t.star_op.push_back(member.front());
    // The coefficients reach one l beyond lmaxt, as in the reader, so lmaxt = 3 needs rotation
    // matrices up to l = 4. Without atoms the limit is 0.
    const int lmax = l.lmaxt.empty() ? 0 : *std::max_element(l.lmaxt.begin(), l.lmaxt.end()) + 1;
    if (group.rot.lrotg < lmax)
        engine::TERMINATE("The rotation data of the space group reach l = " + std::to_string(group.rot.lrotg) +
                          "; the response kernels rotate coefficients up to l = " + std::to_string(lmax) + ".");
    // Operations are added in group order, so operation g stands at position g - 1.
    for (int g = 1; g <= group.group.NGRP; ++g) t.ops.push_back(lrt_kernel::image_operation(group.group, group.rot, g));
    t.read = band_record_reader(pass, all_bands);
    return t;
}

// steps is a copy, so the step replaced below does not reach the caller's set. tables, q and pair
// are used by reference while the pass runs.
void band_response_pass(const lrt_kernel::CoefficientTables& tables, const kmesh::QTables& q, int runtask_state,
                        BandResponsePassSteps steps, lrt_kernel::CoefficientPair& pair) {
    if (tables.nkpt.empty() || q.nkp != tables.nkpt[0] || q.NSTAR < 1)
        engine::TERMINATE("The response band pass found tables of another k-mesh or of no star of q.");
    lrt_kernel::PassShape shape;
    shape.nptb = 1;
    shape.mymin = shape.mymax = 2;
    // Only perturbation 1 of component 2 is active, in line with the component range of 2 to 2 set
    // above.
    shape.ptbact = [](int my, int iptb) { return my == 2 && iptb == 1 ? 1 : 0; };
    shape.nkpan = {tables.nkpt[0]};
    shape.nqcls = q.NSTAR;
    shape.qkmap = [&q](int icls, int ik) { return q.kstar(icls, ik); };
    shape.lrttask = runtask_state;
    shape.constate = -1;  // the band pass's structure constants stay with the run

    // This replaces whatever the caller put in the coefficient step, and it is done before the
    // steps are wired. Each call leaves its result in the caller's pair.
    steps.coefficients = [&tables, &pair](int ik, int icls, int ipan) { lrt_kernel::LRT_GETCOEF(tables, ik, icls, ipan, pair); };
    lrt_kernel::PassSteps s = lrt_kernel::wire_pass_steps(steps);
    // The kernel's step gets a perturbation record, the caller's step plain numbers; of the record
    // only my and iptb are passed on.
    s.band_pair_weights = [&steps](lrt_kernel::PassPerturbation p, int ik, int icls, int ipan) {
        lrt_kernel::call_step(steps.band_pair_weights, p.my, p.iptb, ik, icls, ipan);
    };
    lrt_kernel::LRT_LRTBND(shape, s);
}

}  // namespace bandmode
