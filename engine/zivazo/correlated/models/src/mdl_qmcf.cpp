/*
 * Runs a lattice model's self-consistency loop on the Matsubara axis around a QMC solver.
 * model_qmc_settings reads the QMCFILE and lays the model's mesh and shell values over it;
 * MDL_SCFQMCF then turns the hybridisation into a Weiss field on each pass, passes it to the
 * solver through the work arrays, and builds the next hybridisation from what comes back. During
 * the loop the pair arrays stay in the input representation and the work arrays in the solver's
 * harmonics, so data is transformed with -crd going in and +crd coming out.
 */
#include "models/mdl_qmcf.h"

#include "loop_frame.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "keyinput/input_file.h"
#include "keyinput/records.h"
#include "models/class_averages.h"
#include "models/semicircle.h"
#include "numlib/cfinv.h"
#include "qmc_fits/sigrat.h"

#include <filesystem>

namespace models {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

qmc_fits::QmcFile model_qmc_settings(const MdlSettings& s) {
    const std::string& path = s.qmcfile;
    if (!std::filesystem::exists(path)) engine::TERMINATE("<QMCFILE> not found!");
    zivazo::InputFileScope scope(path);
    std::vector<zivazo::Record> records = zivazo::read_records(path);
    scope.set_image(records);
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<QMCFILE> format not recognized!");
    qmc_fits::QmcFile f;
    qmc_fits::QMC_READQMC_CTRL(records, f);
    qmc_fits::read_mesh_section(records, qmc_fits::SettingsFile::qmcfile, f.mesh, f.shel);
    qmc_fits::read_shel_section(records, qmc_fits::SettingsFile::qmcfile, f.shel);
    // Has to follow read_mesh_section, which would otherwise put the file's mesh back.
    f.mesh = s.mesh;  // the sets section reads the model's temperature and band scale
    qmc_fits::QMC_READQMC_SETS(records, f);
    // Lorb is compared, not copied: further down the model's eloc is indexed up to the Ndim() of
    // the file's shell.
    if (f.shel.Lorb != s.shel.Lorb) engine::TERMINATE("<MDL_SCFQMCF> :: LORB MISMATCH");
    // The model's mesh and shell values; the rest (the solver, crdsys and
    // the external fields) as the QMCFILE gives it.
    qmc_fits::ShellSettings& q = f.shel;
    const qmc_fits::ShellSettings& m = s.shel;
    q.chem = m.chem;
    q.fill = m.fill;
    q.damp = m.damp;
    q.kdel = m.kdel;
    q.kdrat = m.kdrat;
    q.npld = m.npld;
    q.kint = m.kint;
    q.krat = m.krat;
    q.Nmomx = m.Nmomx;
    q.npol = m.npol;
    q.Nrat = m.Nrat;
    q.Slater = m.Slater;
    q.eloc = m.eloc;
    q.NrunSHL = m.NrunSHL;
    q.KstSHL = m.KstSHL;
    // No Fermi-level search: the loop runs at the model's chemical potential.
    q.kfrm = 1;
    q.verboc = 0;
    const int n = q.Ndim();
    q.ImpLev.assign(at(n * n), 0.0);
    // Column-major diagonal: with n = 2 the levels land at 0 and 3.
    for (int i = 0; i < n; ++i) q.ImpLev[at(i + n * i)] = q.eloc[at(i)];
    harmonics::LIB_TRANSCUB(n, -q.kcrd, n, -q.kcrd, q.ImpLev);
    f.mesh.Nmsm = f.mesh.nmsb;
    if (s.mesh.grid != 2)
        engine::TERMINATE("<MDLFILE> <SECTION=DMFT>, grid = real: the QMC solver of method qmcf works on the Matsubara "
                          "axis; set grid = imag");
    return f;
}

LoopOutcome MDL_SCFQMCF(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        qmc_fits::QmcFile& f, qmc_fits::ImpurityWorkArrays& w, const QmcSolverStep& solver,
                        bool sigrat) {
    qmc_fits::ShellSettings& sh = f.shel;
    const int n = sh.Ndim(), nmsb = s.mesh.nmsb, crd = sh.kcrd;
    const double chem = sh.chem;
    LoopFrame fr(s, sh);
    // Stride between mesh points: with block = 4, point 3 starts at element 12.
    const std::size_t block = fr.block;
    auto slice = [&](std::vector<cplx>& v, int k) { return fr.slice(v, k); };
    auto transform = [&](std::span<cplx> m, int code) { fr.transform(m, code); };
    auto average = [&](std::span<cplx> m) { fr.average(m); };
    std::vector<cplx>& eloc = fr.eloc;
    const std::vector<double>& t = fr.t;

    std::vector<cplx> z(at(nmsb + 1));
    for (int k = 0; k <= nmsb; ++k) z[at(k)] = cplx(0.0, mesh.wmsb[at(k)]);
    std::fill(a.delta.v.begin(), a.delta.v.end(), cplx{});
    std::fill(a.sigma.v.begin(), a.sigma.v.end(), cplx{});
    std::fill(a.green.v.begin(), a.green.v.end(), cplx{});
    // The first pass needs a hybridisation before the solver has run, so a diagonal one is set
    // here; off-diagonal elements keep their zeros.
    for (int k = 0; k <= nmsb; ++k)
        for (int u = 0; u < n; ++u) a.delta(u, u, k) = LIB_SEMIHILB(t[at(u)], z[at(k)]);

    std::vector<cplx> g0(at(nmsb + 1) * block), m(block);
    std::vector<int> piv(at(n));
    LoopOutcome r;
    int converged = 0;
    for (int it = 1; it <= s.ndit; ++it) {
        r.passes = it;
        mix.step(it, converged, 0, a);
        // Weiss field, averaged and taken to the solver's harmonics.
        for (int k = 0; k <= nmsb; ++k) {
            // Builds z + chem - eloc - Delta, then inverts it in place. For one level with z = i,
            // chem = 0.5, eloc = 0.2 and Delta = -0.5i this gives 0.3 + 1.5i, so G0 is about 0.128
            // - 0.641i.
            for (std::size_t e = 0; e < block; ++e) m[e] = -eloc[e] - a.delta.v[at(k) * block + e];
            for (int u = 0; u < n; ++u) m[at(u + n * u)] += z[at(k)] + chem;
            int info = 0;
            numlib::LIB_CFINV(n, m, n, piv, info);
            if (info != 0)
                engine::TERMINATE("<MDL_SCFQMCF>:: the Weiss field is singular at Matsubara point " + std::to_string(k));
            std::copy(m.begin(), m.end(), g0.begin() + static_cast<long>(at(k) * block));
        }
        // Averaging comes after the inversion, so the first pass inverts with eloc as LoopFrame
        // set it, and later passes with the averaged levels.
        average(eloc);
        for (int k = 0; k <= nmsb; ++k) {
            average(slice(a.delta.v, k));
            average(slice(g0, k));
        }
        // Transform a copy: eloc lives across passes, and transforming it directly would rotate it
        // again each time. The solver sees the result because sh refers to f.shel.
        sh.ImpLev = eloc;
        transform(sh.ImpLev, -crd);
        for (int k = 0; k <= nmsb; ++k)
            for (std::size_t e = 0; e < block; ++e) {
                w.ImpMsb3[at(k) * block + e] = g0[at(k) * block + e];
                w.ImpMsb4[at(k) * block + e] = a.delta.v[at(k) * block + e];
                // Clear the solver's output slots so that nothing from the previous pass remains
                // in them.
                w.ImpMsb1[at(k) * block + e] = w.ImpMsb2[at(k) * block + e] = 0.0;
            }
        for (int k = 0; k <= nmsb; ++k) {
            transform(slice(w.ImpMsb3, k), -crd);
            transform(slice(w.ImpMsb4, k), -crd);
        }
        engine::write_line(" Step: QmcSolver started");
        solver(f, w);
        engine::write_line(" Step: QmcSolver finished");
        // Must run before the copy below, so that any change it makes to ImpMsb2 reaches a.sigma.
        if (sigrat) qmc_fits::SIGRAT(f, mesh, w);
        // Back to the input representation, averaged.
        for (int k = 0; k <= nmsb; ++k)
            for (std::size_t e = 0; e < block; ++e) {
                a.green.v[at(k) * block + e] = w.ImpMsb1[at(k) * block + e];
                a.sigma.v[at(k) * block + e] = w.ImpMsb2[at(k) * block + e];
            }
        for (int k = 0; k <= nmsb; ++k) {
            transform(slice(a.green.v, k), crd);
            transform(slice(a.sigma.v, k), crd);
            average(slice(a.green.v, k));
            average(slice(a.sigma.v, k));
        }
        // The new hybridisation of the model's lattice.
        fr.lattice_hybridisation(s.model, a, z, chem, nmsb);
        // A single-pass run skips this closing step and keeps the new hybridisation as computed.
        if (s.ndit != 1) mix.step(it, converged, 1, a);
        if (converged == 1 || s.ndit == 1) break;
    }
    // ndit = 1 counts as converged after its one pass; ndit below 1 never enters the loop and
    // reports no convergence.
    r.converged = s.ndit >= 1 && (converged == 1 || s.ndit == 1);
    r.status = r.converged ? "Imaginary axis DMFT loop converged." : "Imaginary axis DMFT loop did not converge.";
    // The work arrays keep the last solver step in the solver's harmonics
    // for the grid output; the pair arrays hold the results in cubic ones.
    fr.back_to_cubic(a, nmsb);
    return r;
}

}  // namespace models
