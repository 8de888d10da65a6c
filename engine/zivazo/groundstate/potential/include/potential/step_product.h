#pragma once
// The interstitial potential times the step function, Σ_H Θ(H − G) V(H) for
// every plane wave G: the table it reads and the pair sum itself.  The table
// (Θ over the difference box, the box positions of the plane waves, the order
// the rows are summed in) depends only on the plane-wave set and the spheres,
// so a run builds it once and keeps it between calls.

#include "density/representation.h"
#include "engine/memory_book.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace numkernels {
class DifferenceBox;
class DifferenceConvolution;
}

namespace potential {

using density::cplx;

// Where each operation of the space group takes every plane wave of a list,
// with the phase of its translation: a function f of the group's symmetry
// has f(G) = phase(G, op) f(image(G, op)) for every operation.  Operations
// are numbered from 1.
class WaveImages {
public:
    virtual ~WaveImages() = default;
    // Different for every object made in the process: what a user of the
    // images has derived from them stays valid while the serial is the same.
    std::uint64_t serial() const { return serial_; }
    virtual int operations() const = 0;
    virtual int image(int g, int op) const = 0;
    virtual cplx phase(int g, int op) const = 0;
    // True when made for the plane waves 0 .. NPLW of `pw`.
    virtual bool made_for(const scfsetup::PlaneWaves& pw) const = 0;

protected:
    WaveImages();
    WaveImages(const WaveImages&) : WaveImages() {}
    WaveImages& operator=(const WaveImages&) { return *this; }

private:
    std::uint64_t serial_;
};

struct WaveStars;

class StepProduct {
public:
    // Stops the run (naming FULLPOT_AUX2) when a difference of two plane
    // waves is missing from the difference set, before anything is summed.
    StepProduct(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres);
    ~StepProduct();

    // True when `pw` and `spheres` hold exactly the values the table was
    // built from.  The plane waves are compared in full only when `pw` is
    // not the very set made by PLW2MSH that the table was built from.
    bool built_from(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres) const;

    std::size_t waves() const { return place_.size(); }

    // How the rows are summed: four neighbouring rows per instruction where
    // the processor has 256-bit vectors, two rows anywhere.  The sums are
    // the same to the last bit either way.
    enum class Width { widest, two_rows };

    // out[g·channels + c] = Σ_h Θ(K(h) − K(g)) v[h·channels + c], each sum
    // taken over h in order from h = 0 and each term rounded as the complex
    // product rounds it, so the result does not depend on how the rows are
    // grouped.  Channels 1, 2 or 4.
    void apply(std::span<const cplx> v, std::size_t channels, std::span<cplx> out, Width width = Width::widest) const;

    // The same product summed for one wave of each star only, the other
    // members taken from it with their phase: valid because Θ and a
    // symmetric v make a symmetric product.  Used when the images are closed
    // over the list of the table and every channel of v, and Θ on the list,
    // keep the symmetry to rounding; otherwise the full sum is taken.  The
    // members may differ from their own full sums in the last digits.
    // Returns true when the stars were used.  With the stars the table
    // keeps each star's Θ and phases summed at every representative, made
    // once per set of images, so a sum runs over the stars, not the waves
    // (unless that table would be larger than Θ's box).
    bool apply_by_stars(std::span<const cplx> v, std::size_t channels, std::span<cplx> out, const WaveImages& images) const;
    // True when the last stars made hold their summed weights.
    bool stars_weighed() const;

    // The sums of apply() through the Fourier box of the plane waves: Θ and
    // v multiplied on the box's real-space mesh and analysed back, the box
    // the smallest on which every difference K(h) − K(g) has its own point
    // (numkernels::DifferenceBox).  The pair sums
    // to rounding, at a cost of order P log P in the P box points instead of
    // N² in the N waves.  Θ on the mesh is made at the first call and kept.
    void apply_on_mesh(std::span<const cplx> v, std::size_t channels, std::span<cplx> out) const;

    // The product by the cheapest route to the pair sums: the stars'
    // weights when the images serve (as apply_by_stars), else the box
    // transform or the pair sums (over the stars' representatives when the
    // images serve), whichever costs less for this set.
    enum class Route { star_weights, star_rows, mesh, pair_sums };
    Route multiply(std::span<const cplx> v, std::size_t channels, std::span<cplx> out, const WaveImages* images) const;

    // The memory of the table and what it has kept (Θ's box, the positions,
    // the stars, the mesh), in bytes.
    std::size_t bytes() const;

private:
    // The inputs, kept to tell whether a later call may reuse the table.
    std::array<int, 3> h_{};
    std::uint64_t stamp_ = 0;
    std::vector<std::array<int, 3>> kvec_;
    std::vector<int> indg2_;
    std::vector<lattice::Vec3> g2plw_;
    scfsetup::SphereSet spheres_;

    // Θ at every vector of the difference set (by the set's own index).
    std::vector<cplx> th_;
    std::vector<std::ptrdiff_t> place_;  // box offset of each plane wave
    std::ptrdiff_t origin_ = 0;          // box position of the zero difference
    // What the pair sums read, made at their first use (a large cell takes
    // the Fourier box and never needs it).
    struct PairTable;
    mutable std::unique_ptr<const PairTable> pairs_;
    const PairTable& pair_table() const;
    // Θ at the difference-box position `box`, 0 off the set.
    cplx step_at(std::size_t box) const;
    // The stars of the last images used, with their serial.
    mutable std::unique_ptr<const WaveStars> stars_;
    mutable std::uint64_t stars_serial_ = 0;
    // The waves' differences and the Fourier box they need.
    std::unique_ptr<const numkernels::DifferenceBox> box_;
    // Θ on the real-space mesh of the Fourier box, made at the first use.
    mutable std::unique_ptr<const numkernels::DifferenceConvolution> mesh_;
    mutable std::vector<std::size_t> mesh_places_;

    // The stars of `images` when they serve v (closed over the list, Θ and
    // every channel symmetric to rounding); null otherwise.
    const WaveStars* stars_for(std::span<const cplx> v, std::size_t channels, const WaveImages& images) const;
    void sum_by_stars(const WaveStars& s, std::span<const cplx> v, std::size_t channels, std::span<cplx> out) const;
};

// The table of a run, rebuilt whenever the plane waves or spheres it is
// asked for differ from those it holds.
class StepProductCache {
public:
    // The table and what it keeps are held on `book` (may be null).
    explicit StepProductCache(engine::MemoryBook* book = nullptr) : held_(book) {}
    const StepProduct& table_for(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres);
    int builds() const { return builds_; }
    // Puts the table's present size on the book (after a product, which may
    // have made its stars or its mesh).
    void account();

private:
    std::unique_ptr<StepProduct> table_;
    int builds_ = 0;
    engine::MemoryHold held_;
};

}  // namespace potential
