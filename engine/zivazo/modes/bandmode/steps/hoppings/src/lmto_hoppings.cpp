#include "bandmode/lmto_hoppings.h"

#include "engine/run_stop.h"
#include "settings/hop_output.h"
#include "tbmodel/real_space_hoppings.h"

#include <memory>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The model over the valence panel's basis: rows of the first tail energy,
// and only the shells of HOPFILE's basis (those the panel leaves out keep
// their hoppings but take no k-space part).
struct PanelHoppings {
    tbmodel::TightBindingModel model;
    tbmodel::HoppingInputs in;
    zivazo::WriorbContext writer;
};

}  // namespace

tbmodel::HoppingInputs hopping_inputs(const BandModeRun& d) {
    tbmodel::HoppingInputs in;
    in.hppflag = 2;
    in.method = d.ini.method;
    in.lmtorep = d.ini.lmto;
    in.env = &d.env;
    for (int atom = 0; atom < d.ini.natom; ++atom) in.sort_of_atom.push_back(d.ini.sort_of(atom) + 1);
    in.natsort.assign(at(d.ini.nsort), 0);
    for (int atom = 0; atom < d.ini.natom; ++atom) ++in.natsort[at(d.ini.sort_of(atom))];
    in.group = &d.group.group;
    in.rotations = &d.group.rot;
    return in;
}

zivazo::WriorbContext hopping_writer(const BandModeRun& d) {
    zivazo::WriorbContext wc{d.ini.natom, d.ini.is, {}, &d.env, d.str.btoa, d.str.ctoa};
    for (const auto& so : d.ini.sorts) wc.sort_names.push_back(so.name);
    return wc;
}

std::function<void(int k, int p)> lmto_hoppings(zivazo::RunState&, BandModeRun& d, BandPassWork& work) {
    if (d.files.status("hpp") != 2) return {};
    if (!d.hop.read)
        engine::stop_in("GETHTB", {"The hopping file (RUNMODE hpp) of the LMTO bands needs the tight-binding basis",
                                   "of HOPFILE: add hop to INPINFO."});
    auto h = std::make_shared<PanelHoppings>();
    h->writer = hopping_writer(d);
    tbmodel::HoppingInputs& in = h->in;
    in = hopping_inputs(d);
    in.wkpt = d.kmesh.WKP.at(0);
    // The writer lives inside the hoppings it writes: it holds them by a plain
    // pointer, since a shared one would keep them alive for ever.
    in.write_hpp = [&d, self = h.get()] {
        zivazo::HOP_WRITEHOP(d.hop, d.ini, self->writer, d.files.path("hop"), d.files.path("hpp"), true);
    };
    return [h, &work, &d](int k, int p) {
        // The panel's basis and matrices exist once its first point is made.
        if (k == 1 && p == 1) {
            const bands::PanelBasis& basis = work.basis();
            const bands::BandPassArrays& a = work.arrays();
            tbmodel::ModelGeometry g;
            g.natom = d.ini.natom;
            g.nspin = d.ini.nspin;
            g.norbs = d.ini.norbs;
            for (int atom = 1; atom <= d.ini.natom; ++atom) g.lmax.push_back(basis.lmaxb_of(atom));
            for (const auto& pos : d.str.atpos) g.tau.push_back({pos[0], pos[1], pos[2]});
            g.env = &d.env;
            const zivazo::HopModel& hop = d.hop;
            g.row = [&basis](int lm, int atom, int spin) {
                int l = 0;
                while ((l + 1) * (l + 1) < lm) ++l;
                return basis.in_basis(l, atom, 1) ? basis.row(lm, atom, 1, spin) - 1 : -1;
            };
            g.shell = [&hop](int l, int atom) { return hop.inbasis(l, atom) != 0; };
            g.order = static_cast<int>(a.HMAT.extent.at(0));
            h->model = tbmodel::TightBindingModel(g);
            h->in.model = &h->model;
            h->in.kpt.clear();
            for (const auto& kp : work.panel1_kpoints()) h->in.kpt.push_back({kp[0], kp[1], kp[2]});
        }
        const BandPassWork::PointMatrixView m = work.point_matrices();
        tbmodel::GETHTB(k, p, m.hmat, m.omat, h->in, d.hop.hop);
    };
}

}  // namespace bandmode
