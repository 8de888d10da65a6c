#pragma once
// The last step of a band pass: the one-centre density matrices, the Pulay
// force sums and the plane-wave pseudo-density are averaged over the
// operations of the space group.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "potential/step_product.h"

#include <array>
#include <cstdint>
#include <memory>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}
namespace scfsetup {
struct PlaneWaves;
}

namespace bands {

class PlaneWaveImages;

struct SymmetrisationInputs {
    const ScratchLayout* layout = nullptr;
    BandScratchFiles* scratch = nullptr;
    std::vector<const PanelBasis*> panels;               // the basis of each panel
    const numkernels::SpaceGroup* group = nullptr;       // IROT, IATOP, USPIN
    const harmonics::RotationData* rotations = nullptr;  // DROT
    // Translation of each operation, Cartesian in units of the lattice
    // constant, as the phase exp(2 pi i TRANS . G') of the pseudo-density.
    std::vector<std::array<double, 3>> trans;
    const scfsetup::PlaneWaves* plane_waves = nullptr;   // GPLW, INDG
    // Vectors whose scalar products with a plane wave give its integer
    // coordinates.
    std::array<std::array<double, 3>, 3> rbas{};
    // Where the operations take each plane wave, kept between the passes of
    // a run (null: made for this call alone).
    std::unique_ptr<PlaneWaveImages>* images = nullptr;
};

// The plane wave each operation of the group takes every plane wave of the
// list to, and the phase of its translation: the same for every band pass
// of a run.  Made from the plane waves, the rotations, the translations and
// the lattice, and valid while those are the same; a rotated plane wave off
// the reciprocal lattice stops the run as BND_SYMTOS does.
class PlaneWaveImages final : public potential::WaveImages {
public:
    explicit PlaneWaveImages(const SymmetrisationInputs& in);
    bool made_from(const SymmetrisationInputs& in) const;
    int operations() const override { return ngroup_; }
    bool made_for(const scfsetup::PlaneWaves& pw) const override;
    int image(int ig, int op) const override { return image_[at(ig, op)]; }
    cplx phase(int ig, int op) const override {
        // Without translations the phase is exp(i 0), its zero signed.
        if (phase_.empty()) return {1.0, negative_zero_[at(ig, op)] != 0 ? -0.0 : 0.0};
        return phase_[at(ig, op)];
    }
    // Every phase 1 (`phase` gives the sign of its zero imaginary part).
    bool unit_phases() const { return phase_.empty(); }
    // The images of plane wave ig under operations 1, 2, ... side by side.
    const int* images_of(int ig) const { return image_.data() + at(ig, 1); }

private:
    std::size_t at(int ig, int op) const {
        return static_cast<std::size_t>(op - 1) + static_cast<std::size_t>(ngroup_) * static_cast<std::size_t>(ig);
    }
    // What they were made from.
    std::vector<std::array<double, 3>> gplw_;
    std::vector<cplx> d1_;
    std::vector<std::array<double, 3>> trans_;
    std::array<std::array<double, 3>, 3> rbas_{};
    int ngroup_ = 0;
    std::vector<int> image_;
    std::vector<cplx> phase_;
    std::vector<std::uint8_t> negative_zero_;
};

// BND_SYMTOS: mode 2 takes the linear-response records of panel 1 and
// leaves the force sums alone.  A rotated plane wave off the reciprocal
// lattice means wrong symmetry data: the run stops naming it.
void BND_SYMTOS(int mode, BandPassArrays& a, const SymmetrisationInputs& in, BandArray<cplx>& rhopws);

}  // namespace bands
