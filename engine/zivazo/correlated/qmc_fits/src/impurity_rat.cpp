/*
 * Solves the impurity problem of one correlated shell with a ratfile's settings and adds the
 * result to the cycle's quantities. The settings are read and checked first; the shell levels then
 * come from the first run loop, and the bath from the file, the tight-binding hoppings or the
 * cycle's hybridisation poles. Levels and bath both enter the solver shifted by the chemical
 * potential and out of the shell's system c. The solver's output goes through the work arrays to
 * SIGRAT and returns to c, where the second run loop takes it up. On request, the records read at
 * the start are edited in memory and written out as a separate copy.
 */
#include "qmc_fits/impurity_rat.h"

#include "atomsmode/solvers.h"
#include "clustersolver/ratfile.h"
#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "hubfile/hub_state.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "qmc_fits/hopping_bath.h"
#include "qmc_fits/run_loops.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/work_arrays.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace qmc_fits {

namespace {

namespace fs = std::filesystem;
using impurity::ShellMatrix;
using zivazo::Record;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The solvers write to a string stream, so their text reaches the run's output only after they
// return. A last line without a newline is still written, and an empty log writes nothing.
void log_lines(const std::ostringstream& log) {
    std::istringstream lines(log.str());
    for (std::string line; std::getline(lines, line);) engine::write_line(line);
}

}  // namespace

void IMP_IMPRATF(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const QmcfileCycle& s,
                 const zivazo::hub::CorrTables& corr) {
    if (s.check_abort) s.check_abort();
    // Both spins of the 2l + 1 orbitals: l = 2 gives N = 10, and each shell matrix below is N by
    // N.
    const int N = 4 * l + 2;
    const double MU = s.chem;
    const int implev = corr.implev(l, atom);
    const bool save = corr.impinf(l, atom) == 2;

    fs::path path;
    const std::string name = settings_file_value({"<IMP_IMPRATF>", "ratfile", "! Path to RatFile", "<RATFILE>", s.rat_id},
                                                 s.folder, corr.impinfo(l, atom), corr.ninfo(l, atom), path);
    const fs::path rsc = in_folder(s.folder, name + "." + s.rsc_id);
    // The copy is written at the very end, but its place is checked here, before any solver time
    // is spent.
    if (save && !inside(s.folder, rsc))
        engine::TERMINATE("<IMP_IMPRATF>:: the RSCFILE " + rsc.string() + " lies outside the working folder " +
                          fs::absolute(s.folder).lexically_normal().string());
    if (implev != 11 && implev != 12 && implev != 21 && implev != 22 && implev != 30)
        engine::TERMINATE("<IMP_IMPRATF>:: implev " + std::string(implev == 0 ? "none" : std::to_string(implev)) +
                          " gives the solver no levels: use matlda, sunlda, matvdc, sunvdc or fixlev");

    clustersolver::RatFile f;
    f.path = path.string();
    f.shel.chem = MU;
    f.shel.Lorb = l;
    std::vector<Record> records;
    {
        // The scope ends with the reading, while the records live on: the copy at the end is made
        // by editing them.
        zivazo::InputFileScope scope(path.string());
        records = zivazo::read_records(path.string());
        scope.set_image(records);
        if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
            engine::TERMINATE("<RATFILE> format not recognized!");
        clustersolver::RAT_READRAT_CTRL(records, f);
        clustersolver::RAT_READRAT_MESH(records, f);
        clustersolver::RAT_READRAT_SHEL(records, f);
        clustersolver::RAT_READRAT_CLUS(records, f);
        clustersolver::RAT_READRAT_BLEV(records, f);
    }
    ShellSettings& sh = f.shel;
    check_shell_settings("<RATFILE>", sh, l, atom, corr);
    // The tens digit picks the solver: method 31 belongs to family 3. Family 2 takes neither of
    // the two baths built below.
    const int method = f.ctrl.method, family = method / 10;
    // The free atom's self-consistency gives no impurity solution: the pole
    // fit would run on arrays nothing filled.
    if (family == 1)
        engine::TERMINATE("<IMP_IMPRATF>:: method ratscf (RATFILE " + f.path +
                          ") solves the free atom, not the impurity: use shells, clsdr1 or clsdr2");
    const bool hopping_bath = family != 2 && f.clus.bathlev == 2;
    if (hopping_bath && s.tight_binding == nullptr)
        engine::TERMINATE("<IMPRATF>: HOPFILE must be given at the input (RATFILE " + f.path +
                          ", section clus: bathlev fixhop takes the bath from the hoppings)");
    const bool fitted_bath = family != 2 && f.clus.bathlev == 3;
    // The pole loop below fills N levels per pole and does not resize the energies. With l = 2 and
    // npld = 2 the file must therefore declare 20 bath levels.
    if (fitted_bath && f.bath.Nhyb != N * sh.npld)
        engine::TERMINATE("<IMPRATF>: Nhyb should be Npld*Ndim (RATFILE " + f.path + ": " + std::to_string(f.bath.Nhyb) +
                          " bath levels, npld = " + std::to_string(sh.npld) + ", " + std::to_string(N) +
                          " spin-orbitals)");
    // Poles 1 to npld are read below, so fewer would run past the stored ones; further poles are
    // left out of the bath.
    if (fitted_bath && p.delta_poles.position.count() < sh.npld)
        engine::TERMINATE("<IMP_IMPRATF>:: bathlev scfhyb (RATFILE " + f.path + ") asks for npld = " +
                          std::to_string(sh.npld) + " poles per spin-orbital; the cycle's hybridisation has " +
                          std::to_string(p.delta_poles.position.count()));

    // The cycle's mesh stays in force; the run's own settings.
    f.mesh = s.mesh;
    sh.verboc = 0;
    sh.chem = MU;
    sh.damp = s.damsig;

    // A reference into f, not a copy: what is done to E here is what the solver finds in its shell
    // settings.
    std::vector<cplx>& E = sh.ImpLev;
    const int c = sh.kcrd;
    harmonics::LIB_TRANSCUB(N, c, N, c, E);
    const RunLoopShell rl{l, atom, s.nspin, MU, &corr};
    // The run loop works on levels in c, so it stands between the change to c above and the change
    // to the solver's system below. Its double counting is kept for the second run loop.
    const ShellMatrix vdcrun = first_run_loop(rl, p, E);
    // Indices from 1, stored column by column: el(1, 2) is element N of E.
    auto el = [&](int i, int j) -> cplx& { return E[z(i - 1 + N * (j - 1))]; };
    for (int k = 1; k <= N; ++k) el(k, k) += MU;
    shell_matrices_to_system(N, c, E, 1, false);
    if (hopping_bath) {
        // The bath of the tight-binding model: its levels are the diagonal of
        // the on-site blocks, and the hoppings come back from c.
        const HoppingBath hb = HYBLEV(l, atom, c, *s.tight_binding, s.check_abort);
        // The energies keep the size the blev sections gave them, so the counts must agree before
        // the loop below writes hb.nbath of them.
        if (hb.nbath != f.bath.Nhyb)
            engine::TERMINATE("<IMPRATF>: Nhyb mismatch in HOPFILE (RATFILE " + f.path + ": " +
                              std::to_string(f.bath.Nhyb) + " bath levels in the blev sections; the HOPFILE " +
                              s.tight_binding->path + " couples " + std::to_string(hb.nbath) +
                              " bath spin-orbitals to the shell)");
        if (s.tight_binding->cluster_dos) s.tight_binding->cluster_dos(l, atom, sh.damp);
        std::vector<cplx>& V = f.bath.hybridization;
        V.assign(z(N) * z(hb.nbath), cplx(0.0));
        for (int k = 1; k <= hb.nbath; ++k) {
            f.bath.energy[z(k - 1)] = hb.e(k, k);
            for (int i = 0; i < N; ++i) V[z(i) + z(N) * z(k - 1)] = hb.vhyb[z(i) + z(N) * z(k - 1)];
        }
        // HYBLEV delivered the shell side in c; the minus sign undoes that. The bath side has code
        // 0 because its index runs over levels, not over one shell's harmonics.
        if (hb.nbath > 0) harmonics::LIB_TRANSCUB(N, -c, hb.nbath, 0, V);
    }
    if (fitted_bath) {
        // The bath of the cycle's hybridisation poles, in c: bath level
        // (q - 1) N + i at pole q's position of spin-orbital i, coupled to
        // that spin-orbital alone by the pole's coupling.
        const int npld = sh.npld, Nhyb = f.bath.Nhyb;
        std::vector<cplx>& V = f.bath.hybridization;
        V.assign(z(N) * z(Nhyb), cplx(0.0));
        for (int q = 1; q <= npld; ++q) {
            std::vector<cplx> coupling(z(N * N)), level(z(N * N));
            for (int j = 1; j <= N; ++j)
                for (int i = 1; i <= N; ++i) {
                    coupling[z(i - 1 + N * (j - 1))] = p.delta_poles.right(i, j, q);
                    level[z(i - 1 + N * (j - 1))] = p.delta_poles.position(i, j, q);
                }
            // The change to c must come before the diagonal is read, since it mixes the elements.
            // Off-diagonal and imaginary parts in c do not enter the bath.
            harmonics::LIB_TRANSCUB(N, c, N, c, coupling);
            harmonics::LIB_TRANSCUB(N, c, N, c, level);
            for (int i = 0; i < N; ++i) {
                // Counted from 0: with N = 6, pole q = 2 and i = 0 give k = 6, the first level
                // after the six of pole 1.
                const int k = (q - 1) * N + i;
                f.bath.energy[z(k)] = cplx(level[z(i + N * i)].real(), 0.0);
                V[z(i + N * k)] = cplx(coupling[z(i + N * i)].real(), 0.0);
            }
        }
        if (Nhyb > 0) harmonics::LIB_TRANSCUB(N, -c, Nhyb, 0, V);
    }
    // Done once, after the bath is chosen, to give it the same zero as the shell levels. With MU =
    // 0.5 a bath level at -1.0 enters at -0.5.
    for (cplx& eb : f.bath.energy) eb += MU;

    std::ostringstream log;
    atoms_mode::SolverResult r;
    if (family == 2) r = atoms_mode::RAT_SHELLS(f, s.meshes->zfrq, log);
    if (family == 3) r = atoms_mode::RAT_CLUSTER(f, s.meshes->zfrq, log);
    if (family == 4) atoms_mode::RAT_CLSDAR(method);
    if (family == 5)
        atoms_mode::RAT_CLSBEV([&s](std::string_view step) {
            // Without a memory tracker the step line still appears, with 0.0 for both memory
            // figures.
            double cpu = 0.0;
            zivazo::LIB_CPUTIME(cpu);
            engine::write_line(zivazo::step_line(step, "started ", cpu, s.memory ? s.memory->current() : 0.0,
                                                 s.memory ? s.memory->peak() : 0.0));
        });
    log_lines(log);

    QmcFile qf;
    qf.mesh = s.mesh;
    // Copied after E was shifted and transformed, so SIGRAT sees the levels the solver had; later
    // changes to E do not reach qf.
    qf.shel = sh;
    ImpurityWorkArrays w;
    QMC_ALLOCATE('A', qf, w);
    // NW is read from w, so the allocation has to come first.
    const int NW = w.nmsm, NPOL = sh.npol;
    atoms_mode::copy_leading_blocks(r, N, NW, w);
    const BathLevels bath = atoms_mode::cluster_bath(f, r);
    SIGRAT(qf, *s.meshes, w, &bath);

    // The second run loop expects levels and results in c, the system in which vdcrun was made.
    results_to_system(N, c, E, w, NPOL);
    second_run_loop(rl, {s.scheme, s.mesh.temp, s.meshes, NPOL, "<IMP_IMPRATF>"}, E, vdcrun, w, p, e);

    // The impurity problem with the levels and the bath it was solved with;
    // the RATFILE itself stays as it is.
    if (save) {
        zivazo::InputFileScope scope(path.string());
        scope.set_image(records);
        zivazo::Section ms = zivazo::open_section(records, "mesh");
        if (!ms.present()) ms = zivazo::open_section(records, "dmft");
        // The chemical potential is written as zero because the levels below are written relative
        // to MU; keeping the old value would count it twice.
        double zero = 0.0;
        if (ms.present())
            zivazo::READ_CHAR(ms, "chem", zero, zivazo::label40("! Chemical Potential"), zivazo::ItemMode::write);
        zivazo::Section ss = zivazo::open_section(records, "shel");
        std::vector<double> eloc(z(N));
        for (int k = 1; k <= N; ++k) eloc[z(k - 1)] = el(k, k).real() - MU;
        if (ss.present())
            zivazo::READ_CHAR(ss, "eloc(:)", std::span<double>(eloc),
                              l <= 1 ? zivazo::label40("! Local level energies") : std::string(40, ' '),
                              zivazo::ItemMode::write);
        // The bath used, level by level in the file's order: ebat relative to
        // MU and the real parts of the hybridisation in the shell's system.
        // The reader scales vhyb by vscl, so the written values are divided
        // by it: the copy reads back as the bath that was solved.
        const clustersolver::RatBath& bath = f.bath;
        // A copy, so that the change to c for writing leaves the solved bath as it is.
        std::vector<cplx> vc = bath.hybridization;
        if (bath.Nhyb > 0) harmonics::LIB_TRANSCUB(N, c, bath.Nhyb, 0, vc);
        std::size_t start = 0;
        int k = 0;
        for (const clustersolver::BathBlock& blk : bath.blocks) {
            zivazo::Section bs;
            if (start < records.size()) {
                bs = zivazo::open_section(std::span<Record>(records).subspan(start), "<section=blev", "<section=", "ok");
                // istart counts from the searched part, so it is added to the old start: 12 and
                // then 5 put the next search at 17. Once no section is found, the remaining blocks
                // are not searched for.
                start = bs.present() ? start + z(bs.istart) : records.size();
            }
            std::vector<double> ebat(z(blk.ndeg)), vhyb(z(N * blk.ndeg));
            // With vscl = 2 a coupling of 0.6 is written as 0.3; a zero scale divides by 1
            // instead.
            const double scale = blk.vscl != 0.0 ? blk.vscl : 1.0;
            // k runs on through all blocks and advances even when a block has no section to write
            // to, so later blocks still get their own levels. The couplings lie level by level, N
            // values each.
            for (int j = 0; j < blk.ndeg; ++j, ++k) {
                ebat[z(j)] = bath.energy[z(k)].real() - MU;
                for (int i = 0; i < N; ++i) vhyb[z(j * N + i)] = vc[z(i) + z(N) * z(k)].real() / scale;
            }
            if (!bs.present()) continue;
            zivazo::READ_CHAR(bs, "ebat(:)", std::span<double>(ebat),
                              blk.ndeg <= 6 ? zivazo::label40("! Bath  level energies") : std::string(40, ' '),
                              zivazo::ItemMode::write);
            zivazo::READ_CHAR(bs, "vhyb(:)", std::span<double>(vhyb), std::string(40, ' '), zivazo::ItemMode::write);
        }
        // The edited records go to the copy's path, not to the path they were read from.
        zivazo::ALIGN_COMMENTS(rsc.string(), records);
    }
    QMC_ALLOCATE('D', qf, w);
}

}  // namespace qmc_fits
