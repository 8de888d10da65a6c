#include "models/mdl_ratf.h"

#include "loop_frame.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "impurity/hybridisation.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "models/class_averages.h"
#include "models/semicircle.h"
#include "numlib/cfinv.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/work_arrays.h"

#include <filesystem>

namespace models {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kEta = 0.001;  // broadening of the solver's real-axis points
constexpr int kShells = 20, kRatscf = 10;
// Bath levels: 1 takes the RATFILE's bath as it stands and needs no test
// of its own; 2 reads a HOPFILE; 3 fits the bath in the loop.
[[maybe_unused]] constexpr int kFixrat = 1;
constexpr int kFixhop = 2, kScfhyb = 3;

// The delint codes of the shel section as the impurity side's fit numbers them.
int fit_code(int kdel) {
    switch (kdel) {
        case 1: return 2;   // mom2
        case 2: return 4;   // mom4
        case 3: return 6;   // mom6
        case 4: return impurity::kDelintMomn;
        case 5: return impurity::kDelintGrid;
        case 6: return impurity::kDelintConj;
        case 7: return impurity::kDelintPade;
        default: return impurity::kDelintNone;
    }
}

}  // namespace

clustersolver::RatFile model_rat_settings(const MdlSettings& s) {
    const std::string& path = s.ratfile;
    if (!std::filesystem::exists(path)) engine::TERMINATE("<RATFILE> not found!");
    zivazo::InputFileScope scope(path);
    std::vector<zivazo::Record> records = zivazo::read_records(path);
    scope.set_image(records);
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<RATFILE> format not recognized!");
    clustersolver::RatFile f;
    f.path = path;
    clustersolver::RAT_READRAT_CTRL(records, f);
    if (f.ctrl.method == kRatscf)
        engine::TERMINATE("<RATFILE> " + path +
                          ", <SECTION=CTRL>, method = ratscf: the atomic self-consistency gives no Green function "
                          "for the model loop; use shells, clsdr1 or clsdr2");
    clustersolver::RAT_READRAT_MESH(records, f);
    clustersolver::RAT_READRAT_SHEL(records, f);
    clustersolver::RAT_READRAT_CLUS(records, f);
    clustersolver::RAT_READRAT_BLEV(records, f);
    if (f.shel.Lorb != s.shel.Lorb) engine::TERMINATE("<MDL_SCFRATF> :: LORB MISMATCH");
    // The cluster methods see the lattice only through their bath: without
    // one the loop would converge at once on the free shell.  A fitted bath
    // (scfhyb with a fit) gets its poles' count checked by the fit.
    if (f.ctrl.method / 10 == 3 && f.bath.Nhyb == 0 && !(f.clus.bathlev == kScfhyb && s.shel.kdel != 0))
        engine::TERMINATE("<RATFILE> " + path + ", <SECTION=CLUS>, nbat = " + std::to_string(f.clus.nbat) +
                          ": the cluster method of the real-axis loop has no bath level to carry the model's "
                          "hybridisation; give the bath in blev sections (bathlev = scfhyb fits it each pass)");
    // The model's mesh and shell values; the solver, the bath, crdsys, the
    // fillings and the external fields as the RATFILE gives them.
    f.mesh = s.mesh;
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
    q.kfrm = 1;  // no Fermi-level search: the loop runs at the model's chemical potential
    q.verboc = 0;
    f.ctrl.verboc = 0;
    const int n = q.Ndim();
    q.ImpLev.assign(at(n * n), 0.0);
    for (int i = 0; i < n; ++i) q.ImpLev[at(i + n * i)] = q.eloc[at(i)];
    harmonics::LIB_TRANSCUB(n, -q.kcrd, n, -q.kcrd, q.ImpLev);
    return f;
}

void MDL_SCFRATF_HYBR(PairArray& delta, int nomg, const MdlSettings& s, std::span<const cplx> z,
                      std::span<const double> w, impurity::PoleSet& poles) {
    const int n = delta.n, npld = s.shel.npld, kdel = s.shel.kdel;
    if ((kdel == 4 || kdel == 6 || kdel == 7) && npld < 1)
        engine::TERMINATE("<MDLFILE> <SECTION=SHEL>, npld = " + std::to_string(npld) + ": the " +
                          (kdel == 4 ? "momn" : kdel == 6 ? "conj" : "pade") +
                          " fit of the hybridisation needs at least one bath pole per spin-orbital");
    impurity::BathFitSettings fs;
    fs.delint = fit_code(kdel);
    fs.delrat = s.shel.kdrat;
    fs.npld = npld;
    fs.kstates.assign(1, std::vector<int>(at(n)));
    for (int i = 0; i < n; ++i) fs.kstates[0][at(i)] = i + 1;  // every spin-orbital on its own
    fs.grid = s.mesh.grid;
    fs.temp = s.mesh.temp;
    fs.obnd = s.mesh.obnd;
    fs.routine = "MDL_SCFRATF_HYBR";
    impurity::MeshMatrix d(nomg, n);
    for (int k = 0; k <= nomg; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) d(k, i + 1, j + 1) = delta(i, j, k);
    impurity::IMP_HYBINT(d, poles, fs, z, w);
    if (fs.delrat != impurity::kDelratRatint) return;
    for (int k = 0; k <= nomg; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) delta(i, j, k) = d(k, i + 1, j + 1);
}

LoopOutcome MDL_SCFRATF(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        clustersolver::RatFile& f, const RatSolverStep& solver, std::ostream& log, bool sigrat) {
    qmc_fits::ShellSettings& sh = f.shel;
    const int n = sh.Ndim(), nomg = s.mesh.nomg, crd = sh.kcrd, method = f.ctrl.method;
    const double chem = sh.chem;
    if (s.mesh.grid != 1)
        engine::TERMINATE("<MDLFILE> <SECTION=DMFT>, grid = imag: the cluster solver of method ratf works on the real "
                          "axis; set grid = real");
    LoopFrame fr(s, sh);
    const std::size_t block = fr.block;
    auto slice = [&](std::vector<cplx>& v, int k) { return fr.slice(v, k); };
    auto transform = [&](std::span<cplx> m, int code) { fr.transform(m, code); };
    auto average = [&](std::span<cplx> m) { fr.average(m); };
    std::vector<cplx>& eloc = fr.eloc;
    const std::vector<double>& t = fr.t;

    // The bath as the loop shapes it.
    const int bathlev = f.clus.bathlev, Nhyb = f.bath.Nhyb, npld = s.shel.npld;
    const bool fit = bathlev == kScfhyb && method != kShells;
    if (bathlev == kFixhop && method != kShells) engine::TERMINATE("<SCFRATF>: HOPFILE cannot be given as input");
    if (fit && npld * n != Nhyb)
        engine::TERMINATE("<SCFRATF>: Nhyb should be Npld*Ndim (RATFILE " + f.path + ": " + std::to_string(Nhyb) +
                          " bath levels; MDLFILE npld = " + std::to_string(npld) + ", " + std::to_string(n) +
                          " spin-orbitals)");

    // The bath matrix in the input representation.
    std::vector<cplx> hyb = f.bath.hybridization;
    if (Nhyb > 0) harmonics::LIB_TRANSCUB(n, crd, Nhyb, 0, hyb);

    // The loop's own steps (the start hybridisation, the Weiss field, the
    // lattice's new hybridisation) work on the real axis itself, w + 0i; the
    // solver's points z carry a small broadening on top of its damp, so that
    // a shell level on a mesh point gives a finite G also with damp = 0.
    std::vector<cplx> axis(at(nomg + 1)), z(at(nomg + 1));
    for (int k = 0; k <= nomg; ++k) {
        axis[at(k)] = cplx(mesh.womg[at(k)], 0.0);
        z[at(k)] = cplx(mesh.womg[at(k)], kEta);
    }
    std::span<const double> weights(mesh.somg.data(), at(nomg + 1));
    // The pole fit of the self-energy sees the points the solver saw.
    dmftmesh::FrequencyMeshes fit_mesh = mesh;
    fit_mesh.zfrq = z;
    fit_mesh.nfrq = nomg;
    std::fill(a.delta.v.begin(), a.delta.v.end(), cplx{});
    std::fill(a.sigma.v.begin(), a.sigma.v.end(), cplx{});
    std::fill(a.green.v.begin(), a.green.v.end(), cplx{});
    for (int k = 0; k <= nomg; ++k)
        for (int u = 0; u < n; ++u) a.delta(u, u, k) = LIB_SEMIHILB(t[at(u)], axis[at(k)]);

    impurity::PoleSet poles(n, std::max(npld, 1));
    std::vector<cplx> g0(at(nomg + 1) * block), m(block);
    std::vector<int> piv(at(n));
    LoopOutcome r;
    int converged = 0;
    for (int it = 1; it <= s.ndit; ++it) {
        r.passes = it;
        mix.step(it, converged, 0, a);
        for (int k = 0; k <= nomg; ++k) {
            for (std::size_t e = 0; e < block; ++e) m[e] = -eloc[e] - a.delta.v[at(k) * block + e];
            for (int u = 0; u < n; ++u) m[at(u + n * u)] += axis[at(k)] + chem;
            int info = 0;
            numlib::LIB_CFINV(n, m, n, piv, info);
            // A point on a pole of G0 (a level outside the band, where
            // Delta is real): G0 is left 0 there and the loop goes on.
            if (info != 0) {
                engine::write_line("<MDL_SCFRATF>:: Error in inversion program");
                std::fill(m.begin(), m.end(), cplx{});
            }
            std::copy(m.begin(), m.end(), g0.begin() + static_cast<long>(at(k) * block));
        }
        if (fit) {
            // Seed the levels with the bath's, so that a histogram fit keeps its cells.
            for (int q = 0; q < 4; ++q) poles[q].zero();
            for (int p = 1; p <= npld; ++p)
                for (int u = 1; u <= n; ++u)
                    poles[2](u, u, p) = cplx(f.bath.energy[at((p - 1) * n + u - 1)].real(), 0.0);
            MDL_SCFRATF_HYBR(a.delta, nomg, s, z, weights, poles);
            std::fill(hyb.begin(), hyb.end(), cplx{});
            for (int p = 1; p <= npld; ++p)
                for (int u = 1; u <= n; ++u) {
                    const int b = (p - 1) * n + u - 1;
                    f.bath.energy[at(b)] = cplx(poles[2](u, u, p).real(), 0.0);
                    hyb[at(u - 1 + n * b)] = cplx(poles[0](u, u, p).real(), 0.0);
                }
        }
        average(eloc);
        for (int k = 0; k <= nomg; ++k) {
            average(slice(a.delta.v, k));
            average(slice(g0, k));
        }
        // The solver's harmonics.
        sh.ImpLev = eloc;
        transform(sh.ImpLev, -crd);
        f.bath.hybridization = hyb;
        if (Nhyb > 0) harmonics::LIB_TRANSCUB(n, -crd, Nhyb, 0, f.bath.hybridization);
        engine::write_line(" Step: ExDiag started");
        const atoms_mode::SolverResult res = solver(f, z, log);
        engine::write_line(" Step: ExDiag finished");
        const int nx = res.g.nx;
        for (int k = 0; k <= nomg; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    a.green(i, j, k) = res.g.green[at(i + nx * (j + nx * k))];
                    a.sigma(i, j, k) = res.sigma.sigma[at(i + nx * (j + nx * k))];
                }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) a.sigma_inf[at(i + n * j)] = res.sigma.sigInf[at(i + nx * j)];
        // The self-energy by poles for the grid output, in the solver's
        // harmonics as the output takes them; with sigrat ratint the
        // rational form also replaces Sigma on the mesh.
        engine::write_line(" Step: SigRat started");
        if (sigrat) {
            qmc_fits::QmcFile qf;
            qf.mesh = f.mesh;
            qf.mesh.Nmsm = nomg;
            qf.shel = sh;
            qmc_fits::ImpurityWorkArrays w;
            qmc_fits::QMC_ALLOCATE('A', qf, w);
            atoms_mode::copy_leading_blocks(res, n, nomg, w);
            const qmc_fits::BathLevels bath = atoms_mode::cluster_bath(f, res);
            qmc_fits::SIGRAT(qf, fit_mesh, w, &bath);
            for (int k = 0; k <= nomg; ++k)
                for (std::size_t e = 0; e < block; ++e) a.sigma.v[at(k) * block + e] = w.ImpMsb2[at(k) * block + e];
            const std::vector<cplx>* rat[] = {&w.ImpRat1, &w.ImpRat2, &w.ImpRat3, &w.ImpRat4};
            PairArray* out[] = {&a.pole_v, &a.pole_w, &a.pole_p, &a.pole_o};
            for (int q = 0; q < 4; ++q) {
                std::fill(out[q]->v.begin(), out[q]->v.end(), cplx{});
                for (int p = 0; p < std::min(sh.npol, a.npol); ++p)
                    std::copy_n(rat[q]->begin() + static_cast<long>(w.at(0, 0, p)), block,
                                out[q]->v.begin() + static_cast<long>(at(p) * block));
            }
        }
        engine::write_line(" Step: SigRat finished");
        for (int k = 0; k <= nomg; ++k) {
            transform(slice(a.green.v, k), crd);
            transform(slice(a.sigma.v, k), crd);
            average(slice(a.green.v, k));
            average(slice(a.sigma.v, k));
        }
        if (s.ndit != 1) {
            mix.step(it, converged, 2, a);
            // With mixfun sigma the mixed self-energy is what the lattice
            // step takes: G from Dyson's equation on this pass's Weiss field.
            if (s.mixfun == kMixSigma)
                for (int k = 0; k <= nomg; ++k) {
                    std::copy_n(g0.begin() + static_cast<long>(at(k) * block), block, m.begin());
                    int info = 0;
                    numlib::LIB_CFINV(n, m, n, piv, info);
                    for (std::size_t e = 0; e < block; ++e) m[e] -= a.sigma.v[at(k) * block + e];
                    if (info == 0) numlib::LIB_CFINV(n, m, n, piv, info);
                    if (info != 0)
                        engine::TERMINATE("<MDL_SCFRATF>:: the lattice Green function with the mixed self-energy is "
                                          "singular at real-axis point " + std::to_string(k) +
                                          " (w = " + std::to_string(z[at(k)].real()) + ")");
                    std::copy(m.begin(), m.end(), a.green.v.begin() + static_cast<long>(at(k) * block));
                }
        }
        // The new hybridisation of the model's lattice.
        fr.lattice_hybridisation(s.model, a, axis, chem, nomg);
        if (s.ndit != 1) mix.step(it, converged, 1, a);
        if (converged == 1 || s.ndit == 1) break;
    }
    r.converged = s.ndit >= 1 && (converged == 1 || s.ndit == 1);
    r.status = r.converged ? "Real axis DMFT loop converged." : "Real axis DMFT loop did not converge.";
    fr.back_to_cubic(a, nomg);
    return r;
}

void MDL_WRITERSC(const std::string& path, const clustersolver::RatFile& f) {
    using zivazo::ItemMode;
    std::vector<zivazo::Record> records = zivazo::read_records(f.path);
    const int n = f.shel.Ndim(), crd = f.shel.kcrd, Nhyb = f.bath.Nhyb;
    zivazo::Section mesh = zivazo::open_section(records, "mesh");
    if (!mesh.present()) mesh = zivazo::open_section(records, "dmft");
    if (mesh.present()) {
        double chem = f.shel.chem;
        zivazo::READ_CHAR(mesh, "chem", chem, zivazo::label40("! Chemical Potential"), ItemMode::write);
    }
    // Levels and bath in the representation the file gives them in.
    std::vector<cplx> level = f.shel.ImpLev, hyb = f.bath.hybridization;
    harmonics::LIB_TRANSCUB(n, crd, n, crd, level);
    if (Nhyb > 0) harmonics::LIB_TRANSCUB(n, crd, Nhyb, 0, hyb);
    zivazo::Section shel = zivazo::open_section(records, "shel");
    if (shel.present()) {
        std::vector<double> eloc(at(n));
        for (int u = 0; u < n; ++u) eloc[at(u)] = level[at(u + n * u)].real();
        zivazo::READ_CHAR(shel, "eloc(:)", std::span<double>(eloc),
                          zivazo::label40(f.shel.Lorb <= 1 ? "! Local level energies" : ""), ItemMode::write);
    }
    std::size_t start = 0;
    int k = 0;
    for (const clustersolver::BathBlock& blk : f.bath.blocks) {
        if (start >= records.size()) break;
        zivazo::Section s = zivazo::open_section(std::span<zivazo::Record>(records).subspan(start), "<section=blev",
                                                 "<section=", "ok");
        if (!s.present()) break;
        start += at(s.istart);
        std::vector<double> ebat(at(blk.ndeg)), vhyb(at(n * blk.ndeg));
        const double scale = blk.vscl != 0.0 ? blk.vscl : 1.0;
        for (int j = 0; j < blk.ndeg; ++j, ++k) {
            ebat[at(j)] = f.bath.energy[at(k)].real();
            for (int i = 0; i < n; ++i) vhyb[at(i + n * j)] = hyb[at(i + n * k)].real() / scale;
        }
        zivazo::READ_CHAR(s, "ebat(:)", std::span<double>(ebat),
                          zivazo::label40(blk.ndeg <= 6 ? "! Bath  level energies" : ""), ItemMode::write);
        zivazo::READ_CHAR(s, "vhyb(:)", std::span<double>(vhyb), zivazo::label40(""), ItemMode::write);
    }
    zivazo::ALIGN_COMMENTS(path, records);
}

}  // namespace models
