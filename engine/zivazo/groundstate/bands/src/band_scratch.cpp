/*
 * Keeps the density-matrix records of a band pass in memory while they fit and in a record file
 * otherwise, and sets up the plane-wave and force files of a panel. BND_NULFILES for panel 1 in a
 * mode other than 2 comes first: it creates the density file and fixes the record length. A record
 * is fetched with density_record, changed in place and made lasting with commit_density_record;
 * read_density and write_density wrap this for the four DEN arrays. Records not held in memory
 * pass through one shared buffer, so only one can be worked on at a time.
 */
#include "bands/band_scratch.h"

#include "engine/run_stop.h"
#include "potpar/record_file.h"

#include <algorithm>

namespace bands {

// Counts the (l, m) pairs up to the cut-off of the atom's sort: 2 gives 1 + 3 + 5 = 9, and -1
// gives 0. Atoms and sorts count from 1.
int ScratchLayout::head_count(int atom) const {
    const int l = lmaxb[static_cast<std::size_t>(is[static_cast<std::size_t>(atom - 1)] - 1)];
    return (l + 1) * (l + 1);
}
int ScratchLayout::tail_count(int atom) const {
    const int l = lmaxt[static_cast<std::size_t>(is[static_cast<std::size_t>(atom - 1)] - 1)];
    return (l + 1) * (l + 1);
}

BandScratchFiles::BandScratchFiles(const ScratchLayout& layout, std::filesystem::path density,
                                   std::filesystem::path plane_waves, std::filesystem::path forces)
    : l_(layout), density_path_(std::move(density)), plane_wave_path_(std::move(plane_waves)),
      force_path_(std::move(forces)) {}

BandScratchFiles::~BandScratchFiles() = default;

long long BandScratchFiles::offset(int ipan, int mode) const {
    // Mode 2 places its records behind those of all panels, so they do not overwrite the panels'
    // own.
    const int last = mode == 2 ? l_.npan : std::min(ipan - 1, l_.npan);
    long long off = 0;
    for (int p = 1; p <= last; ++p)
        off += static_cast<long long>(l_.natom) * l_.norbs * l_.nspin * l_.nkapp(p) * l_.nkapp(p);
    return off;
}

// Record numbers start at 1, with nu1 running fastest, then nu2, atom, i and a. In panel 1 with
// nkapp = 2, atom 1 takes records 1 to 4, and atom 2 with nu2 = 1, nu1 = 2 gets 2 + 2 * (0 + 2 *
// 1) = 6.
long long BandScratchFiles::denrec(int a, int i, int atom, int nu2, int nu1, int ipan, int mode) const {
    const long long nk = l_.nkapp(ipan);
    return offset(ipan, mode) + nu1 + nk * ((nu2 - 1) + nk * ((atom - 1) + l_.natom * ((i - 1) + static_cast<long long>(l_.nspin) * (a - 1))));
}

// `fresh` says that the caller will overwrite the whole record: nothing is read from the file, and
// the span may hold old values. A span into record_ lasts until the next such call, one into
// memory until a spill or reset.
std::span<cplx> BandScratchFiles::density_record(long long record, int atom, bool fresh) {
    if (!unit21_)
        engine::stop_in("BND_NULFILES", {" The density-matrix records were never created in this band pass."},
                        "<BND_NULFILES>: NO DENSITY RECORDS");
    const std::size_t n = static_cast<std::size_t>(l_.head_count(atom) + l_.tail_count(atom));
    const std::size_t size = n * n;
    if (resident_on_ && record >= 1 && size <= static_cast<std::size_t>(record_length_)) {
        const std::size_t at = static_cast<std::size_t>(record - 1);
        if (at < resident_.size() && !resident_[at].empty()) return std::span<cplx>(resident_[at]).first(size);
        if (fresh) {
            // Each held record is stored and charged at the full record length, even if its atom
            // needs less.
            const std::size_t bytes = sizeof(cplx) * static_cast<std::size_t>(record_length_);
            if (resident_bytes_ + bytes <= resident_limit_) {
                if (at >= resident_.size()) {
                    resident_.resize(at + 1);
                    dirty_.resize(at + 1, 0);
                }
                resident_[at].assign(static_cast<std::size_t>(record_length_), cplx{});
                resident_bytes_ += bytes;
                resident_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(resident_bytes_)), "BND_NULFILES");
                return std::span<cplx>(resident_[at]).first(size);
            }
            // Once the limit is hit, the committed records go to the file and this one falls
            // through to the shared buffer.
            spill_resident();
        }
        // A record never written is not held in memory either: the file
        // refuses to read it.
    }
    record_.resize(size);
    if (!fresh) unit21_->read(record, record_);
    return record_;
}

// Gives the record only if it is already in memory, otherwise an empty span; it neither reads the
// file nor makes a slot. Changes made through it still need a commit.
std::span<cplx> BandScratchFiles::held_density_record(long long record, int atom) {
    const std::size_t size = static_cast<std::size_t>(l_.head_count(atom) + l_.tail_count(atom));
    const std::size_t at = static_cast<std::size_t>(record - 1);
    if (!unit21_ || !resident_on_ || record < 1 || size * size > static_cast<std::size_t>(record_length_) ||
        at >= resident_.size() || resident_[at].empty())
        return {};
    return std::span<cplx>(resident_[at]).first(size * size);
}

// Must follow the density_record call for the same record, since outside memory it writes whatever
// record_ holds at that moment.
void BandScratchFiles::commit_density_record(long long record) {
    const std::size_t at = static_cast<std::size_t>(record - 1);
    if (resident_on_ && record >= 1 && at < resident_.size() && !resident_[at].empty()) {
        dirty_[at] = 1;
        return;
    }
    unit21_->write(record, record_);
}

// Writes only records committed since the last flush; slot `at` belongs to record at + 1. They
// stay in memory, now marked as written.
void BandScratchFiles::flush_density() {
    if (!unit21_) return;
    for (std::size_t at = 0; at < resident_.size(); ++at)
        if (dirty_[at] != 0) {
            unit21_->write(static_cast<long long>(at + 1), resident_[at]);
            dirty_[at] = 0;
        }
}

// Drops the held records without writing them, as they belong to the previous density file, and
// allows holding again after a spill.
void BandScratchFiles::reset_resident() {
    resident_.clear();
    dirty_.clear();
    resident_bytes_ = 0;
    resident_held_.hold(0.0, {});
    resident_on_ = true;
}

// Past the limit every record lives in the file alone.
void BandScratchFiles::spill_resident() {
    // Must come before the clearing, because committed records may exist only in memory.
    flush_density();
    resident_.clear();
    resident_.shrink_to_fit();
    dirty_.clear();
    resident_bytes_ = 0;
    resident_held_.hold(0.0, {});
    resident_on_ = false;
}

void BandScratchFiles::read_density(long long record, int atom, BandPassArrays& arr) {
    const int nb = l_.head_count(atom), nt = l_.tail_count(atom);
    const std::span<const cplx> rec = density_record(record, atom);
    // Copies one block column by column and returns the position behind it, which is where the
    // next block starts.
    auto block = [&](BandArray<cplx>& x, int rows, int cols, std::size_t from) {
        if (rows <= 0) return from;
        for (int c = 1; c <= cols; ++c) {
            cplx* to = &x(1, c, atom);
            for (int r = 0; r < rows; ++r) to[r] = rec[from++];
        }
        return from;
    };
    // With nb = 9 and nt = 16 the blocks start at 0 (BB), 81 (VB), 225 (BV) and 369 (VV) and end
    // at 625 = 25 * 25. write_density must keep the same order.
    std::size_t i = block(arr.DENBB, nb, nb, 0);
    i = block(arr.DENVB, nt, nb, i);
    i = block(arr.DENBV, nb, nt, i);
    block(arr.DENVV, nt, nt, i);
}

void BandScratchFiles::write_density(long long record, int atom, const BandPassArrays& arr) {
    const int nb = l_.head_count(atom), nt = l_.tail_count(atom);
    // The four blocks together cover all (nb + nt)² elements, so the old contents need not be
    // read.
    const std::span<cplx> rec = density_record(record, atom, true);
    auto block = [&](const BandArray<cplx>& x, int rows, int cols, std::size_t to) {
        if (rows <= 0) return to;
        for (int c = 1; c <= cols; ++c) {
            const cplx* from = &x(1, c, atom);
            for (int r = 0; r < rows; ++r) rec[to++] = from[r];
        }
        return to;
    };
    std::size_t i = block(arr.DENBB, nb, nb, 0);
    i = block(arr.DENVB, nt, nb, i);
    i = block(arr.DENBV, nb, nt, i);
    block(arr.DENVV, nt, nt, i);
    commit_density_record(record);
}

void BandScratchFiles::BND_NULFILES(int ipan, int mode, BandPassArrays& a) {
    // Later panels and mode 2 go on with the same file. Its record length is set by the largest
    // atom, so one length fits all atoms; 16 is the size in bytes of a complex double.
    if (ipan == 1 && mode != 2) {
        long long len = 1;
        for (int at = 1; at <= l_.natom; ++at) {
            const long long n = l_.head_count(at) + l_.tail_count(at);
            len = std::max(len, n * n);
        }
        unit21_ = std::make_unique<potpar::RecordFile>(density_path_.string(), 16 * len, -1);
        record_length_ = len;
        reset_resident();
    }
    clear_panel(ipan, mode, a);
}

void BandScratchFiles::clear_panel(int ipan, int mode, BandPassArrays& a) {
    if (!unit21_)
        engine::stop_in("BND_NULFILES", {" The density-matrix records were never created in this band pass."},
                        "<BND_NULFILES>: NO DENSITY RECORDS");
    // RHOPLW is cleared with panel 1 only, so later panels keep what it has gathered.
    if (ipan == 1 && l_.nplw != -1) std::fill(a.RHOPLW.data.begin(), a.RHOPLW.data.end(), cplx{});
    for (auto* d : {&a.DENBB, &a.DENVB, &a.DENBV, &a.DENVV}) std::fill(d->data.begin(), d->data.end(), cplx{});
    const int nk = l_.nkapp(ipan);
    // Writing zeros to each record of the panel makes all of them exist before anything reads
    // them.
    for (int kind = 1; kind <= l_.norbs; ++kind)
        for (int i = 1; i <= l_.nspin; ++i)
            for (int nu1 = 1; nu1 <= nk; ++nu1)
                for (int nu2 = 1; nu2 <= nk; ++nu2)
                    for (int at = 1; at <= l_.natom; ++at) write_density(denrec(kind, i, at, nu2, nu1, ipan, mode), at, a);
    // Mode 2 leaves the panel sums, moments and forces of the earlier pass untouched.
    if (mode == 2) return;
    for (int i = 1; i <= l_.nspin; ++i) {
        a.TOSPAN(ipan, 0, i) = 0.0;
        a.TOSPAN(ipan, 1, i) = 0.0;
        for (int sort = 1; sort <= static_cast<int>(l_.lmaxt.size()); ++sort)
            for (int k1 = 1; k1 <= nk; ++k1)
                for (int k2 = 1; k2 <= nk; ++k2)
                    for (int l = 0; l <= l_.lmaxt[static_cast<std::size_t>(sort - 1)]; ++l) {
                        for (int n = 0; n <= 5; ++n) a.TOSMOM(l, sort, k1, k2, ipan, i, n) = 0.0;
                        a.TOSMAT(l, sort, k1, k2, ipan, i) = 0.0;
                    }
        for (int at = 1; at <= l_.natom; ++at)
            for (int m = -1; m <= 1; ++m)
                for (int kind = 1; kind <= 2; ++kind) a.FRCPUL(m, at, ipan, i, kind) = 0.0;
    }
}

namespace {

void zero_records(potpar::RecordFile& f, BandPassArrays& a, int n, int ngexp, int outer, int nspin) {
    std::fill(a.AINT.data.begin(), a.AINT.data.end(), cplx{});
    std::fill(a.CPLW.data.begin(), a.CPLW.data.end(), cplx{});
    // An ngexp of -1 leaves n * n elements; n = 10 with ngexp = 99 gives 10 * 110 = 1100.
    const std::vector<cplx> zeros(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + std::max(ngexp, -1) + 1));
    // Records count from 1 with i running fastest: for nspin = 2, o = 2 and i = 1 is record 3.
    for (int o = 1; o <= outer; ++o)
        for (int i = 1; i <= nspin; ++i) f.write(nspin * (o - 1) + i, zeros);
}

}  // namespace

void BandScratchFiles::BND_WRIREC1(int ipan, BandPassArrays& a) {
    const int n = l_.nband[static_cast<std::size_t>(ipan - 1)];
    const long long len = std::max<long long>(1, static_cast<long long>(n) * (n + l_.ngexp + 1));
    unit19_ = std::make_unique<potpar::RecordFile>(plane_wave_path_.string(), 16 * len, l_.norbs * l_.nspin);
    // The file is made in any case; AINT, CPLW and the records are zeroed only under this
    // condition.
    if (l_.keyt >= 1 && l_.nplw != -1) zero_records(*unit19_, a, n, l_.ngexp, l_.norbs, l_.nspin);
}

void BandScratchFiles::BND_WRIREC2(int ipan, BandPassArrays& a) {
    const int n = l_.nband[static_cast<std::size_t>(ipan - 1)];
    const long long len = std::max<long long>(1, static_cast<long long>(n) * (n + l_.ngexp + 1));
    // Three records per spin, matching the 3 passed to zero_records as its outer count.
    unit20_ = std::make_unique<potpar::RecordFile>(force_path_.string(), 16 * len, 3 * l_.nspin);
    if (l_.dynmat != 0 && l_.nplw != -1 && l_.keyt >= 1) zero_records(*unit20_, a, n, l_.ngexp, 3, l_.nspin);
}

void BandScratchFiles::close_panel_files() {
    // Resident density records stay dirty: every read takes them from memory,
    // and a spill writes them to the file before it is read.
    for (auto* f : {&unit19_, &unit20_})
        if (*f) {
            (*f)->remove();
            f->reset();
        }
}

}  // namespace bands
