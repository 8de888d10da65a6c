#pragma once
// The last step of a band pass: the one-centre density matrices, the Pulay
// force sums and the plane-wave pseudo-density are averaged over the
// operations of the space group.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "engine/memory_book.h"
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
    // The threads' work of the averaging is charged on it while it runs
    // (null: not counted).
    engine::MemoryBook* memory = nullptr;
};

// The plane wave each operation of the group takes every plane wave of the
// list to, and the phase of its translation: the same for every band pass
// of a run.  Made from the plane waves, the rotations, the translations and
// the lattice, and valid while those are the same; a rotated plane wave off
// the reciprocal lattice stops the run as BND_SYMTOS does.
//
// Operations with the same rotation and spin factors (a supercell's group
// repeats every rotation with each of its translations) take a wave to the
// same image and differ only in the phase: they form one class, kept as
// its image and the sum of its phases.  So the table grows with the waves
// times the rotations, not times the whole group, and the pseudo-density
// sums one term per class.  A class of one operation keeps that operation's
// own phase, so a group without repeated rotations gives the sums of the
// operations one by one, to the bit.
class PlaneWaveImages final : public potential::WaveImages {
public:
    explicit PlaneWaveImages(const SymmetrisationInputs& in);
    bool made_from(const SymmetrisationInputs& in) const;
    int operations() const override { return ngroup_; }
    bool made_for(const scfsetup::PlaneWaves& pw) const override;
    int image(int ig, int op) const override { return image_[at(ig, class_of(op))]; }
    // The operation's own phase (made again for an operation of a larger class).
    cplx phase(int ig, int op) const override;

    int classes() const { return nclass_; }
    // The class of operation op (from 1), numbered from 0 in the order of
    // their first operations; the first operation of class k.
    int class_of(int op) const { return class_of_[static_cast<std::size_t>(op - 1)]; }
    int first_of(int k) const { return first_[static_cast<std::size_t>(k)]; }
    // The image of wave ig under class k and the sum of its operations'
    // phases (in the order of the operations).
    int class_image(int ig, int k) const { return image_[at(ig, k)]; }
    cplx class_phase(int ig, int k) const {
        if (compact_) return wave_phase_[static_cast<std::size_t>(class_image(ig, k))];
        // Without translations the phase is exp(i 0), its zero signed.
        if (phase_.empty()) return {1.0, negative_zero_[at(ig, k)] != 0 ? -0.0 : 0.0};
        return phase_[at(ig, k)];
    }
    // Every class holds the same translations: one phase sum per wave.
    bool shared_translations() const { return compact_; }
    // Every class phase 1 (`class_phase` gives the sign of its zero imaginary part).
    bool unit_phases() const { return phase_.empty() && !compact_; }
    // The images of plane wave ig under classes 0, 1, ... side by side.
    const int* images_of(int ig) const { return image_.data() + at(ig, 0); }
    std::size_t bytes() const {
        return sizeof(int) * image_.size() + sizeof(cplx) * (phase_.size() + wave_phase_.size()) + negative_zero_.size() +
               sizeof(cplx) * d1_.size() + 3 * sizeof(double) * (gplw_.size() + trans_.size());
    }

private:
    std::size_t at(int ig, int k) const {
        return static_cast<std::size_t>(k) + static_cast<std::size_t>(nclass_) * static_cast<std::size_t>(ig);
    }
    cplx operation_phase(int ig, int op) const;
    // True when every class holds the same translations, up to lattice
    // vectors (then kept in shifts_, those of the first class).
    bool translations_repeat(const SymmetrisationInputs& in);
    // What they were made from.
    std::vector<std::array<double, 3>> gplw_;
    std::vector<cplx> d1_;
    std::vector<std::array<double, 3>> trans_;
    std::array<std::array<double, 3>, 3> rbas_{};
    std::vector<int> irgrp_;
    std::vector<cplx> uspin_;  // per operation, (s1, s2) with s2 fastest
    int ngroup_ = 0, nclass_ = 0;
    std::vector<int> class_of_, first_, class_size_;
    std::vector<int> image_;
    std::vector<cplx> phase_;
    std::vector<std::uint8_t> negative_zero_;
    // With the same translations in every class: the sum of their phases at
    // each wave (see the constructor), and the translations.
    bool compact_ = false;
    std::vector<cplx> wave_phase_;
    std::vector<std::array<double, 3>> shifts_;
};

// BND_SYMTOS: mode 2 takes the linear-response records of panel 1 and
// leaves the force sums alone.  A rotated plane wave off the reciprocal
// lattice means wrong symmetry data: the run stops naming it.
void BND_SYMTOS(int mode, BandPassArrays& a, const SymmetrisationInputs& in, BandArray<cplx>& rhopws);

}  // namespace bands
