#pragma once
// The fcc band pass of the response tests (a copper-like or an
// aluminium-like sphere) at q = 0: the pass
// with every band's records kept, the group's rotations up to the
// wave-function moments, the tables of q = 0 and the panel's parameters made
// anew (the pass frees them), with the sizes of the response records and a
// first-order potential constant over the sphere.

#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lrt_loop/response_pair.h"
#include "lrt_setup/response_arrays.h"
#include "potpar/parameter_stage.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <memory>
#include <system_error>

namespace bandmode::testing {

using lrt_setup::cplx;

constexpr double kSqrt4Pi = 3.5449077018110318;

struct RemovedAtEnd {
    std::unique_ptr<potpar::RecordFile> file;
    std::filesystem::path path;
    ~RemovedAtEnd() {
        if (file) file->remove();
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
};

// The metal of the cell: the nuclear charge of its model sphere, its
// valence electrons, the band window of the pass (the bands from `first`
// on are summed with their tetrahedron occupations; the band check looks
// at first..last) and the lattice constant (bohr).
struct Metal {
    const char* name;
    double z;
    double nelec;
    int first, last;
    double par = kPar;
};
// Copper-like: a d band below the Fermi level; aluminium-like: the free
// s-p bands of three electrons, in the same lattice; and the aluminium-like
// sphere in the lattice of aluminium itself (examples/al).
inline constexpr Metal kCopper{"Cu", 29.0, 11.0, 5, 7};
inline constexpr Metal kAluminium{"Al", 13.0, 3.0, 1, 3};
inline constexpr Metal kAluminiumLattice{"Al at 7.65 bohr", 13.0, 3.0, 1, 3, 7.65};

// The band pass of the cell with every band's records kept, the group's
// rotations up to the wave-function moments, and the tables of q = 0.
struct PassAtGamma {
    FccCell cell;
    std::unique_ptr<BandPassWork> work;
    RemovedAtEnd kept;
    kmesh::QTables q;
    double ef = 0.0;

    explicit PassAtGamma(int nspin, const Metal& metal = kCopper, int nw = 0, int n = 4)
        : cell(n, nspin, nw, 3, metal.z, 2, 1.5, metal.par) {
        using engine::testing::run_until_stop;
        BandPassWorkInput w = cell.input();
        w.window = {metal.first, 9, metal.first, 9};
        w.keep_all_bands = true;
        work = std::make_unique<BandPassWork>(w);
        BandPassInput in = pass_input(*work, metal.nelec);
        in.input_first = metal.first;
        in.input_last = metal.last;
        zivazo::RunState run;
        FermiWindow window;
        const auto r = run_until_stop([&] { BND_BANDS(run, in, work->steps(), ef, window); });
        EXPECT_FALSE(r.stopped) << r.message;
        kept.file = work->take_all_band_records();
        cell.group.group.RDC.assign(3 * 48, 0.0);
        cell.group.rot = {};
        cell.group.rot.lrotg = 4;
        harmonics::WIGMAT(cell.group.rot, 4, 'C');
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        engine::testing::CapturedOutput quiet;
        q = kmesh::BZMESH(cell.mesh, cell.geometry.B, {0, 0, 0}, kmesh::group_ops(rot), {0, 0, 0}, 1);
        // The pass frees its panel's parameters: the response pass makes them anew.
        potpar::SearchReport report;
        const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, {}, nullptr, nullptr};
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
    }
};

inline lrt_setup::ResponseDims response_dims(const potpar::OrbitalSetup& setup, int nband) {
    lrt_setup::ResponseDims d;
    d.natom = setup.natom();
    d.nspin = setup.nspin;
    d.lmbmax = setup.lmaxbmax;
    d.lmtvmax = setup.lmaxtmax;
    d.nkap = setup.nkap.at(0);
    d.iboff = {0};
    d.nbfs = d.nball = {nband};
    return d;
}

// A first-order potential constant over the sphere (and zero in every
// other harmonic up to lmaxv).
inline lrt_chi::ResponsePair constant_potential(const FccCell& cell, cplx c, int lmaxv) {
    lrt_chi::ResponsePair p;
    const int n = cell.potential.sorts[0].mesh.nrad;
    p.f.v_mt.allocate(n, (lmaxv + 1) * (lmaxv + 1), 1, cell.setup.nspin, 1);
    for (int s = 0; s < cell.setup.nspin; ++s)
        for (int i = 0; i <= n; ++i) p.f.v_mt(i, 0, 0, s, 0) = c * kSqrt4Pi;
    return p;
}

}  // namespace bandmode::testing
