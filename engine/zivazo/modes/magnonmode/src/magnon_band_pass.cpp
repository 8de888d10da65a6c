#include "magnonmode/magnon_band_pass.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/images_of_q.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_records.h"
#include "bandmode/response_sphere_setup.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "lrt_loop/magnon_band_pass.h"
#include "lrt_chi/wgtfile.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_scf/spherical_potential.h"
#include "responsesums/little_group.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace magnonmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using lrt_chi::ResponseFileSet;
using lrt_kernel::cplx;

// What one field keeps through a panel: the first-order potential it is
// summed in, the radial records and the set-up of the panel, the response
// sums over them and the pair's first-order matrices.
struct FieldPass {
    lrt_chi::ResponsePair potential;
    lrt_setup::ResponseArrays records;
    bandmode::ResponseSphereSetup setup;
    std::filesystem::path radial_file;
    std::unique_ptr<bandmode::ResponsePassSums> sums;
    lrt_kernel::PairMatrix dv, dov;
    long long kernel_pair = -1, dos_pair = -1;  // the last pair whose kernel and band-pair sums it has
};

void remove_file(const std::filesystem::path& f) {
    std::error_code ec;
    std::filesystem::remove(f, ec);
}

// The run-task state of the pass's kernel: the matrix-element task keeps 5,
// the density runs take the state of a run on given potentials (2).
int kernel_state(int run_mode) { return run_mode == 5 ? 5 : 2; }

// LRT_SYMDRHO and MAG_SYMDPS on the working files: every active field's
// part D (the pass's sums over the irreducible points) read, the fields
// rebuilt from the unsymmetrised ones, and written back as part D.
void symmetrise_fields(const MagnonModeRun& m, lrt_kernel::MagnonSymmetry g, bandmode::ResponseWork& work) {
    ResponseFileSet& files = *work.files();
    g.val_renorm = work.renormalisation();
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(files.setup().spheres);
    const std::size_t nslot = g.ptb_task.size();
    auto active = [&](auto&& f) {
        for (int iptb = 1; iptb <= g.nptb; ++iptb)
            for (int my = -1; my <= 2; ++my)
                if (g.task(my, iptb) > 0) f(my, iptb, lrt_kernel::perturbation_slot(my, iptb));
    };
    lrt_kernel::PerturbationSpheres rho;
    rho.radial.resize(nslot);
    rho.local.resize(nslot);
    active([&](int my, int iptb, std::size_t n) {
        lrt_chi::DroFiles& dro = files.dro(my, iptb);
        dro.call(ResponseFileSet::kDro2, 'R', 'D');
        lrt_kernel::sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
    });
    lrt_kernel::LRT_SYMDRHO(s, g, rho);
    active([&](int my, int iptb, std::size_t n) {
        lrt_chi::DroFiles& dro = files.dro(my, iptb);
        lrt_kernel::set_sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
        dro.call(ResponseFileSet::kDro2, 'W', 'D');
    });

    const lrt_chi::PlaneWaveSizes& w = files.setup().waves;
    if (w.nplw < 0) return;
    if (m.d.plw.NPLW != w.nplw)
        engine::TERMINATE("<SYMDPS>:: the run has " + std::to_string(m.d.plw.NPLW + 1) +
                          " plane waves; the response files hold " + std::to_string(w.nplw + 1) + ".");
    std::vector<std::vector<cplx>> dps(nslot);
    active([&](int my, int iptb, std::size_t n) {
        lrt_chi::DpsFiles& f = files.dps(my, iptb);
        f.call(ResponseFileSet::kDps2, 'R', 'D');
        lrt_kernel::plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
    });
    lrt_kernel::MAG_SYMDPS({&m.d.plw, m.d.lattice_geometry.A}, w.nspin, w.norbs, g, dps);
    active([&](int my, int iptb, std::size_t n) {
        lrt_chi::DpsFiles& f = files.dps(my, iptb);
        lrt_kernel::set_plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
        f.call(ResponseFileSet::kDps2, 'W', 'D');
    });
}

// The rotation slot whose blocks turn axial quantities as slot `slot` does:
// its proper part.  The table names it for the inversion's products; a
// slot whose product has no such reference is found among the table's
// slots as the one whose l = 1 block is det(R) times its own.
int axial_slot(const harmonics::RotationData& rot, int slot) {
    const int slots = static_cast<int>(rot.U.size() / static_cast<std::size_t>(rot.nlmbg()));
    const int named = rot.iref(slot);
    if (named >= 1 && named <= slots) return named;
    const auto p1 = [&rot](int g) { return rot.u(g).subspan(1, 9); };
    const std::span<const cplx> b = p1(slot);
    const cplx det = b[0] * (b[4] * b[8] - b[5] * b[7]) - b[3] * (b[1] * b[8] - b[2] * b[7]) +
                     b[6] * (b[1] * b[5] - b[2] * b[4]);
    const double sign = det.real() < 0.0 ? -1.0 : 1.0;
    if (std::abs(std::abs(det) - 1.0) < 1e-6)
        for (int g = 1; g <= slots; ++g) {
            const std::span<const cplx> c = p1(g);
            bool same = true;
            for (int i = 0; i < 9 && same; ++i) same = std::abs(c[i] - sign * b[i]) < 1e-8;
            if (same) return g;
        }
    engine::TERMINATE("<LIB_ROTPAULI>: Wrong reference to rotation");
}

}  // namespace

lrt_kernel::MagnonSymmetry magnon_symmetry(const MagnonModeRun& m, const kmesh::QTables& q,
                                           const std::vector<lrt_kernel::ImageOperation>& images,
                                           const std::function<bool(int my, int iptb)>& active) {
    const supercond::LinearResponseSettings& lrt = m.d.lrt;
    const supercond::LrtIterationTables& it = lrt.iter;
    if (q.ISTAR.empty() || images.size() != q.ISTAR[0].size())
        engine::TERMINATE("<LRT_SYMDRHO>:: the image data do not match the group of q.");
    if (it.mymin != -1 || it.ncomp != 4 || lrt.nptb > it.nptb || lrt.pair_table.size() != at(16 * it.nptb * it.nptb))
        engine::TERMINATE("<LRT_SYMDRHO>:: the coupling table of the fields is not laid out for components -1..2.");
    lrt_kernel::MagnonSymmetry g;
    g.runtask_state = m.control.MODE;
    g.pfield = lrt.pfield;
    g.poltask = std::string{lrt.mylabel[0], lrt.mylabel[1], lrt.mylabel[2]};
    g.pol_axes = lrt.basis[7];
    g.nptb = it.nptb;
    const numkernels::SpaceGroup& group = m.d.group.group;
    const harmonics::RotationData& rotations = m.d.group.rot;
    for (std::size_t k = 0; k < images.size(); ++k) {
        const lrt_kernel::ImageOperation& im = images[k];
        lrt_kernel::StarOperation op;
        op.rot = im.lmat;
        // Axial quantities (the spin of a field) turn with the proper part
        // of the element: an improper one (the inversion times a rotation)
        // keeps an axial vector where its rotation puts it.  They are read
        // only with spinor orbitals.
        op.axial = rotations.u(axial_slot(rotations, group.irgrp(q.ISTAR[0][k])));
        op.uspin = im.spin;
        op.rot_atom = im.atom;
        for (const auto& t : im.shift) op.rot_shift.push_back({t[0], t[1], t[2]});
        op.op_trans = group.taugrp(q.ISTAR[0][k]);
        g.ops.push_back(std::move(op));
    }
    g.ptb_task.assign(at(4 * it.nptb), 0);
    for (int iptb = 1; iptb <= lrt.nptb; ++iptb)
        for (int my = -1; my <= 2; ++my)
            if (it.niter[it.at(my, iptb)] > 0 && active(my, iptb)) g.ptb_task[lrt_kernel::perturbation_slot(my, iptb)] = 1;
    g.ptb_couple = lrt.pair_table;
    const int nops = static_cast<int>(g.ops.size());
    g.ptb_opmap.assign(at(nops * it.nptb), 0);
    g.ptb_qvec.assign(at(it.nptb), {0.0, 0.0, 0.0});
    if (m.ptb.nl != nops && lrt.nptb > 0)
        engine::TERMINATE("<LRT_SYMDRHO>:: the fields' rotation table holds " + std::to_string(m.ptb.nl) +
                          " operations; the group of q has " + std::to_string(nops) + ".");
    for (int iptb = 1; iptb <= lrt.nptb; ++iptb) {
        const auto& v = m.ptb.V.at(at(iptb - 1));
        g.ptb_qvec[at(iptb - 1)] = {v[0], v[1], v[2]};
        for (int o = 1; o <= nops; ++o) g.ptb_opmap[at((o - 1) + nops * (iptb - 1))] = m.ptb.rot(o, iptb);
    }
    g.qvec = {q.q[0], q.q[1], q.q[2]};
    return g;
}

void magnon_band_pass(const MagnonBandPassInput& in) {
    if (!in.run || !in.pass || !in.all_bands || !in.q || !in.work)
        engine::TERMINATE("<MAG_DELBND>:: the magnon band pass was started without the band pass, its records, the "
                          "tables of q or the response files.");
    const MagnonModeRun& m = *in.run;
    bandmode::BandPassWork& pass = *in.pass;
    bandmode::ResponseWork& work = *in.work;
    ResponseFileSet* files = work.files();
    if (!files) engine::TERMINATE("<MAG_DELBND>:: the magnon band pass found no open response files.");
    const int nplw = files->setup().waves.nplw;
    const bandmode::PlaneWaveSetup* waves = pass.plane_wave_setup();
    if (nplw >= 0 && (!waves || !waves->active() || waves->nplw != nplw))
        engine::TERMINATE("<MAG_DELBND>:: the response files hold " + std::to_string(nplw + 1) +
                          " plane waves; the band pass has no plane-wave set-up of that size.");
    const int mode = kernel_state(m.control.MODE);
    const int first = m.d.window.nbfirst, last = m.d.window.nblast;
    // LRT_GETCOEF's tables of every panel, each with the limits (tail
    // energies, basis) of its own panel, as the phonon pass takes them.
    const int npan = pass.orbitals().npan;
    std::vector<lrt_kernel::CoefficientTables> panel_tables;
    double tables_bytes = 0.0;
    for (int ipan = 1; ipan <= npan; ++ipan) {
        panel_tables.push_back(
            bandmode::coefficient_tables(pass, in.all_bands, m.d.kmesh, *in.q, m.d.group, mode, first, last, ipan));
        tables_bytes += static_cast<double>(panel_tables.back().bytes());
    }
    const lrt_kernel::CoefficientTables& tables = panel_tables.front();
    const engine::MemoryCharge tables_held(in.memory, engine::MemoryBook::megabytes(tables_bytes), "MAG_DELBND");
    std::vector<int> lmaxv;
    for (const auto& sort : m.d.ini.sorts) lmaxv.push_back(sort.lmaxv);

    // The fields the pass computes: those of the run still iterating.
    const supercond::LrtIterationTables& it = m.d.lrt.iter;
    const int nptb = m.d.lrt.nptb;
    auto computed = [&](int my, int iptb) {
        return iptb >= 1 && iptb <= nptb && it.niter[it.at(my, iptb)] > 0 && work.activity(my, iptb) > 0;
    };
    std::vector<std::unique_ptr<FieldPass>> fields(at(4 * nptb));
    const lrt_setup::ResponseDims dims = bandmode::response_pass_dims(pass, lmaxv, mode);
    for (int iptb = 1; iptb <= nptb; ++iptb)
        for (int my = -1; my <= 2; ++my) {
            if (!computed(my, iptb)) continue;
            auto f = std::make_unique<FieldPass>();
            f->records.LRT_ALLOCATE('A', dims, in.memory);
            f->radial_file = work.file_name(my, iptb, 41);
            fields[lrt_kernel::perturbation_slot(my, iptb)] = std::move(f);
        }
    auto field = [&fields](int my, int iptb) -> FieldPass& { return *fields.at(lrt_kernel::perturbation_slot(my, iptb)); };

    const responsesums::SphereRecordShape shape = work.pass_sphere_shape();
    lrt_kernel::CoefficientPair pair;
    lrt_chi::MagnonPassSteps s;
    s.clear_densities = [&work](int my, int iptb) { work.clear_pass_density(my, iptb); };
    s.panel_parameters = [&pass](int ipan) { pass.response_parameters(ipan); };
    s.read_potentials = [&](int my, int iptb) { work.read_pass_potential(my, iptb, field(my, iptb).potential); };
    s.setup = [&](int my, int iptb, int ipan) {
        FieldPass& f = field(my, iptb);
        bandmode::PanelResponseInput p;
        p.pass = &pass;
        p.tables = &panel_tables.at(at(ipan - 1));
        p.potential = &f.potential;
        p.lmaxv = lmaxv;
        // A panel after the first holds filled bands only, with no partner
        // band the field could polarise them through: its states keep their
        // radial functions, as a core's do (the change of those functions
        // under the spherical part of the field, taken alone, would make the
        // filled shell breathe without the band sums that balance it).
        p.delrad = ipan == 1 ? m.d.lrt.delrad : lrt_scf::kDelradOff;
        p.lrwf = m.d.ini.radpot;
        p.runtask_state = mode;
        p.radial_file = f.radial_file;
        p.wgtfile = m.files.wgt;
        p.q = in.q->q;
        p.broad = m.d.ini.broad;
        p.omega = in.omega;
        p.shape = shape;
        p.nplw = nplw;
        p.first_band = first;
        p.last_band = last;
        p.lrt_scheme = lrt_scf::kMagnons;
        p.memory = in.memory;
        f.sums.reset();
        f.sums = bandmode::panel_response_sums(p, ipan, f.records, f.setup);
    };
    long long pair_serial = 0;  // the pair LRT_GETCOEF read last
    s.coefficients = [&](int j, int k, int ipan) {
        lrt_kernel::LRT_GETCOEF(panel_tables.at(at(ipan - 1)), j, k, ipan, pair);
        ++pair_serial;
    };
    // The fields of plane wave iptb that a pair's step has not yet taken,
    // my first: the kernel and the band-pair sums of a pair run over all of
    // them side by side at the first field's call, so that the pair's
    // plane-wave images, waves and weights are made once for every field.
    auto fields_of = [&](int my, int iptb, long long FieldPass::*done) {
        std::vector<FieldPass*> together;
        for (int m = my; m <= 2; ++m) {
            if (!computed(m, iptb)) continue;
            FieldPass& f = field(m, iptb);
            if (!f.sums || f.*done == pair_serial) continue;
            f.*done = pair_serial;
            together.push_back(&f);
        }
        return together;
    };
    s.kernel = [&](int my, int iptb, int j, int k, int ipan) {
        const std::vector<FieldPass*> together = fields_of(my, iptb, &FieldPass::kernel_pair);
        if (together.empty()) return;
        std::vector<bandmode::ResponsePassSums::ComponentMatrices> spheres;
        std::vector<bandmode::ResponsePassSums::Component> interstitial;
        for (FieldPass* f : together) {
            spheres.push_back({f->sums.get(), &f->dv, &f->dov});
            interstitial.push_back({f->sums.get(), 0, &f->dv, nullptr});
        }
        bandmode::ResponsePassSums::pair_matrices(spheres, pair, ipan);
        bandmode::ResponsePassSums::interstitial_matrices(interstitial, pair, j, k, ipan, iptb, nullptr, nullptr);
    };
    s.dos_change = [&](int my, int iptb, int j, int k, int) {
        const std::vector<FieldPass*> together = fields_of(my, iptb, &FieldPass::dos_pair);
        if (together.empty()) return;
        std::vector<bandmode::ResponsePassSums::PairComponent> components;
        for (FieldPass* f : together) components.push_back({f->sums.get(), &f->dv, &f->dov});
        bandmode::ResponsePassSums::add_pair(components, pair, j, k);
    };
    s.accumulate_density = [&](int my, int iptb, int) {
        FieldPass& f = field(my, iptb);
        std::vector<cplx> radial, local;
        f.sums->sphere_density(radial, local);
        const std::vector<cplx> dps = f.sums->interstitial_density();
        f.sums.reset();
        work.add_pass_density(my, iptb, radial, local, dps);
    };
    s.delete_records = [&](int my, int iptb, int) {
        FieldPass& f = field(my, iptb);
        f.sums.reset();
        remove_file(f.radial_file);
    };
    // MAG_DELBND_K of the interaction-matrix task: MAG_EEIKPT on the pair's
    // first-order matrices of every computed field, after the kernel of the
    // last of them, with the Fermi-surface weights of the pair.
    const bool eeimat = m.control.MODE == 5;
    if (eeimat && !in.interaction)
        engine::TERMINATE("internal error: <MAG_DELBND>: the interaction-matrix task's pass was started without its "
                          "matrices.");
    std::optional<lrt_chi::WgtFileReader> weights;
    if (eeimat) {
        *in.interaction = lrt_kernel::InteractionMatrices(it.nptb);
        s.kpoint_sums = [&](int j, int k, int ipan) {
            if (ipan != 1) return;
            if (!weights) weights.emplace(m.files.wgt);
            const bands::BandTable e = pass.panel1_bands();
            lrt_kernel::InteractionSumsInput x;
            x.runtask_state = 5;
            x.ipan = ipan;
            x.ik = j;
            x.iw = k;
            x.nkpt = tables.nkpt.at(0);
            x.nspin = tables.limits.nspin;
            x.nb_empty = tables.nb_empty.at(0);
            x.nb_filled = tables.nb_filled.at(0);
            x.natef = last - first + 1;
            x.lwav = m.d.lrt.lwave;
            x.nptb = nptb;
            x.dvmat = [&](int j2, int j1, int my, int iptb) {
                return computed(my, iptb) ? field(my, iptb).dv(j2, j1) : cplx();
            };
            x.dovmat = [&](int j2, int j1, int my, int iptb) {
                return computed(my, iptb) ? field(my, iptb).dov(j2, j1) : cplx();
            };
            x.enr = [&e, j](int jb) { return e(jb, j); };
            x.read_record = [&weights](std::int64_t number, std::span<double> values) { weights->read(number, values); };
            lrt_kernel::MAG_EEIKPT(x, *in.interaction);
        };
    }
    s.symmetrise = [&] {
        int lmax = 0;
        for (int l : shape.lmaxv) lmax = std::max(lmax, l);
        for (int l : shape.lmaxb) lmax = std::max(lmax, l);
        const std::vector<lrt_kernel::ImageOperation> images =
            bandmode::images_of_q(m.d.group, *in.q, lmax, "LRT_SYMDRHO", "first-order density");
        const lrt_kernel::MagnonSymmetry g =
            magnon_symmetry(m, *in.q, images, [&](int my, int iptb) { return work.activity(my, iptb) > 0; });
        // The interaction-matrix task keeps the densities it started from.
        if (eeimat) {
            lrt_kernel::MAG_SYMKER(g, in.interaction->fs, in.interaction->vel);
            return;
        }
        symmetrise_fields(m, g, work);
    };

    lrt_chi::MagnonPassShape shape_of_pass;
    shape_of_pass.mode = m.control.MODE;
    shape_of_pass.nptb = nptb;
    shape_of_pass.activity = [&](int my, int iptb) { return computed(my, iptb) ? 1 : 0; };
    shape_of_pass.nkpan = tables.nkpt;
    if (static_cast<int>(shape_of_pass.nkpan.size()) != npan)
        engine::TERMINATE("<MAG_DELBND>:: the band pass solved panel " + std::to_string(shape_of_pass.nkpan.size() + 1) +
                          " on another k-mesh than panel 1; the magnon band pass pairs every panel on one mesh.");
    // The interaction-matrix task sums the Fermi surface's pairs, all of
    // panel 1 (the window records exist for it alone).
    if (m.control.MODE == 5) shape_of_pass.nkpan.resize(1);
    shape_of_pass.nreduced = in.q->NSTAR;
    shape_of_pass.reduction = [q = in.q](int k, int j) { return q->kstar(k, j); };
    shape_of_pass.constants_flag = -1;  // the band pass's structure constants stay with the run
    lrt_chi::MAG_DELBND(shape_of_pass, s);
    for (const auto& f : fields)
        if (f) remove_file(f->radial_file);
}

}  // namespace magnonmode
