/*
 * Connects the records written by the band pass to the response kernels. band_record_reader reads
 * one k-point's coefficients back from file, coefficient_tables packs that reader with band
 * ranges, k-point maps and symmetry operations, and band_response_pass runs the kernels' loop over
 * these tables. The reader works through the arrays of the BandPassWork it was made from, so that
 * object and its record files must outlive the tables. Sizes of the q tables, bands and rotations
 * are checked first, and a mismatch ends the run.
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

// The returned reader keeps a reference to the pass and the raw file pointer. A call replaces both
// output objects and reuses the pass's own coefficient arrays as its buffer, so what those arrays
// held before is lost.
lrt_kernel::BandRecordReader band_record_reader(BandPassWork& pass, potpar::RecordFile* all_bands) {
    return [&pass, all_bands](int unit, long long record, int lo, int hi, lrt_kernel::SphereCoefficients& basis,
                              lrt_kernel::SphereCoefficients& wave) {
        const auto [first, last] = pass.window_bands();
        // Unit 15 holds only the window bands and unit 11 the bands from 1 up. Another unit, or a
        // file that was not kept, gives null and is refused below.
        potpar::RecordFile* file = unit == 15 ? pass.window_records() : unit == 11 ? all_bands : nullptr;
        const int b1 = unit == 15 ? first : 1;
        const int b2 = unit == 15 ? last : pass.nband(1);
        const int nk = pass.points_per_panel().at(0);
        const std::string what = "The response kernels asked for record " + std::to_string(record) + " of unit " +
                                 std::to_string(unit) + ", bands " + std::to_string(lo) + " to " + std::to_string(hi);
        if (!file) engine::TERMINATE(what + "; the band pass kept no such records.");
        if (record < 1 || record > nk) engine::TERMINATE(what + "; the band pass wrote records 1 to " + std::to_string(nk) + ".");
        // The request must lie inside the bands stored in the file and must not be empty. With
        // window bands 5 to 12, asking unit 15 for 4 to 8 stops the run, while 5 to 8 passes.
        if (lo < b1 || hi > b2 || lo > hi)
            engine::TERMINATE(what + "; the records hold bands " + std::to_string(b1) + " to " + std::to_string(b2) + ".");
        // The arrays may not have been set up at this point; they must exist before the read fills
        // them and before their extents are used below.
        if (!pass.arrays().panel_arrays()) pass.open_point_coefficients();
        bands::BandPassArrays& a = pass.arrays();
        const bands::PanelBasis& pb = pass.basis();
        const int norbs = pass.integration().norbs;
        // The whole stored range b1 to b2 is read even when fewer bands are wanted; the copy below
        // picks out lo to hi.
        bands::read_coefficients(*file, static_cast<int>(record), a, pb, norbs, b1, b2);

        const int nchannel = static_cast<int>(a.CLMB.extent.at(3));
        const int nspin = pass.integration().nspin;
        const int nlmb = static_cast<int>(a.CLMB.extent.at(0)), nlmv = static_cast<int>(a.CLMV.extent.at(0));
        // The last dimension reaches hi * nspin although copying starts at lo, so callers can
        // index with the absolute band number.
        basis = lrt_kernel::SphereCoefficients(nlmb, pb.natom, pb.nkapp, nchannel, hi * nspin);
        wave = lrt_kernel::SphereCoefficients(nlmv, pb.natom, pb.nkapp, nchannel, hi * nspin);
        // Each band owns nspin consecutive states: lo = 3, hi = 4 and nspin = 2 give jb = 5 to 8.
        for (int jb = (lo - 1) * nspin + 1; jb <= hi * nspin; ++jb)
            for (int c = 1; c <= nchannel; ++c)
                for (int k = 1; k <= pb.nkapp; ++k)
                    for (int at = 1; at <= pb.natom; ++at) {
                        const int nb = (pb.lmaxb_of(at) + 1) * (pb.lmaxb_of(at) + 1);
                        // The second set reaches one l further than lmaxt: lmaxt = 2 gives (2 + 2)
                        // * (2 + 2) = 16 values, that is l = 0 to 3.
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

// Only the first panel is described, so the per-panel lists get one entry. The result holds the
// reader made from pass and is usable only while pass exists.
lrt_kernel::CoefficientTables coefficient_tables(BandPassWork& pass, potpar::RecordFile* all_bands,
                                                 const kmesh::KMesh& mesh, const kmesh::QTables& q,
                                                 const scfsetup::GroupSetup& group, int runtask_state,
                                                 int first_band, int last_band) {
    const int nk = pass.points_per_panel().at(0);
    // The star and k+q maps are indexed by k-point, so they must belong to the mesh that the band
    // pass solved.
    if (q.nkp != nk || q.ISTAR.empty())
        engine::TERMINATE("The tables of q hold " + std::to_string(q.nkp) + " k-points; the band pass solved " +
                          std::to_string(nk) + ".");
    lrt_kernel::CoefficientTables t;
    lrt_kernel::CoefficientLimits& l = t.limits;
    const potpar::OrbitalSetup& o = pass.orbitals();
    l.nspin = pass.integration().nspin;
    l.norbs = pass.integration().norbs;
    l.nkap = o.nkap.at(0);
    for (int a = 0; a < static_cast<int>(o.atom_sort.size()); ++a) {
        const auto& sort = o.sorts.at(static_cast<std::size_t>(o.atom_sort[static_cast<std::size_t>(a)]));
        l.lmaxb.push_back(sort.lmaxb);
        l.lmaxt.push_back(sort.lmaxt);
    }
    // The kernels count atoms and kappas from 1 and the orbital setup from 0, hence the shifts.
    l.basis_code = [&o](int lv, int atom, int kappa) { return o.is_atom_basis(lv, atom - 1, kappa - 1, 0) ? 1 : 0; };
    t.runtask_state = runtask_state;
    t.nkpt = {nk};
    // A given range counts only if it starts above 0 and is not reversed; 0 and 0, or 5 and 3,
    // fall back to the window of the pass.
    const auto [first, last] = first_band > 0 && last_band >= first_band ? std::pair{first_band, last_band}
                                                                         : pass.window_bands();
    t.nb_total = {pass.nband(1)};
    t.nb_h = {0};
    t.nb_empty = {first};
    t.nb_filled = {last};
    std::vector<lrt_kernel::Vec3> kpt;
    for (const auto& k : mesh.XKP.at(0)) kpt.push_back({k[0], k[1], k[2]});
    t.kpt = {kpt};
    // The first entry of each star list is taken as its operation, so no list may be empty.
    for (const auto& member : q.ISTAR) t.star_op.push_back(member.front());
    t.kq_index = {q.IKQ};
    t.kq_op = {q.IOPKQ};
    // The extra 1 matches the reader, which copies coefficients up to l = lmaxt + 1. With lmaxt =
    // 3 the rotation data must reach l = 4, and this is checked before the operations are built
    // from it.
    const int lmax = l.lmaxt.empty() ? 0 : *std::max_element(l.lmaxt.begin(), l.lmaxt.end()) + 1;
    if (group.rot.lrotg < lmax)
        engine::TERMINATE("The rotation data of the space group reach l = " + std::to_string(group.rot.lrotg) +
                          "; the response kernels rotate coefficients up to l = " + std::to_string(lmax) + ".");
    for (int g = 1; g <= group.group.NGRP; ++g) t.ops.push_back(lrt_kernel::image_operation(group.group, group.rot, g));
    t.read = band_record_reader(pass, all_bands);
    return t;
}

void band_response_pass(const lrt_kernel::CoefficientTables& tables, const kmesh::QTables& q, int runtask_state,
                        BandResponsePassSteps steps, lrt_kernel::CoefficientPair& pair) {
    // The test for an empty list comes first, since the next one reads its first element.
    if (tables.nkpt.empty() || q.nkp != tables.nkpt[0] || q.NSTAR < 1)
        engine::TERMINATE("The response band pass found tables of another k-mesh or of no star of q.");
    lrt_kernel::PassShape shape;
    // The pass is reduced to a single perturbation: my runs only over 2, and ptbact is 1 just for
    // my = 2 with iptb = 1.
    shape.nptb = 1;
    shape.mymin = shape.mymax = 2;
    shape.ptbact = [](int my, int iptb) { return my == 2 && iptb == 1 ? 1 : 0; };
    shape.nkpan = {tables.nkpt[0]};
    shape.nqcls = q.NSTAR;
    shape.qkmap = [&q](int icls, int ik) { return q.kstar(icls, ik); };
    shape.lrttask = runtask_state;
    shape.constate = -1;  // the band pass's structure constants stay with the run

    // Replaces any coefficient step the caller supplied, so the kernels read from these tables
    // into pair. It has to be set before the steps are wired; steps is a by-value parameter, so
    // the caller's object is not altered.
    steps.coefficients = [&tables, &pair](int ik, int icls, int ipan) { lrt_kernel::LRT_GETCOEF(tables, ik, icls, ipan, pair); };
    lrt_kernel::PassSteps s = lrt_kernel::wire_pass_steps(steps);
    // Set after the wiring so that this version is the one used. It unpacks the perturbation into
    // its two numbers and refers to the local steps, which lives until LRT_LRTBND returns.
    s.band_pair_weights = [&steps](lrt_kernel::PassPerturbation p, int ik, int icls, int ipan) {
        lrt_kernel::call_step(steps.band_pair_weights, p.my, p.iptb, ik, icls, ipan);
    };
    lrt_kernel::LRT_LRTBND(shape, s);
}

}  // namespace bandmode
