/*
 * Accumulates the first-order electron density of a response pass, k-point by k-point and band
 * pair by band pair, for one energy panel at a time. For each visited pair of states the code
 * forms the sphere matrices, adds the interstitial ones, and then weights them with records of the
 * weight file into density matrices, plane-wave coefficients and orbital products. Part of these
 * sums waits in held columns, which are flushed before a density is read out. Several perturbation
 * components can share one visit, in which case the first supplies the tables, bands and
 * plane-wave images. response_band_pass at the end ties the steps together as callbacks for
 * band_response_pass.
 */
#include "bandmode/response_pass_sums.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_records.h"
#include "bandmode/response_work.h"
#include "engine/run_stop.h"
#include "lrt_loop/response_file_set.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_kernel/interstitial_matrices.h"
#include "lrt_kernel/wave_function_products.h"
#include "lrt_setup/bloch_sums.h"
#include "scfsetup/space_group_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>
#include <string>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The band mode's run task of the response pass: the first-order density.
constexpr int kTask = 2;

}  // namespace

// ipan is one-based while basis_positions takes it zero-based. The sort, atom, kappa and row
// numbers put into the result are all shifted to one-based.
lrt_setup::TailSumInputs response_tail_inputs(const BandPassWork& pass, const PlaneWaveSetup& pw, int ipan) {
    const potpar::OrbitalSetup& o = pass.orbitals();
    const potpar::BasisPositions positions = potpar::basis_positions(o, ipan - 1);
    lrt_setup::TailSumInputs tail;
    tail.envelopes = &pw.envelopes;
    tail.box = &pw.box;
    tail.ipan = ipan;
    tail.nfour = pw.ngtei();
    for (const auto& r : pw.interstitial.positions) tail.tau.push_back({r[0], r[1], r[2]});
    for (int s : o.atom_sort) tail.atom_sort.push_back(s + 1);
    for (int k = 0; k < positions.nkap; ++k)
        for (int a = 0; a < positions.natom; ++a)
            for (int L = 0; L < positions.nlm; ++L) {
                const int row = positions(L, a, k, 0);
                // A negative position marks a function that is not in the basis, so it gets no
                // orbital entry.
                if (row < 0) continue;
                // Splits the combined index into l and m. For L = 6 the loop stops at l = 2, since
                // 9 > 6, and m is 6 - 4 - 2 = 0; L = 3 gives l = 1 and m = 1.
                int l = 0;
                while ((l + 1) * (l + 1) <= L) ++l;
                tail.orbitals.push_back({a + 1, l, L - l * l - l, k + 1, row + 1});
            }
    // The loops above run by kappa, atom and L, which need not be the order of the matrix rows, so
    // the list is put in row order here.
    std::sort(tail.orbitals.begin(), tail.orbitals.end(),
              [](const lrt_setup::BasisOrbital& x, const lrt_setup::BasisOrbital& y) { return x.row < y.row; });
    return tail;
}

// Checks the file against the running pass before any record is read, and stops the run at the
// first difference. The band limits are one-based and inclusive.
WeightFile open_weight_file(const std::filesystem::path& wgtfile, const std::array<double, 3>& q, int first, int last,
                            int bands, int nspin, int npts) {
    WeightFile w;
    w.reader = std::make_unique<lrt_chi::WgtFileReader>(wgtfile);
    const lrt_chi::WgtHeader& h = w.reader->header();
    const std::string name = wgtfile.string();
    // Stops with both values in the message, so the user can see which run the file belongs to.
    const auto differs = [&name](const char* field, long long file, long long run) {
        if (file != run)
            engine::TERMINATE("The weight file " + name + " holds " + field + " " + std::to_string(file) +
                              "; the band pass has " + std::to_string(run) + ".");
    };
    // The weights pair k with k + q: a file of another wave vector would
    // pair the states with the wrong partners.
    for (int d = 0; d < 3; ++d)
        if (std::abs(h.q[at(d)] - q[at(d)]) > 1e-10) {
            const auto vec = [](const std::array<double, 3>& v) {
                char text[96];
                std::snprintf(text, sizeof text, "(%.6f, %.6f, %.6f)", v[0], v[1], v[2]);
                return std::string(text);
            };
            engine::TERMINATE("The weight file " + name + " holds q " + vec(h.q) + "; the band pass works at q " +
                              vec(q) + ".");
        }
    differs("first window band", h.empty, first);
    differs("last window band", h.filled, last);
    differs("bands", h.bands, bands);
    differs("spins", h.nspin, nspin);
    differs("k-points", h.npts, npts);
    // Window bands times spins: bands 3 to 6 with two spins give (6 - 3 + 1) * 2 = 8 states.
    const int states = (last - first + 1) * nspin;
    int lwave = -1;
    // The header's record_units count four bytes each. The harmonic order is found by trying 0 to
    // 8 and taking the first whose record length for this number of states equals the file's; -1
    // survives if none fits.
    for (int l = 0; l <= 8 && lwave < 0; ++l)
        if (lrt_chi::wgt_record_bytes(states, l) == 4LL * h.record_units) lwave = l;
    if (lwave < 0)
        engine::TERMINATE("The weight file " + name + " has records of " + std::to_string(4LL * h.record_units) +
                          " bytes, which fit no harmonic order for " + std::to_string(states) + " window states.");
    w.layout = std::make_unique<lrt_chi::WeightRecordLayout>(states, lwave);
    return w;
}

// set_up must run before hold, which measures the arrays that set_up has sized.
ResponsePassSums::ResponsePassSums(ResponsePassSumsInput in) : in_(std::move(in)), held_(in_.memory) {
    set_up();
    hold("LRT_DROBND");
}

// Opens the weights and sizes the sums in stages: the sphere matrices in every case, the
// interstitial arrays with plane waves, and the Bloch sums and orbital products only when keyt is
// not zero.
void ResponsePassSums::set_up() {
    if (!in_.pass || !in_.tables || !in_.sphere || !in_.records || !in_.read_radial)
        engine::TERMINATE("The response band sums were started without the band pass, its tables or the panel's set-up.");
    BandPassWork& pass = *in_.pass;
    const lrt_kernel::CoefficientLimits& lim = in_.tables->limits;
    const auto [first, last] = window();
    // The file is compared with the first panel's band count, whichever panel these sums are for.
    WeightFile weights = open_weight_file(in_.wgtfile, in_.q, first, last, pass.nband(1), lim.nspin, in_.tables->nkpt.at(0));
    file_ = std::move(weights.reader);
    layout_ = std::move(weights.layout);

    int lt = 0;
    for (int l : lim.lmaxt) lt = std::max(lt, l);
    lrt_kernel::FirstOrderDensityMatrices zero;
    // Sized by the largest tail l of all sorts, so one shape serves every atom: a largest l of 3
    // gives 16 harmonics.
    zero.nlm = (lt + 1) * (lt + 1);
    zero.natom = lim.natom();
    zero.nk = lim.nkap;
    for (auto& b : zero.b) b.assign(at(zero.nlm * zero.nlm * zero.natom * zero.nk * zero.nk), {});
    // One set per spin and spinor pair with the spin running fastest, the order that every index
    // of the form (ispin - 1) + nspin * (iorb - 1) below relies on.
    matrices_.assign(at(lim.nspin * lim.norbs), zero);

    // Without plane waves the interstitial arrays stay empty, so the other methods ask
    // plane_waves() before they use them.
    if (!plane_waves()) return;
    const PlaneWaveSetup& pw = *in_.plane_waves;
    const potpar::OrbitalSetup& o = pass.orbitals();
    // nplw is the highest index, so a column has nplw + 1 coefficients. One column is needed for
    // each spin and spinor pair.
    if (in_.nplw != pw.nplw || in_.dvstp.size() < at(in_.nplw + 1) * at(lim.nspin * lim.norbs))
        engine::TERMINATE("The response band sums were given an interstitial potential of " +
                          std::to_string(in_.dvstp.size()) + " values for " + std::to_string(pw.nplw + 1) +
                          " plane waves.");
    // Only scheme 2 reads the ground-state potential, so the other schemes may leave it empty.
    if (in_.lrt_scheme == 2 && in_.ground_vstp.size() < at(in_.nplw + 1) * at(lim.nspin * lim.norbs))
        engine::TERMINATE("The phonon band pass was given a ground-state interstitial potential of " +
                          std::to_string(in_.ground_vstp.size()) + " values for " + std::to_string(pw.nplw + 1) +
                          " plane waves.");
    positions_ = potpar::basis_positions(o, in_.ipan - 1);
    nb_ = positions_.nlmto;
    // The smaller of the two plane-wave limits; together with the element at index zero it gives
    // the ng + 1 entries of the table and of the product columns.
    const int ng = std::min(pw.nghan(), pw.ngtei());
    dps_.assign(at(in_.nplw + 1) * at(lim.nspin * lim.norbs), {});
    // The box is a copy of the set-up's, so the difference table is attached here without changing
    // the plane-wave set-up.
    box_ = pw.box;
    differences_ = numkernels::difference_table(box_, ng + 1);
    box_.differences = differences_;
    box_.tabulated = ng + 1;
    // With keyt zero no tail products are used: bloch_ and products_ stay empty, and the methods
    // below return or pass a dummy record in that case.
    if (pw.interstitial.keyt == 0) return;
    // The envelope tails beyond the Taylor sphere against the potential,
    // once for the panel; the products the k-sum keeps for LRT_DPSBND.
    const lrt_setup::TailSumInputs tail = response_tail_inputs(pass, pw, in_.ipan);
    // The records are kept in memory under their record number, from where read_bloch_record
    // serves them at each pair.
    lrt_setup::bloch_sum_records(tail, in_.q, in_.dvstp, in_.nplw, lim.nspin, lim.norbs,
                                 [this](std::int64_t r, std::span<const lrt_kernel::cplx> v) {
                                     bloch_[r].assign(v.begin(), v.end());
                                 });
    // Products of two orbitals take nb * nb elements, products of an orbital with a plane wave nb
    // * (ng + 1). x2 has the same shape as x1.
    lrt_kernel::OuterProductRecord empty;
    empty.w.assign(at(nb_ * nb_), {});
    empty.x1.assign(at(nb_ * (ng + 1)), {});
    empty.x2 = empty.x1;
    products_.assign(at(lim.nspin * lim.norbs), empty);
}

// Returns one-based inclusive band limits. An explicit range counts only if it starts above zero
// and is not reversed; otherwise the band pass's own window is used, so 0 and 0 mean the default.
std::pair<int, int> ResponsePassSums::window() const {
    if (in_.first_band > 0 && in_.last_band >= in_.first_band) return {in_.first_band, in_.last_band};
    return in_.pass->window_bands();
}

bool ResponsePassSums::plane_waves() const { return in_.plane_waves && in_.plane_waves->active(); }

ResponsePassSums::~ResponsePassSums() = default;

// Adds up the bytes of all arrays and reports them to the memory book under the routine's name. It
// is called again wherever arrays may have grown.
void ResponsePassSums::hold(std::string_view routine) const {
    double bytes = 0.0;
    // The element is used only inside sizeof and is never evaluated, so empty vectors can be added
    // too.
    const auto add = [&bytes](const auto& v) { bytes += static_cast<double>(v.size() * sizeof(v[0])); };
    for (const lrt_kernel::FirstOrderDensityMatrices& m : matrices_)
        for (const auto& b : m.b) add(b);
    add(dps_);
    add(differences_);
    for (const auto& [r, v] : bloch_) add(v);
    for (const lrt_kernel::OuterProductRecord& p : products_) {
        add(p.w);
        add(p.x1);
        add(p.x2);
    }
    for (const auto& slice : slices_)
        for (const auto& b : slice) add(b);
    for (const auto& k : kernels_) add(k);
    for (const auto& k : transposed_kernels_) add(k);
    for (const auto& k : ground_kernels_) add(k);
    for (const auto& c : matrix_columns_) bytes += static_cast<double>(c.bytes());
    for (const auto& c : interstitial_columns_) bytes += static_cast<double>(c.bytes());
    bytes += static_cast<double>(images_.bytes());  // its own images only: the others' are read in place
    // An unchanged total is not booked again, which keeps the calls made at every pair cheap.
    if (bytes == held_bytes_) return;
    held_bytes_ = bytes;
    held_.hold(engine::MemoryBook::megabytes(bytes), routine);
}

// Flushes first, so the caller sees all pairs added so far. Both arguments are one-based: with two
// spins, spin 1 of spinor pair 2 is entry 0 + 2 * 1 = 2.
const lrt_kernel::FirstOrderDensityMatrices& ResponsePassSums::density_matrices(int ispin, int iorb) const {
    flush_held_columns();
    return matrices_.at(at((ispin - 1) + in_.tables->limits.nspin * (iorb - 1)));
}

// Brings the columns that the pair sums hold back into the matrices, the plane-wave sums and the
// products. Every method that reads a density out calls it first; without it the pairs still held
// would be missing.
void ResponsePassSums::flush_held_columns() const {
    for (std::size_t n = 0; n < matrix_columns_.size(); ++n) matrix_columns_[n].flush(matrices_.at(n));
    const std::size_t column = at(in_.nplw + 1);
    for (std::size_t n = 0; n < interstitial_columns_.size(); ++n) {
        // A width of zero means nothing has been held for this spin and spinor pair, so there is
        // nothing to bring back.
        if (interstitial_columns_[n].width == 0) continue;
        // dps_ stores its columns one after the other, so entry n owns the nplw + 1 values from
        // column * n on.
        const std::span<lrt_kernel::cplx> out = std::span<lrt_kernel::cplx>(dps_).subspan(column * n, column);
        lrt_kernel::OuterProductRecord none;  // without the Taylor key the columns hold no record's products
        interstitial_columns_[n].flush(n < products_.size() ? products_[n] : none, out, &box_);
    }
}

// Single-component form: it wraps the arguments in a one-element span and calls the form below.
void ResponsePassSums::pair_matrices(const lrt_kernel::CoefficientPair& pair, int ipan, lrt_kernel::PairMatrix& dv,
                                     lrt_kernel::PairMatrix& dov, const lrt_kernel::PairMatrix* dv_start,
                                     const lrt_kernel::PairMatrix* dov_start) const {
    const ComponentMatrices one{this, &dv, &dov, dv_start, dov_start};
    pair_matrices(std::span<const ComponentMatrices>(&one, 1), pair, ipan);
}

// Builds one input per component and passes them to LRT_DELVEC in a single call. The coefficient
// tables are those of the first component, so all components must belong to the same tables.
void ResponsePassSums::pair_matrices(std::span<const ComponentMatrices> components,
                                     const lrt_kernel::CoefficientPair& pair, int ipan) {
    if (components.empty()) return;
    // Sized in full before the loop, because delvec stores pointers to these elements and a
    // growing vector would move them.
    std::vector<lrt_kernel::SphereMatrixInputs> inputs(components.size());
    std::vector<lrt_kernel::SphereComponent> delvec(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        const ComponentMatrices& x = components[c];
        if (!x.sums || !x.dv || !x.dov) engine::TERMINATE("The sphere matrices of a component were asked without its sums.");
        const ResponsePassSums* v = x.sums;
        const lrt_kernel::CoefficientLimits& lim = v->in_.tables->limits;
        lrt_kernel::SphereMatrixInputs& m = inputs[c];
        m.read_slice = [v](int ispin, int iorb) { v->read_slice(ispin, iorb); };
        m.records = v->in_.records;
        m.basis_code = [&lim](int l, int atom, int kappa, int) { return lim.basis_code(l, atom, kappa); };
        // Start matrices switch the component to scheme 2, and only if both are given; with one
        // alone they are ignored.
        if (x.dv_start && x.dov_start) {
            m.lrt_scheme = 2;
            m.dv_start = x.dv_start;
            m.dov_start = x.dov_start;
        }
        delvec[c] = {&m, x.dv, x.dov};
    }
    lrt_kernel::LRT_DELVEC(*components[0].sums->in_.tables, delvec, pair, ipan);
}

// Makes the one-centre blocks of a spin and spinor pair current in the records. The first request
// reads the file; later ones exchange buffers with the copy kept in slices_.
void ResponsePassSums::read_slice(int ispin, int iorb) const {
    const lrt_kernel::CoefficientLimits& lim = in_.tables->limits;
    const int n = (ispin - 1) + lim.nspin * (iorb - 1);
    // Consecutive requests for the same slice cost nothing.
    if (n == loaded_slice_) return;
    static constexpr const char* kBlocks[4] = {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT"};
    lrt_setup::ResponseArrays& r = *in_.records;
    // The resize must precede the references taken below, which it would otherwise leave dangling.
    if (slices_.size() < at(lim.nspin * lim.norbs)) slices_.resize(at(lim.nspin * lim.norbs));
    // The blocks of the loaded slice live in the records and its kept
    // entry holds a spare of their size; every other slice read so far has
    // its blocks in its kept entry.  A change of slice swaps the buffers
    // (the kernels only read the blocks), where a copy of all four blocks
    // at every pair's change of spin cost about what the products on them
    // do.
    std::array<std::vector<lrt_kernel::cplx>, 4>& kept = slices_.at(at(n));
    // Null before the first read, when the records hold no slice that would have to be put away.
    std::array<std::vector<lrt_kernel::cplx>, 4>* loaded = loaded_slice_ >= 0 ? &slices_.at(at(loaded_slice_)) : nullptr;
    // An empty first block means that this slice has not been read yet.
    if (kept[0].empty()) {
        // A read fills the same elements of the blocks for every slice, and
        // the radial integrals of its own (spin, spinor pair) only: the
        // loaded slice's blocks go to its entry first, and the read fills
        // the spare (whose other elements are those of every slice).
        if (loaded)
            for (int x = 0; x < 4; ++x) std::swap(r[kBlocks[x]].v, (*loaded)[at(x)]);
        in_.read_radial(ispin, iorb);
        // A copy and not a swap: the records must keep the blocks for use, and the kept entry
        // gains a buffer of the right size as the spare for later exchanges.
        for (int x = 0; x < 4; ++x) kept[at(x)] = r[kBlocks[x]].v;
        hold("LRT_DELVEC");
    } else {
        // Suppose slice A is loaded and B is wanted: the records hold A, entry B holds B and entry
        // A the spare. The first swap puts B in the records and A in entry B; the second moves A
        // to its own entry and the spare to entry B.
        for (int x = 0; x < 4; ++x) {
            std::swap(r[kBlocks[x]].v, kept[at(x)]);
            if (loaded) std::swap(kept[at(x)], (*loaded)[at(x)]);
        }
    }
    loaded_slice_ = n;
}

// Without plane waves only the flag is set and the rest keeps its defaults. Atom sorts are passed
// on one-based.
lrt_kernel::PlaneWaveImageInputs ResponsePassSums::image_inputs() const {
    lrt_kernel::PlaneWaveImageInputs im;
    if (!plane_waves()) {
        im.plane_waves = false;
        return im;
    }
    const PlaneWaveSetup& pw = *in_.plane_waves;
    const lrt_kernel::CoefficientLimits& lim = in_.tables->limits;
    im.envelopes = &pw.envelopes;
    for (const auto& r : pw.interstitial.positions) im.tau.push_back({r[0], r[1], r[2]});
    for (int s : in_.pass->orbitals().atom_sort) im.atom_sort.push_back(s + 1);
    im.qvec = {{in_.q[0], in_.q[1], in_.q[2]}};
    // The lambda refers to the limits inside the coefficient tables, so the tables must outlive
    // the returned inputs.
    im.basis_code = [&lim](int l, int atom, int kappa, int) { return lim.basis_code(l, atom, kappa); };
    return im;
}

// Single-component form of the method below.
void ResponsePassSums::interstitial_matrices(const lrt_kernel::CoefficientPair& pair, int ik, int icls, int ipan,
                                             lrt_kernel::PairMatrix& dv, int my, int iptb,
                                             lrt_kernel::PairMatrix* dv_bas, const lrt_kernel::PlaneWaveImages* known,
                                             std::vector<std::vector<lrt_kernel::cplx>>* ground_products) {
    const Component one{this, my, &dv, dv_bas};
    interstitial_matrices(std::span<const Component>(&one, 1), pair, ik, icls, ipan, iptb, known, ground_products);
}

// Works in three stages: obtain the pair's plane-wave images, add the plane-wave part through
// LRT_DELMAT, and, if keyt is not zero, the orbital products through LRT_WFPROD. It also leaves
// pair_images_ set in every component, which add_pair reads afterwards.
void ResponsePassSums::interstitial_matrices(std::span<const Component> components,
                                             const lrt_kernel::CoefficientPair& pair, int ik, int icls, int ipan,
                                             int iptb, const lrt_kernel::PlaneWaveImages* known,
                                             std::vector<std::vector<lrt_kernel::cplx>>* ground_products) {
    if (components.empty()) return;
    for (const Component& c : components)
        if (!c.sums || !c.dv) engine::TERMINATE("The interstitial matrices of a component were asked without its sums.");
    // The first component decides whether there is an interstitial part at all, and supplies the
    // tables, the images and the ground-state potential for the others.
    ResponsePassSums& first = *components[0].sums;
    if (!first.plane_waves()) return;
    const PlaneWaveSetup& pw = *first.in_.plane_waves;
    const lrt_kernel::CoefficientTables& t = *first.in_.tables;
    lrt_kernel::PlaneWaveImageInputs im = first.image_inputs();
    im.lrt_scheme = first.in_.lrt_scheme;
    // Images the caller already has are used in place, and LRT_OVRKQ is not called. Only their
    // address is kept, so they must live until add_pair has finished with this pair.
    if (known) {
        first.pair_images_ = known;
    } else {
        lrt_kernel::LRT_OVRKQ(t, im, pair, iptb, ik, icls, ipan, 1, first.images_);
        first.pair_images_ = &first.images_;
    }
    // The images do not depend on the component: the others read the
    // first's (which lives while the pair's sums are made) instead of a copy.
    for (std::size_t c = 1; c < components.size(); ++c) components[c].sums->pair_images_ = first.pair_images_;
    const lrt_kernel::PlaneWaveImages& images = *first.pair_images_;

    const int ng = std::min(pw.nghan(), pw.ngtei());
    // These vectors get their final size at once, since delmat below points into inputs and bas.
    std::vector<lrt_kernel::InterstitialInputs> inputs(components.size());
    std::vector<lrt_kernel::PairMatrix> bas(components.size());
    std::vector<lrt_kernel::InterstitialComponent> delmat(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        ResponsePassSums& v = *components[c].sums;
        lrt_kernel::InterstitialInputs& m = inputs[c];
        m.box = &v.box_;
        m.gplw = pw.gplw;
        m.ng = ng;
        m.alat = pw.envelopes.alat;
        m.dpvw = v.in_.dvstp;
        // The ground-state potential and its kernels come from the first component, as they are
        // the same for all of them, while dpvw and the kernels made from it are each component's
        // own.
        m.vpw = first.in_.ground_vstp;
        m.npot = v.in_.nplw + 1;
        m.lrt_scheme = v.in_.lrt_scheme;
        m.kept_kernels = &v.kernels_;
        m.kept_transposed_kernels = &v.transposed_kernels_;
        m.kept_ground_kernels = &first.ground_kernels_;
        m.ground_products = ground_products;
        // Known images and known ground products go together: a caller that passes the images also
        // vouches for the contents of ground_products.
        m.ground_products_known = known != nullptr;
        delmat[c] = {components[c].my, &m, components[c].dv, &bas[c]};
    }
    lrt_kernel::LRT_DELMAT(t, delmat, images, ipan);
    for (std::size_t c = 0; c < components.size(); ++c) {
        // Copied here for the case that keyt is zero and the method returns below; otherwise the
        // copy is repeated after LRT_WFPROD, which is handed the same matrix.
        if (components[c].dv_bas) *components[c].dv_bas = bas[c];
        // The kernels kept by the call may have taken memory, so each component books its size
        // anew.
        components[c].sums->hold("LRT_DELMAT");
    }

    if (pw.interstitial.keyt == 0) return;
    std::vector<lrt_kernel::OrbitalProductInputs> products(components.size());
    std::vector<lrt_kernel::ProductComponent> wfprod(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        ResponsePassSums& v = *components[c].sums;
        lrt_kernel::OrbitalProductInputs& w = products[c];
        w.taylor = true;
        w.ng = ng;
        w.tau = im.tau;
        const int nb = v.nb_;
        // Here lm, a, k and j are all one-based and j selects a block of nb rows: with nb = 20, j
        // = 2 and position 4 the index is 20 + 4 + 1 = 25.
        w.orbidx = [&v, nb](int lm, int a, int k, int j, int) {
            return (j - 1) * nb + v.positions_(lm - 1, a - 1, k - 1, 0) + 1;
        };
        w.basis_code = im.basis_code;
        w.read_bloch = [&v](long long r, std::span<lrt_kernel::cplx> values) { v.read_bloch_record(r, values); };
        w.alat = pw.envelopes.alat;
        w.gplw = pw.gplw;
        w.lrt_scheme = v.in_.lrt_scheme;
        w.read_phonon = v.in_.read_phonon;
        wfprod[c] = {components[c].my, &w, components[c].dv, &bas[c]};
    }
    lrt_kernel::LRT_WFPROD(t, wfprod, pair, images, iptb, ipan);
    for (std::size_t c = 0; c < components.size(); ++c)
        if (components[c].dv_bas) *components[c].dv_bas = bas[c];
}

// Stops the run if the record was never stored or is shorter than asked for. A longer record is
// accepted and its leading values are copied.
void ResponsePassSums::read_bloch_record(long long r, std::span<lrt_kernel::cplx> values) const {
    const auto it = bloch_.find(r);
    if (it == bloch_.end() || it->second.size() < values.size())
        engine::TERMINATE("The Bloch-sum record " + std::to_string(r) + " of the response pass is missing.");
    std::copy_n(it->second.begin(), values.size(), values.begin());
}

// Reads the weights of one pair without adding anything to the sums; out is resized to the
// layout's length.
void ResponsePassSums::weight_record(int ik, int icls, std::vector<double>& out) const {
    out.assign(at(static_cast<int>(layout_->reals)), 0.0);
    // Records are numbered from one, by k-point within each class. ik is zero-based and icls
    // one-based: with 10 k-points, ik = 3 of class 2 is record 10 + 3 + 1 = 14.
    file_->read(static_cast<std::int64_t>(icls - 1) * in_.tables->nkpt.at(0) + ik + 1, out);
}

// Fills the input of the pair sums, mostly with callbacks that refer to the arguments and to this
// object instead of copying them. The pair, both matrices and the band table must therefore stay
// alive and unchanged until DELTOS and DTOSINT have run.
void ResponsePassSums::pair_inputs(const lrt_kernel::CoefficientPair& pair, int ik, int icls,
                                   const lrt_kernel::PairMatrix& dv, const lrt_kernel::PairMatrix& dov,
                                   const PhononPairShift* shift, const bands::BandTable& bands,
                                   lrt_kernel::InterstitialPairSumInput& d) {
    const lrt_kernel::CoefficientTables& t = *in_.tables;
    const lrt_kernel::CoefficientLimits& lim = t.limits;
    const potpar::OrbitalSetup& o = in_.pass->orbitals();
    const auto [first, last] = window();
    lrt_kernel::BandPairSumInput& b = d;
    b.lrttask = in_.runtask_state;
    // Scheme 1 with my = 2 is the setting without a shift; a phonon shift replaces both and adds
    // its coefficient changes.
    b.lrtscheme = 1;
    b.my = 2;
    if (shift) {
        b.lrtscheme = 2;
        b.my = shift->my;
        b.dck_t1 = shift->dck_t1;
        b.dck_t2 = shift->dck_t2;
    }
    b.ik = ik;
    b.omega = in_.omega;
    b.ikq = t.kq(t.kq_index, ik, t.star_op.at(at(icls - 1)), in_.ipan);
    b.natom = lim.natom();
    b.nspin = lim.nspin;
    b.norbs = lim.norbs;
    b.nkap = lim.nkap;
    for (int s : o.atom_sort) b.atom_sort.push_back(s + 1);
    for (const auto& s : o.sorts) {
        b.lmaxb.push_back(s.lmaxb);
        b.lmaxt.push_back(s.lmaxt);
    }
    // A panel after the first has its bands all filled: no partner above
    // them, every band weighted as a filled one.
    const int top = in_.pass->nband(in_.ipan);
    // The magnon scheme's weights carry the imaginary part of the pairs'
    // resonance at the frequency (none at frequency zero).
    const int scheme = in_.lrt_scheme == lrt_scf::kMagnons ? lrt_scf::kMagnons : 1;
    // For a later panel the window runs from top + 1 to top and is thus empty: with 8 bands it
    // would be 9 to 8, which leaves all 8 below it.
    b.weights = in_.ipan == 1 ? lrt_setup::PairWeightSettings{lim.nspin, first, last, top, 1, in_.broad, scheme, in_.runtask_state}
                              : lrt_setup::PairWeightSettings{lim.nspin, top + 1, top, top, in_.ipan, in_.broad, scheme,
                                                              in_.runtask_state};
    b.record.assign(at(static_cast<int>(layout_->reals)), 0.0);
    file_->read(static_cast<std::int64_t>(icls - 1) * t.nkpt.at(0) + ik + 1, b.record);
    b.weights.norbs = lim.norbs;
    b.layout = layout_.get();
    // The sums count kappa from zero and basis_code from one, hence the k + 1 here and in the
    // coefficient lambda.
    b.in_basis = [&lim](int l, int a, int k) { return lim.basis_code(l, a, k + 1) != 0; };
    // Heads above the basis's lmax have no coefficient: the sums read them as 0.
    const auto coefficient = [](const lrt_kernel::SphereCoefficients& c) {
        return [&c](int lm, int a, int k, int s, int ibs) {
            return lm <= c.nlm() ? c(lm, a, k + 1, s, ibs) : lrt_kernel::cplx();
        };
    };
    b.cfk_b = coefficient(pair.vk_basis);
    b.cfk_t = coefficient(pair.vk_wave);
    b.cfq_b = coefficient(pair.vkq_basis);
    b.cfq_t = coefficient(pair.vkq_wave);
    b.ck_b_array = &pair.vk_basis;
    b.ck_t_array = &pair.vk_wave;
    b.cq_b_array = &pair.vkq_basis;
    b.cq_t_array = &pair.vkq_wave;
    b.bbm1 = [&dv](int q, int k) { return dv(q, k); };
    b.bbm2 = [&dov](int q, int k) { return dov(q, k); };
    b.eband = [&bands](int ibs, int k) { return bands(ibs, k); };
    // This lambda returns its matrices by value and flushes the held columns first, whereas held
    // below gives direct access to the stored set without a flush.
    b.read = [this](int ispin, int iorb) { return density_matrices(ispin, iorb); };
    b.write = [this, &lim](int ispin, int iorb, const lrt_kernel::FirstOrderDensityMatrices& m) {
        matrices_.at(at((ispin - 1) + lim.nspin * (iorb - 1))) = m;
    };
    b.held = [this, &lim](int ispin, int iorb) -> lrt_kernel::FirstOrderDensityMatrices& {
        return matrices_.at(at((ispin - 1) + lim.nspin * (iorb - 1)));
    };
    // Grown once and then kept from pair to pair, since the columns collect contributions until
    // flush_held_columns runs.
    if (matrix_columns_.size() < matrices_.size()) matrix_columns_.resize(matrices_.size());
    b.held_columns = [this, &lim](int ispin, int iorb) -> lrt_kernel::DensityMatrixColumns& {
        return matrix_columns_.at(at((ispin - 1) + lim.nspin * (iorb - 1)));
    };
    // The sphere part is complete at this point; the interstitial fields keep their defaults.
    if (!plane_waves()) return;
    const PlaneWaveSetup& pw = *in_.plane_waves;
    d.keyt = pw.interstitial.keyt;
    d.ngrec = std::min(pw.nghan(), pw.ngtei());
    d.gplw = pw.gplw;
    d.alat = pw.envelopes.alat;
    for (const auto& r : pw.interstitial.positions) d.tau.push_back({r[0], r[1], r[2]});
    // These are the images that interstitial_matrices left for this pair, so that method must have
    // run for the same pair before.
    const lrt_kernel::PlaneWaveImages& im = *pair_images_;
    d.xkpt = im.xk;
    d.xkqpt = im.xkq;
    d.box = &box_;
    d.ncolumn = in_.nplw + 1;
    d.nball = nb_;
    // In this callback k is zero-based, unlike in the one given to LRT_WFPROD, where one is
    // subtracted from k as well.
    d.iorb = [this](int lm, int a, int k) { return positions_(lm - 1, a - 1, k, 0) + 1; };
    d.pwk_a = [&im](int j, int s, int ibs) { return im.pwk(j, s, ibs); };
    d.pwk_b = [&im](int j, int s, int ibs) { return im.pwkq(j, s, ibs); };
    d.waves_a = &im.pwk;
    d.waves_b = &im.pwkq;
    // The moved waves are zero unless the phonon scheme replaces these callbacks below.
    d.pwq_a = d.pwq_b = [](int, int, int) { return lrt_kernel::cplx(); };
    // Scheme 2 is set above only when a shift was given, so shift is not null in this branch.
    if (d.lrtscheme == 2) {
        d.iptb = shift->iptb;
        d.pwq_a = [&im](int j, int s, int ibs) { return im.dpwk(j, s, ibs); };
        d.pwq_b = [&im](int j, int s, int ibs) { return im.dpwkq(j, s, ibs); };
        d.moved_waves_a = &im.dpwk;
        d.moved_waves_b = &im.dpwkq;
    }
    // n numbers the spin and spinor pairs from one, while products_ is indexed from zero.
    d.read_products = [this](int n) { return products_.at(at(n - 1)); };
    d.write_products = [this](int n, const lrt_kernel::OuterProductRecord& r) { products_.at(at(n - 1)) = r; };
    d.held_products = [this](int n) -> lrt_kernel::OuterProductRecord& { return products_.at(at(n - 1)); };
    if (interstitial_columns_.size() < at(lim.nspin * lim.norbs)) interstitial_columns_.resize(at(lim.nspin * lim.norbs));
    d.held_columns_of = [this](int n) -> lrt_kernel::InterstitialColumns& { return interstitial_columns_.at(at(n - 1)); };
}

// Single-component form of the method below.
void ResponsePassSums::add_pair(const lrt_kernel::CoefficientPair& pair, int ik, int icls,
                                const lrt_kernel::PairMatrix& dv, const lrt_kernel::PairMatrix& dov,
                                const PhononPairShift* shift) {
    const PairComponent one{this, &dv, &dov, shift};
    add_pair(std::span<const PairComponent>(&one, 1), pair, ik, icls);
}

// Adds one pair of k-points to the sums: DELTOS runs per component for the spheres, then DTOSINT
// once over all components for the interstitial. The matrices must be finished before, because
// both the sphere and the interstitial sums use them.
void ResponsePassSums::add_pair(std::span<const PairComponent> components, const lrt_kernel::CoefficientPair& pair,
                                int ik, int icls) {
    if (components.empty()) return;
    for (const PairComponent& c : components)
        if (!c.sums || !c.dv || !c.dov) engine::TERMINATE("The band-pair sums of a component were asked without its sums.");
    // One band table, of the first component's panel, serves every component, so all must be set
    // up for the same panel.
    const bands::BandTable bands = components[0].sums->in_.pass->panel_bands(components[0].sums->in_.ipan);
    // Each component's inputs; DELTOS on each.
    std::vector<lrt_kernel::InterstitialPairSumInput> inputs(components.size());
    // The inputs stay alive past this loop, because DTOSINT and the shift's Fourier sums below use
    // them again.
    for (std::size_t c = 0; c < components.size(); ++c) {
        const PairComponent& x = components[c];
        x.sums->pair_inputs(pair, ik, icls, *x.dv, *x.dov, x.shift, bands, inputs[c]);
        lrt_kernel::DELTOS(inputs[c]);
    }
    // The first component decides for the whole set. The loop below stops the run if a later
    // component lacks plane waves when the first has them.
    if (!components[0].sums->plane_waves()) return;
    // DTOSINT over all of them: the pair's weights and waves once.
    std::vector<lrt_kernel::InterstitialPairComponent> interstitial(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (!components[c].sums->plane_waves())
            engine::TERMINATE("The band-pair sums of a component without plane waves were asked beside one with them.");
        interstitial[c] = {&inputs[c], &components[c].sums->dps_};
    }
    lrt_kernel::DTOSINT(interstitial);
    for (std::size_t c = 0; c < components.size(); ++c) {
        ResponsePassSums& v = *components[c].sums;
        v.hold("DTOSINT");  // the Taylor records take their size at their first write
        const PhononPairShift* shift = components[c].shift;
        // Run after DTOSINT, with the same images and the weight record that was read into this
        // component's input.
        if (shift && shift->fourier_sums) shift->fourier_sums(*v.pair_images_, inputs[c].record, *v.layout_);
    }
}

// One full step for a pair whose coefficients are not yet known. The order is fixed: the
// coefficients feed the matrices, interstitial_matrices adds to dv and leaves the images, and
// add_pair needs both.
void ResponsePassSums::visit(int ik, int icls, int ipan, lrt_kernel::CoefficientPair& pair) {
    lrt_kernel::LRT_GETCOEF(*in_.tables, ik, icls, ipan, pair);
    lrt_kernel::PairMatrix dv, dov;
    pair_matrices(pair, ipan, dv, dov);
    interstitial_matrices(pair, ik, icls, ipan, dv);
    add_pair(pair, ik, icls, dv, dov);
}

// Returns the plane-wave coefficients of the density, one column of nplw + 1 values per spin and
// spinor pair, or an empty vector without plane waves.
std::vector<lrt_kernel::cplx> ResponsePassSums::interstitial_density() const {
    if (!plane_waves()) return {};
    flush_held_columns();
    // The tail contributions go into this copy, so dps_ itself keeps only the plain sums and a
    // second call starts from the same state.
    std::vector<lrt_kernel::cplx> dps = dps_;
    const PlaneWaveSetup& pw = *in_.plane_waves;
    if (pw.interstitial.keyt == 0) return dps;
    const lrt_kernel::CoefficientLimits& lim = in_.tables->limits;
    const potpar::OrbitalSetup& o = in_.pass->orbitals();
    lrt_kernel::InterstitialDensityInput d;
    d.keyt = pw.interstitial.keyt;
    d.runtask_state = in_.runtask_state;
    d.lrt_scheme = 1;
    d.my = 2;
    // In the band scheme the tails of the states at k + q are those of the
    // pass's q, the density's own wave vector.
    if (in_.lrt_scheme == 1) d.q = in_.q;
    // The phonon form needs both the scheme and the moving basis. If the basis is missing, scheme
    // 1 with my = 2 stays in force.
    if (in_.lrt_scheme == 2 && in_.moving_basis) {
        d.lrt_scheme = 2;
        d.my = in_.my;
        d.iptb = in_.iptb;
        d.q = in_.q;
        d.moving_basis = in_.moving_basis;
    }
    d.ipan = in_.ipan;
    d.natom = lim.natom();
    d.nspin = lim.nspin;
    d.norbs = lim.norbs;
    for (int s : o.atom_sort) d.atom_sort.push_back(s + 1);
    for (const auto& s : o.sorts) d.lmaxb.push_back(s.lmaxb);
    for (const auto& r : pw.interstitial.positions) d.tau.push_back({r[0], r[1], r[2]});
    d.nb = nb_;
    d.ngtei = pw.ngtei();
    d.nghan = pw.nghan();
    d.envelopes = &pw.envelopes;
    d.box = &pw.box;
    d.ncolumn = in_.nplw + 1;
    d.in_basis = [&lim](int l, int a, int k) { return lim.basis_code(l, a, k + 1) != 0; };
    d.orbidx = [this](int lm, int a, int k) { return positions_(lm - 1, a - 1, k, 0) + 1; };
    const int ipan = in_.ipan;
    // The sort s and ipan are one-based here but l and k are not, so only those two are lowered by
    // one.
    d.ngcut = [&pw, ipan](int l, int s, int k) { return pw.envelopes.channel(l, s - 1, k, ipan - 1).count; };
    d.products = [this](int n) { return products_.at(at(n - 1)); };
    lrt_kernel::LRT_DPSBND(d, dps);
    return dps;
}

// Replaces the contents of both outputs with zeros of the size given by shape, then has LRT_DROBND
// fill them from the density matrices and the sphere set-up.
void ResponsePassSums::sphere_density(std::vector<lrt_kernel::cplx>& radial, std::vector<lrt_kernel::cplx>& local) const {
    flush_held_columns();
    const lrt_kernel::CoefficientLimits& lim = in_.tables->limits;
    const potpar::OrbitalSetup& o = in_.pass->orbitals();
    const ResponseSphereSetup& set = *in_.sphere;
    bands::BandScratchFiles& records = in_.pass->density_records();
    radial.assign(in_.shape.radial_size(), {});
    local.assign(in_.shape.local_size(), {});

    lrt_kernel::SphereDensityInput d;
    d.shape = &in_.shape;
    for (const auto& s : o.sorts) d.lmaxt.push_back(s.lmaxt);
    d.nkap = lim.nkap;
    d.runtask_state = in_.runtask_state;
    d.in_basis = [&lim](int l, int a, int k) { return lim.basis_code(l, a, k + 1) != 0; };
    d.in_basis_sort = [&o, p = in_.ipan - 1](int l, int s, int k) { return o.is_basis(l, s - 1, k, p); };
    // Returns the set-up's functions by reference; the atom and spin are lowered to its zero-based
    // numbering, while k is already zero-based.
    d.functions = [&set](int a, int sigma, int k) -> const lrt_kernel::AugmentationFunctions& {
        return set.function(a - 1, sigma - 1, k);
    };
    d.density_matrices = [this](int ispin, int iorb) -> const lrt_kernel::FirstOrderDensityMatrices& {
        return density_matrices(ispin, iorb);
    };
    // The local matrices are the correlated shells' projections, of the
    // spin pair of the block.
    d.overlap_changes = [&set](int a, int ispin, int iorb) -> const lrt_setup::RadialOverlapChanges& {
        const std::size_t slot = set.slot(a - 1, ispin - 1);
        // Spinor pair 2 is the spin-flip block and has its own projections; any other value of
        // iorb reads the spin-diagonal ones.
        return iorb == 2 ? set.spin_flip_projection_changes.at(slot) : set.projection_changes.at(slot);
    };
    d.overlaps = [&set, &o](int s, int ispin, int iorb) -> const lrt_setup::RadialOverlaps& {
        // The sort runs fastest: with 3 sorts, sort 2 of spin 2 is at 1 + 3 * 1 = 4.
        const std::size_t slot = at((s - 1) + o.nsort() * (ispin - 1));
        return iorb == 2 ? set.spin_flip_projections.at(slot) : set.channels.at(slot).projections;
    };
    // The band pass's density matrices of the atom: DENBB, DENVB, DENBV and
    // DENVV one after the other, each by columns.
    d.ground_density = [&records, ipan = in_.ipan](int iorb, int ispin, int a, int k2, int k1) {
        lrt_kernel::GroundDensityRecord g;
        g.nb = records.layout().head_count(a);
        g.nt = records.layout().tail_count(a);
        const std::span<const lrt_kernel::cplx> r = records.density_record(records.denrec(iorb, ispin, a, k2, k1, ipan, 0), a);
        // With nb = 4 heads and nt = 9 tails the blocks have 16, 36, 36 and 81 elements and so
        // start at 0, 16, 52 and 88 of the record.
        const std::size_t sizes[4] = {at(g.nb * g.nb), at(g.nt * g.nb), at(g.nb * g.nt), at(g.nt * g.nt)};
        std::size_t from = 0;
        for (int w = 0; w < 4; ++w) {
            g.b[w].assign(r.begin() + static_cast<std::ptrdiff_t>(from), r.begin() + static_cast<std::ptrdiff_t>(from + sizes[w]));
            from += sizes[w];
        }
        return g;
    };
    lrt_kernel::LRT_DROBND(d, radial, local);
}

// Builds the sphere set-up of a panel and then the sums that work on it. The sums keep the
// addresses of setup, records and the tables, so the caller must keep all three alive and must not
// refill setup while the sums are still in use.
std::unique_ptr<ResponsePassSums> panel_response_sums(const PanelResponseInput& in, int ipan,
                                                      lrt_setup::ResponseArrays& records, ResponseSphereSetup& setup) {
    BandPassWork& pass = *in.pass;
    const potpar::OrbitalSetup& o = pass.orbitals();
    ResponseSphereInput si;
    si.setup = &o;
    si.potential = &pass.potential();
    si.parameters = &pass.parameters();
    si.response = in.potential;
    si.lmaxv = in.lmaxv;
    si.delrad = in.delrad;
    si.lrwf = in.lrwf;
    si.lrttask = in.runtask_state;
    // A fixed potential of the shells (rat-dmft's static self-energy) has
    // no first-order matrices: its change is V times the overlaps' change.
    si.hubbard = pass.static_shells() ? pass.static_shells() : pass.hubbard();
    si.fixed_shells = pass.static_shells() != nullptr;
    // Spinor orbitals reach every response pass; the phonon set-up takes
    // them without spin-orbit coupling only (lsco = none).
    si.spinor = true;
    // Must come before the sums are constructed, as they take this set-up. The panel is passed
    // zero-based here but one-based to the sums.
    setup = response_sphere_setup(si, ipan - 1, records, in.radial_file);
    ResponsePassSumsInput p;
    p.pass = &pass;
    p.tables = in.tables;
    p.sphere = &setup;
    p.records = &records;
    const lrt_setup::OneCentreSizes sizes = one_centre_sizes(o, ipan - 1);
    // The sizes, the file name and the task are captured by value because the callback outlives
    // this call; the records are captured by reference, since the read has to fill the caller's
    // arrays.
    p.read_radial = [&records, sizes, name = in.radial_file, task = in.runtask_state](int ispin, int iorb) {
        lrt_setup::LRT_DIRFILE(records, sizes, name, ispin, iorb, 'R', true, task);
    };
    p.wgtfile = in.wgtfile;
    p.q = in.q;
    p.broad = in.broad;
    p.omega = in.omega;
    p.runtask_state = in.runtask_state;
    p.shape = in.shape;
    p.ipan = ipan;
    p.first_band = in.first_band;
    p.last_band = in.last_band;
    // A negative nplw means a pass without plane waves: the pointer stays unset, and plane_waves()
    // in the sums is then false.
    if (in.nplw >= 0) {
        p.plane_waves = pass.plane_wave_setup();
        p.dvstp = in.potential->dvstp.data();
        p.nplw = in.nplw;
        p.lrt_scheme = in.lrt_scheme;
        p.ground_vstp = in.ground_vstp;
        p.read_phonon = in.read_phonon;
        p.my = in.my;
        p.iptb = in.iptb;
        p.moving_basis = in.moving_basis;
    }
    p.memory = in.memory;
    return std::make_unique<ResponsePassSums>(std::move(p));
}

// Sizes the work arrays for the largest need of any panel, so that one allocation lasts for the
// whole pass.
lrt_setup::ResponseDims response_pass_dims(const BandPassWork& pass, const std::vector<int>& lmaxv, int task) {
    const potpar::OrbitalSetup& o = pass.orbitals();
    lrt_setup::ResponseDims dims;
    dims.natom = o.natom();
    dims.nspin = o.nspin;
    dims.norbs = o.norbs;
    dims.lmbmax = o.lmaxbmax;
    dims.lmtvmax = o.lmaxtmax;
    // The tail limit must also cover the highest l of the potential, which may exceed that of the
    // orbitals.
    for (int l : lmaxv) dims.lmtvmax = std::max(dims.lmtvmax, l);
    dims.nkap = o.nkap.at(0);
    dims.iboff = {0};
    dims.nbfs = dims.nball = {pass.nband(1)};
    // The later panels' bands, all filled, for a pass over every panel.
    for (int p = 2; p <= o.npan; ++p) {
        dims.iboff.push_back(0);
        dims.nbfs.push_back(pass.nband(p));
        dims.nball.push_back(pass.nband(p));
        // The largest number of envelope indices wins: panels with 2 and 3 give arrays for 3.
        dims.nkap = std::max(dims.nkap, o.nkap.at(static_cast<std::size_t>(p - 1)));
    }
    dims.lrttask = task;
    return dims;
}

// Runs the pass of the band mode. It checks the inputs, allocates the records, and hands
// band_response_pass a set of callbacks that share the local variables declared here.
void response_band_pass(const ResponseBandPassInput& in) {
    if (!in.pass || !in.all_bands || !in.mesh || !in.q || !in.group || !in.work)
        engine::TERMINATE("The response band pass LrtBnd was started without the band pass, its records or the tables of q.");
    BandPassWork& pass = *in.pass;
    ResponseWork& work = *in.work;
    // Clears the density of an earlier pass, because the panels below add theirs to it one after
    // the other.
    work.clear_pass_density();
    const int nplw = work.files()->setup().waves.nplw;
    const PlaneWaveSetup* waves = pass.plane_wave_setup();
    // A negative nplw in the files asks for no plane waves. Otherwise the band pass must have an
    // active set-up with exactly the same number, since the coefficients are matched by position.
    if (nplw >= 0 && (!waves || !waves->active() || waves->nplw != nplw))
        engine::TERMINATE("The response files hold " + std::to_string(nplw + 1) +
                          " plane waves; the band pass has no plane-wave set-up of that size.");

    const lrt_kernel::CoefficientTables tables =
        coefficient_tables(pass, in.all_bands, *in.mesh, *in.q, *in.group, kTask, in.first_band, in.last_band);
    lrt_setup::ResponseArrays records;
    records.LRT_ALLOCATE('A', response_pass_dims(pass, in.lmaxv, kTask), in.memory);

    // Filled by read_potentials and used by setup, so the potentials have to be read before any
    // panel is set up.
    const lrt_chi::ResponsePair* potential = nullptr;
    ResponseSphereSetup setup;
    std::unique_ptr<ResponsePassSums> sums;
    // Shared by the callbacks below: kernel and band_pair_weights read the coefficients from it,
    // so both must be called for the pair it currently holds.
    lrt_kernel::CoefficientPair pair;
    // Written by kernel and read by band_pair_weights, which must therefore follow it for each
    // pair.
    lrt_kernel::PairMatrix dv, dov;
    BandResponsePassSteps s;
    s.panel_parameters = [&pass](int ipan) { pass.response_parameters(ipan); };
    s.read_potentials = [&](int, int) { potential = &work.read_pass_potential(); };
    s.setup = [&](int, int, int ipan) {
        PanelResponseInput p;
        p.pass = &pass;
        p.tables = &tables;
        p.potential = potential;
        p.lmaxv = in.lmaxv;
        p.delrad = in.delrad;
        p.lrwf = in.lrwf;
        p.runtask_state = kTask;
        p.radial_file = in.radial_file;
        p.wgtfile = work.names().wgtfile;
        p.broad = in.broad;
        p.shape = work.pass_sphere_shape();
        p.nplw = nplw;
        p.first_band = in.first_band;
        p.last_band = in.last_band;
        // The old sums go first for two reasons: they point to the set-up that the next call
        // overwrites, and their memory is freed before the new panel's arrays are made.
        sums.reset();
        sums = panel_response_sums(p, ipan, records, setup);
    };
    s.kernel = [&](int, int, int ik, int icls, int ipan) {
        // The sphere matrices come first, and the interstitial part then goes into the same dv.
        sums->pair_matrices(pair, ipan, dv, dov);
        sums->interstitial_matrices(pair, ik, icls, ipan, dv);
    };
    s.band_pair_weights = [&](int, int, int ik, int icls, int) { sums->add_pair(pair, ik, icls, dv, dov); };
    s.accumulate_density = [&](int, int, int) {
        std::vector<lrt_kernel::cplx> radial, local;
        sums->sphere_density(radial, local);
        const std::vector<lrt_kernel::cplx> dps = sums->interstitial_density();
        // The pass's sums are complete (the band mode's pass has one
        // perturbation): their held columns and tables go before the
        // first-order files are read and written back, which would
        // otherwise stand on top of them at the pass's memory peak.
        sums.reset();
        // Uses only the three local copies, so it can run after the sums have been released.
        work.add_pass_density(radial, local, dps);
    };
    s.delete_records = [&](int, int, int) {
        // Usually a repeat, as accumulate_density has already released them; resetting an empty
        // pointer does nothing.
        sums.reset();
        std::error_code ec;
        // With the error code a failed removal does not throw, and a file that does not exist is
        // no error, so the pass goes on in either case.
        std::filesystem::remove(in.radial_file, ec);
    };
    s.symmetrise = [&work] { work.symmetrise(); };
    band_response_pass(tables, *in.q, kTask, s, pair);
}

}  // namespace bandmode
