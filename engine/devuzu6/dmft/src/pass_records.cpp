/*
 * Moves the band matrices, pole energies and orbital projections of a DMFT pass between memory and
 * record files. BandRecords cuts H and S into spin blocks, one record per block, and puts them
 * together again on reading. VUR_GRFEIG handles one k-point and frequency index: it copies the
 * pencil's eigenvalues into PoleTables, reads the band matrices back for their expectation values,
 * and writes one projection record per state through ProjectionRecords. The band records of a
 * k-point must therefore be written before that call.
 */
#include "dmft_pass/pass_records.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "potpar/record_file.h"

#include <cstddef>

namespace devuzu6 {
namespace {

std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

}  // namespace

BandRecords::BandRecords(const PassSettings& s, const PassLayout& layout, std::string path)
    : s_(&s), layout_(&layout),
      file_(std::make_unique<potpar::RecordFile>(std::move(path), static_cast<std::int64_t>(layout.slot57_record_bytes()),
                                                 -1)) {}

BandRecords::~BandRecords() = default;

// Both matrices are column-major over nspin * nbas, the orbital running fastest inside a spin.
// Blocks without a record are dropped: with norbs = 1 nothing between different spins is kept.
void BandRecords::put(int k, bool own_list, std::span<const cplx> hb, std::span<const cplx> sb) {
    const int nb = s_->nbas, nband = s_->nspin * nb;
    if (hb.size() < sz(nband) * sz(nband) || sb.size() < sz(nband) * sz(nband))
        engine::stop_in("BandRecords", {"The band matrices are smaller than the band basis."});
    std::vector<cplx> rec(2 * sz(nb) * sz(nb));
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp) {
            // iso = 1 takes the diagonal spin block, iso = 2 the one coupling to the other spin:
            // for nspin = 2, sp = 1 gives block (1, 2) and sp = 2 gives block (2, 1).
            const int r = sp, c = iso == 1 ? sp : s_->nspin - sp + 1;
            for (int q = 1; q <= nb; ++q)
                for (int p = 1; p <= nb; ++p) {
                    const std::size_t band = sz((r - 1) * nb + p - 1) + sz(nband) * sz((c - 1) * nb + q - 1);
                    rec[sz(p - 1) + sz(nb) * sz(q - 1)] = hb[band];
                    // S follows H in the same record, nb * nb elements further on; get relies on
                    // this offset.
                    rec[sz(nb) * sz(nb) + sz(p - 1) + sz(nb) * sz(q - 1)] = sb[band];
                }
            file_->write(layout_->slot57_record(k, iso, sp, own_list), rec);
        }
}

void BandRecords::get(int k, bool own_list, std::vector<cplx>& hb, std::vector<cplx>& sb) const {
    const int nb = s_->nbas, nband = s_->nspin * nb;
    // The zero fill matters for two spins with norbs = 1, where no record covers the off-diagonal
    // spin blocks.
    hb.assign(sz(nband) * sz(nband), cplx(0.0));
    sb.assign(hb.size(), cplx(0.0));
    std::vector<cplx> rec(2 * sz(nb) * sz(nb));
    for (int iso = 1; iso <= s_->norbs; ++iso)
        for (int sp = 1; sp <= s_->nspin; ++sp) {
            file_->read(layout_->slot57_record(k, iso, sp, own_list), rec);
            const int r = sp, c = iso == 1 ? sp : s_->nspin - sp + 1;
            for (int q = 1; q <= nb; ++q)
                for (int p = 1; p <= nb; ++p) {
                    const std::size_t band = sz((r - 1) * nb + p - 1) + sz(nband) * sz((c - 1) * nb + q - 1);
                    hb[band] = rec[sz(p - 1) + sz(nb) * sz(q - 1)];
                    sb[band] = rec[sz(nb) * sz(nb) + sz(p - 1) + sz(nb) * sz(q - 1)];
                }
        }
}

PoleTables::PoleTables(const PassLayout& layout, int nkp_, int nmsb_, engine::MemoryBook* memory)
    : m(layout.order()), nkp(nkp_), nmsb(nmsb_), memory_(memory) {
    // The frequency index runs from 0 to nmsb + 1, hence two slots more than nmsb.
    const std::size_t per_k = sz(m) * sz(nkp), slots = sz(nmsb + 2);
    eigg.assign(per_k * slots, cplx(0.0));
    bham.assign(per_k * slots, cplx(0.0));
    bnorm.assign(per_k, cplx(0.0));
    ebndg.assign(per_k, cplx(0.0));
    // Sixteen bytes per complex number, for two tables with frequency slots and two without: m =
    // 8, nkp = 10 and nmsb = 2 give 2 * 320 + 2 * 80 = 800 numbers, 12800 bytes.
    mb_ = engine::MemoryBook::megabytes(16.0 * static_cast<double>(2 * per_k * slots + 2 * per_k));
    if (memory_) memory_->add(mb_, "VUR_GRFOPEN");
}

PoleTables::~PoleTables() {
    // Gives back the figure booked by the constructor, so the book must outlive the tables.
    if (memory_) memory_->release(mb_);
}

ProjectionRecords::ProjectionRecords(const PassLayout& layout, std::string path)
    : layout_(&layout),
      file_(std::make_unique<potpar::RecordFile>(std::move(path), static_cast<std::int64_t>(layout.slot53_record_bytes()),
                                                 -1)) {}

ProjectionRecords::~ProjectionRecords() = default;

void ProjectionRecords::put(int i, int s, int v, int k, int ie, const ProjectionRecord& r) {
    // The piece order is the record's layout and must stay the same as in get.
    const std::span<const cplx> pieces[4] = {r.xh, r.lh, r.xt, r.lt};
    file_->write(layout_->slot53_record(i, s, v, k, ie), pieces);
}

ProjectionRecord ProjectionRecords::get(int i, int s, int v, int k, int ie) const {
    ProjectionRecord r;
    const std::size_t n = sz(layout_->norb());
    // The vectors need their final length before the spans are formed, because a span keeps the
    // pointer and size it was built from.
    r.xh.resize(n);
    r.lh.resize(n);
    r.xt.resize(n);
    r.lt.resize(n);
    const std::span<cplx> pieces[4] = {r.xh, r.lh, r.xt, r.lt};
    file_->read(layout_->slot53_record(i, s, v, k, ie), pieces, false);
    return r;
}

void VUR_GRFEIG(const PassSettings& s, const PassLayout& layout, const PencilPoles& poles, int k, int ie, int nmsb,
                int method, const BandRecords& bands, PoleTables& tables, ProjectionRecords& slot53) {
    if (method != 0)
        engine::stop_in("VUR_GRFEIG", {"The tail projections of the LMTO methods are not available in this build."},
                        "LMTO DMFT pass is not available in this build.");
    const int m = layout.order(), mb = s.nbas + layout.nextra();
    if (poles.m != m) engine::stop_in("VUR_GRFEIG", {"The pencil's order does not match the k-matrix of the pass."});
    // In this case the poles do not depend on the frequency, so the one call at ie = 0 fills every
    // slot from 0 to nmsb + 1; otherwise a call fills slot ie alone.
    const bool rat_static = ie == 0 && s.scheme == 4;
    for (int n = 1; n <= m; ++n) {
        const cplx w = poles.e[sz(n - 1)];
        for (int j = rat_static ? 0 : ie; j <= (rat_static ? nmsb + 1 : ie); ++j) tables.EIGG(n, k, j) = w;
        // EBNDG has no frequency slot: it takes the poles at either end of the index range, and
        // the later of the two calls stays.
        if (ie == 0 || ie == nmsb + 1) tables.EBNDG(n, k) = w;
    }

    std::vector<cplx> hb, sb;
    bands.get(k, true, hb, sb);
    std::vector<int> rows;
    // Maps the band basis to rows of the pencil, where each spin also has nextra further rows:
    // with nbas = 4 and nextra = 3, spin 2 starts at row 8, not 5.
    for (int sp = 1; sp <= s.nspin; ++sp)
        for (int p = 1; p <= s.nbas; ++p) rows.push_back((sp - 1) * mb + p);
    const std::vector<cplx> h = band_expectations(poles, hb, rows), o = band_expectations(poles, sb, rows);
    for (int n = 1; n <= m; ++n) {
        for (int j = rat_static ? 0 : ie; j <= (rat_static ? nmsb + 1 : ie); ++j) tables.BHAM(n, k, j) = h[sz(n - 1)];
        tables.BNORM(n, k) = o[sz(n - 1)];
    }

    for (int j = 1; j <= s.norbs; ++j)
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int i = 1; i <= mb; ++i) {
                // States are numbered with the spin running fastest: nspin = 2, i = 3 and sp = 2
                // give n = 6. Without spin-orbit coupling a state has components in its own spin
                // only, so v follows sp.
                const int n = s.nspin * (i - 1) + sp, v = s.norbs == 1 ? sp : j;
                const std::size_t col = sz(m) * sz(n - 1);
                ProjectionRecord r;
                // The nesting of tail, atom, l and m fixes the order of the orbitals within a
                // record; a reader has to walk them in the same way.
                for (int t = 1; t <= s.nkap; ++t)
                    for (int a = 1; a <= s.natom; ++a) {
                        if (s.correlated_atom[sz(a - 1)] == 0) continue;
                        const int lmax = s.sort_lmaxb[sz(s.atom_sort[sz(a - 1)] - 1)];
                        for (int l = 0; l <= lmax; ++l) {
                            if (!s.basis_channel(l, a, t) || !s.correlated_shell(l, a)) continue;
                            for (int mm = -l; mm <= l; ++mm) {
                                const std::size_t row = sz(layout.idxbas(l, mm, a, t, v) - 1);
                                r.xh.push_back(poles.x[col + row]);
                                r.lh.push_back(poles.l[col + row]);
                            }
                        }
                    }
                // A correlated shell missing on some tail leaves its share of
                // the record zero.
                r.xh.resize(sz(layout.norb()));
                r.lh.resize(sz(layout.norb()));
                // The tail parts are stored as zeros, since get expects four pieces of norb
                // elements each.
                r.xt.assign(sz(layout.norb()), cplx(0.0));
                r.lt.assign(sz(layout.norb()), cplx(0.0));
                slot53.put(i, sp, v, k, ie, r);
            }
}

}  // namespace devuzu6
