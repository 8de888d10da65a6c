/*
 * Drives the band step from the hoppings to the final summary. For each k-point it builds the
 * matrices, solves them and, on the band mesh, derives characters, spins and parities while the
 * eigenvectors are still in run.m. The work matrices in run.m are shared by every stage and reused
 * from point to point, while the energies stay in run for later steps. Optional steps come in as
 * callbacks, and several settings end the run early.
 */
#include "tbmodel/ftbands.h"

#include "bands/band_characters.h"
#include "tbmodel/band_characters.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/magnon_frames.h"
#include "tbmodel/model_bands.h"
#include "tbmodel/model_input.h"
#include "tbmodel/model_matrices.h"

#include "settings/hop_model.h"

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void call(const std::function<void()>& f) {
    if (f) f();
}

// FTB_FTBBND has to come last, because it solves copies of run.m.H and run.m.O, which FTB_FTBEXT
// rewrites for magnons.
void per_k(FtbRun& run, int p, int list) {
    FTB_HAMK(run, p, list);
    FTB_HUBSUM(run, p, list);
    FTB_DYNSUM(run, p, list);
    FTB_FTBEXT(run, p, list);
    FTB_FTBBND(run, p, list);
}

}  // namespace

FtbRun::FtbRun() = default;
FtbRun::~FtbRun() = default;

// Here p counts from 1, and a list other than LIST_BAND selects the weight mesh.
Vec3 FtbRun::kpoint(int p, int list) const {
    const Vec3& k = (list == LIST_BAND ? s.kband : s.kweight)[at(p - 1)];
    return {k[0] + s.kshift[0], k[1] + s.kshift[1], k[2] + s.kshift[2]};
}

// Code 'A' sizes the five work matrices and sets them to zero, 'D' releases them, and another code
// touches only the band arrays. Energies are reset when their size no longer fits; spins and
// parities are made only while empty.
void FTB_ALLOCATE(FtbRun& run, char code) {
    const int n = run.nroot();
    const std::size_t nn = at(n) * at(n);
    // The band arrays are made once and outlive the step.
    if (run.eband.size() != at(n) * at(run.nk(LIST_BAND))) run.eband.assign(at(n) * at(run.nk(LIST_BAND)), 0.0);
    if (run.eweight.size() != at(n) * at(run.nk(LIST_WEIGHT))) run.eweight.assign(at(n) * at(run.nk(LIST_WEIGHT)), 0.0);
    if (run.s.spin_vectors && run.spin.empty()) run.spin.assign(4 * at(n) * at(run.nk(LIST_BAND)), cplx{});
    if (run.s.parities && run.parity.empty()) run.parity.assign(at(n) * at(run.nk(LIST_BAND)), cplx{});
    if (code == 'A') {
        run.m.n = n;
        for (auto* a : {&run.m.H, &run.m.O, &run.m.Z, &run.m.G, &run.m.W}) a->assign(nn, cplx{});
    } else if (code == 'D') {
        for (auto* a : {&run.m.H, &run.m.O, &run.m.Z, &run.m.G, &run.m.W}) {
            // clear() alone would keep the capacity, so the shrink is what asks for the memory
            // back.
            a->clear();
            a->shrink_to_fit();
        }
    }
}

void FTB_FTBANDS(FtbRun& run, const FtbSteps& steps) {
    // 1. The hoppings of the modes that make them.
    switch (run.s.hopmod) {
        case HOPMOD_SIGN:
        case HOPMOD_MULT:
            FTB_MLTHOP(run);
            if (run.s.hppflag >= 1) call(steps.write_hoppings);
            break;
        case HOPMOD_KINT:
            if (run.s.hppflag >= 1) {
                FTB_ALLOCATE(run, 'A');
                for (int i = 1; i <= run.nk(LIST_BAND); ++i) {
                    FTB_READMAT(run, i);
                    GETHTB(i, 1, run.m.H, run.m.O,
                           steps.hoppings, run.hop->hop);
                }
                FTB_ALLOCATE(run, 'D');
            }
            break;
        case HOPMOD_DUMP: call(steps.write_hoppings); break;
        default: break;
    }
    // 2. A run that writes the hopping file makes no bands.
    if (run.s.hppflag >= 1) return;
    // 3.
    FTB_ALLOCATE(run, 'A');
    call(steps.correlated_indices);
    FTB_BNDPAR(run, steps.fat_path);
    // 4.
    if (run.s.hopmod != HOPMOD_FUNK) call(steps.print_model);
    // 5. The weight mesh, when it has more points and no stored bands replace it.
    if (run.nk(LIST_WEIGHT) > run.nk(LIST_BAND) && run.s.band_source <= 1) {
        // This mesh goes first, because the band loop below reuses the same matrices and the same
        // file records.
        for (int i = 1; i <= run.nk(LIST_WEIGHT); ++i) per_k(run, i, LIST_WEIGHT);
    }
    // 6.
    if (run.s.band_source == 2) call(steps.read_stored_bands);
    // 7. The band mesh.
    if (run.dmft_vectors) run.dmft_vectors->begin_list(LIST_BAND);
    // Each of the three routines after per_k reads the eigenvectors of point i, so they belong in
    // the same pass, before point i + 1 is solved.
    for (int i = 1; i <= run.nk(LIST_BAND); ++i) {
        per_k(run, i, LIST_BAND);
        FTB_FTBFAT(run, i, LIST_BAND);
        FTB_FRSSPIN(run, i, LIST_BAND);
        FTB_TRIMPAR(run, i, LIST_BAND);
        if (steps.k_sums) steps.k_sums(i, 0);
    }
    // 8. The DMFT schemes take the bands from here.
    if (run.s.hub_scheme > 2) {
        // The early return has to release the matrices itself, as the release further down is not
        // reached.
        FTB_ALLOCATE(run, 'D');
        return;
    }
    // 9.
    if (steps.write_tasks) steps.write_tasks(run.s.chem);
    FTB_ALLOCATE(run, 'D');
    // 10.
    if (run.s.lift <= 2) return;
    // 11 to 15.
    if (steps.fermi_level) steps.fermi_level(run);
    // The matrices come back filled with zeros, so the second pass of k_sums, marked by 1, does
    // not find the eigenvectors of the first pass in run.m.
    FTB_ALLOCATE(run, 'A');
    if (steps.k_sums)
        for (int i = 1; i <= run.nk(LIST_BAND); ++i) steps.k_sums(i, 1);
    FTB_ALLOCATE(run, 'D');
    call(steps.summary);
}

}  // namespace tbmodel
