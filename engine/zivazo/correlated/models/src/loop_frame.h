#pragma once
// What the model loops with a solver passed in share: the shell's level and
// band matrices in the input representation (where the band matrices are
// diagonal), the semicircle half-widths, the class averages over equivalent
// spin-orbitals, and the two lattice steps around the solver.

#include "models/mdl_input.h"
#include "models/mdl_state.h"
#include "qmc_fits/qmc_settings.h"

#include <cstddef>
#include <span>
#include <vector>

namespace models {

class LoopFrame {
public:
    // Refuses a spin-orbital whose band has no width (tpar = 0), naming it.
    LoopFrame(const MdlSettings& s, const qmc_fits::ShellSettings& sh);

    int n = 0;
    std::size_t block = 0;
    std::vector<cplx> eloc, tpar, vpar, econ;
    std::vector<double> t;

    std::span<cplx> slice(std::vector<cplx>& v, int k) const { return std::span<cplx>(v).subspan(std::size_t(k) * block, block); }
    void transform(std::span<cplx> m, int code) const;
    void average(std::span<cplx> m) const;
    // The new hybridisation of the model's lattice at the points 0..last.
    void lattice_hybridisation(int model, ModelArrays& a, std::span<const cplx> z, double chem, int last) const;
    // G, Sigma and the hybridisation of the points 0..last back from the
    // solver's harmonics to cubic ones.
    void back_to_cubic(ModelArrays& a, int last) const;

private:
    int crd_ = 0, runs_ = 0;
    std::vector<int> classes_;
};

}  // namespace models
