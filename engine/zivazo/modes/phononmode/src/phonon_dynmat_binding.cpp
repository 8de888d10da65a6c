/*
 * Binds the dynamical-matrix step and the result-file step of the response iteration to one shared
 * work object. The first step assembles the matrix from band sums and real-space pieces, solves
 * its eigenproblem and leaves the results in that object; the second writes them out, so it has to
 * run later. In epimat mode the matrix step does nothing and the file step takes its data from the
 * electron-phonon sums and Fermi-surface values instead.
 */
#include "phononmode/phonon_dynmat_binding.h"

#include "engine/run_stop.h"
#include "phonon_ptb/phonon_modes.h"
#include "phonon_ptb/qpoint_writers.h"
#include "supercond/file_plan.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace phononmode {

namespace {

// The shared state of the two entries: the binding and what the DynMat
// step left for the result files.
struct DynMatWork {
    // Fixed once the steps are bound; the steps read it through const references.
    DynMatBinding in;
    // Empty until the matrix step has run, which is how the PHNFILE step tells that it was called
    // too early.
    DynMatResults out;

    // Hands band on as a view, so whoever owns the sums has to keep them alive until BNDMAT
    // returns.
    phonon_ptb::DynMatRun run(const std::array<double, 3>& q,
                              std::span<const responsesums::DynamicalSums> band) const {
        phonon_ptb::DynMatRun r;
        r.LRTMODE = in.mode;
        r.FRCPUL = in.frcpul;
        r.natom = in.natom;
        r.q = q;
        r.ISORT = in.isort;
        r.SORTNAME = in.sortname;
        r.TASK = in.task;
        r.DYNBSUM = band;
        return r;
    }
};

}  // namespace

DynMatBinding dynmat_binding_input(const PhononModeRun& p, std::function<std::array<double, 3>()> q) {
    const zivazo::IniSettings& ini = p.d.ini;
    DynMatBinding b;
    b.mode = p.control.MODE;
    b.frcpul = ini.frcpul;
    b.phnflag = p.files.PHNFLAG;
    b.epiflag = p.files.EPIFLAG;
    // The storage check looked for base_of(phnfile) followed by the label up
    // to its first blank; the writer takes the label with its padding dropped.
    b.phnfile = supercond::base_of(p.d.lrt.phnfile);
    b.epifile = supercond::base_of(p.d.lrt.epifile);
    b.lwave = p.d.lrt.lwave;
    b.qvector = p.control.QVEC;
    b.q = std::move(q);
    b.natom = ini.natom;
    // Sorts are numbered from 1 here although atoms count from 0: an atom whose sort_of is 0 is
    // stored as 1. The range check in bind_dynamical_matrix relies on this.
    for (int a = 0; a < ini.natom; ++a) b.isort.push_back(ini.sort_of(a) + 1);
    for (const zivazo::SortSettings& s : ini.sorts) {
        // Names and masses are appended together, so one sort number indexes both lists.
        b.sortname.push_back(s.name);
        b.amas.push_back(s.amas);
    }
    b.task = p.ptbtask.iterations;
    return b;
}

// Validates the binding, then sets the steps its mode and sources allow. The returned pointer
// addresses only the results but shares ownership of the whole work object; the bound steps hold
// it too, so a caller may drop the pointer.
std::shared_ptr<DynMatResults> bind_dynamical_matrix(DynMatBinding in, PhononResponseSteps& steps) {
    // Three displacements per atom: 2 atoms need exactly 2 sort entries and at least 6 task
    // entries. Masses have to match the sort names one to one.
    if (in.natom < 1 || in.isort.size() != static_cast<std::size_t>(in.natom) ||
        in.task.size() < static_cast<std::size_t>(3 * in.natom) || in.amas.size() != in.sortname.size())
        engine::TERMINATE("<BNDMAT>:: the dynamical-matrix step was bound with " + std::to_string(in.natom) +
                          " atoms, " + std::to_string(in.isort.size()) + " sorts of atoms, " +
                          std::to_string(in.task.size()) + " task entries and " + std::to_string(in.amas.size()) +
                          " masses for " + std::to_string(in.sortname.size()) + " sorts.");
    for (int s : in.isort)
        if (s < 1 || static_cast<std::size_t>(s) > in.sortname.size())
            engine::TERMINATE("<BNDMAT>:: an atom of the dynamical-matrix step has sort " + std::to_string(s) +
                              " of " + std::to_string(in.sortname.size()) + ".");
    // The fallback copies steps.qpoint as it is now, so that step has to be set before this call
    // if the binding brings no q of its own.
    if (!in.q) in.q = steps.qpoint;

    auto work = std::make_shared<DynMatWork>();
    work->in = std::move(in);
    // Refers to the stored binding, because in has been moved from.
    const DynMatBinding& b = work->in;
    const bool epimat = b.mode == phonon_ptb::kModeEpimat;
    // An epimat run's BNDMAT returns at once: it needs no source.
    const bool bound = b.q && (epimat || (b.pieces && (b.mode != phonon_ptb::kModeDynmat || b.band_sums)));
    if (!bound) return std::shared_ptr<DynMatResults>(work, &work->out);

    steps.dynamical_matrix = [work] {
        const DynMatBinding& w = work->in;
        if (w.mode == phonon_ptb::kModeEpimat) return;
        const std::array<double, 3> q = w.q();
        // Stays empty outside dynmat mode, so the check below has nothing to visit and BNDMAT
        // receives no band terms.
        std::span<const responsesums::DynamicalSums> band;
        if (w.mode == phonon_ptb::kModeDynmat) band = w.band_sums();
        // Each panel has to hold 90 * natom * natom values, for example 360 for 2 atoms.
        for (const responsesums::DynamicalSums& panel : band)
            if (panel.natom != w.natom || panel.v.size() != static_cast<std::size_t>(90 * w.natom * w.natom))
                engine::TERMINATE("<BNDMAT>:: the band terms of the DelBnd pass hold " + std::to_string(panel.natom) +
                                  " atoms; the run has " + std::to_string(w.natom) + ".");
        // BNDMAT has to fill DYNQ first, since PHN_DYNEIG solves for the frequencies and
        // polarizations from it.
        phonon_ptb::BNDMAT(work->run(q, band), w.pieces(), work->out.DYNQ);
        phonon_ptb::PHN_DYNEIG(w.phnflag, w.natom, work->out.DYNQ, w.isort, w.amas, q, work->out.PHNFREQ,
                               work->out.PHNPOL);
    };
    // WRIEPI: the sums in spherical displacement components as PHN_SYMEPI
    // left them; the harmonics beyond the sums' last one (the second of
    // NHARM = 2 when lwave is 0) are zero.
    if (epimat && b.coupling_sums && b.fermi)
        steps.result_files = [work] {
            const DynMatBinding& w = work->in;
            // Returning before the sources are asked means that a run without EPIFILE never
            // reaches the stop for weights that were not made.
            if (w.epiflag != 1) return;
            const responsesums::ElectronPhononSums& e = w.coupling_sums();
            const std::size_t np = e.blocks();
            const int nharm = phonon_ptb::epi_harmonic_count(w.lwave);
            if (e.natom != w.natom || e.nlmm != lrt_chi::harmonic_products(w.lwave))
                engine::TERMINATE("<WRIEPI>:: the electron-phonon sums hold " + std::to_string(e.natom) + " atoms and " +
                                  std::to_string(e.nlmm) + " harmonic elements; the run has " + std::to_string(w.natom) +
                                  " and " + std::to_string(lrt_chi::harmonic_products(w.lwave)) + ".");
            const FermiSurfaceValues f = w.fermi();
            // One more than the number of harmonics up to lwave: 2 norms for lwave 0, 5 for lwave
            // 1, 10 for lwave 2.
            const std::size_t nnorm = static_cast<std::size_t>((w.lwave + 1) * (w.lwave + 1) + 1);
            if (f.norms.size() < nnorm)
                engine::TERMINATE("<WRIEPI>:: the Fermi-surface values hold " + std::to_string(f.norms.size()) +
                                  " harmonic norms; EPIFILE takes " + std::to_string(nnorm) + ".");
            // The vector starts zeroed and the sums are copied to its front, which leaves the
            // missing harmonics at zero. The copy needs episum to be no longer than np * (nharm +
            // 1).
            std::vector<phonon_ptb::cplx> hop(np * static_cast<std::size_t>(nharm + 1));
            std::copy(e.episum.begin(), e.episum.end(), hop.begin());
            phonon_ptb::CouplingFileContent c;
            c.atoms = {w.q(), w.natom, w.isort, w.sortname};
            c.LWAV = w.lwave;
            c.dos = f.dos;
            c.v2 = f.v2;
            c.norms = f.norms;
            c.EPIHOP = hop;
            c.EPITRA = e.epitrn;
            phonon_ptb::WRIEPI(w.epiflag, w.epifile, w.qvector, c);
        };
    // Outside epimat mode the PHNFILE step is bound only with epiflag 0; otherwise result_files
    // keeps what it held.
    if (!epimat && b.epiflag == 0)
        steps.result_files = [work] {
            const DynMatBinding& w = work->in;
            if (w.phnflag != 1) return;
            const DynMatResults& r = work->out;
            // The matrix is (3 * natom) squared: 36 entries and 6 frequencies for 2 atoms. DYNQ
            // may be longer, and only this first slot goes to the file.
            const std::size_t slot = static_cast<std::size_t>(9 * w.natom * w.natom);
            if (r.DYNQ.size() < slot || r.PHNFREQ.size() != static_cast<std::size_t>(3 * w.natom))
                engine::TERMINATE("<WRIPHN>:: PHNFILE was asked for before the DynMat step solved its eigenproblem.");
            phonon_ptb::PhononFileContent c;
            c.atoms = {w.q(), w.natom, w.isort, w.sortname};
            c.DYNQ = std::span<const phonon_ptb::cplx>(r.DYNQ).first(slot);
            c.PHNFREQ = r.PHNFREQ;
            c.PHNPOL = r.PHNPOL;
            phonon_ptb::WRIPHN(w.phnflag, w.phnfile, w.qvector, c);
        };
    return std::shared_ptr<DynMatResults>(work, &work->out);
}

}  // namespace phononmode
