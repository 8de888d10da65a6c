/*
 * Keeps the working records of a band pass on disk: one file of one-centre density matrices shared
 * by the panels, and two files of plane-wave and force terms remade for each panel. denrec turns
 * the indices into the record number that read_density and write_density are given. BND_NULFILES
 * has to run for panel 1 outside mode 2 before a density record is used, since it creates that
 * file. BND_WRIREC1 and BND_WRIREC2 open the panel's own files, and close_panel_files removes them
 * again.
 */
#include "bands/band_scratch.h"

#include "engine/run_stop.h"
#include "potpar/record_file.h"

#include <algorithm>

namespace bands {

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

// Number of records ahead of the panel's own. Mode 2 counts the records of all panels, so its set
// lies behind the ordinary one and does not overwrite it. With 2 atoms, one spin, norbs 1 and
// panels of 2 and 1 tail energies, panel 2 starts after record 8 and mode 2 after record 10.
long long BandScratchFiles::offset(int ipan, int mode) const {
    const int last = mode == 2 ? l_.npan : std::min(ipan - 1, l_.npan);
    long long off = 0;
    for (int p = 1; p <= last; ++p)
        off += static_cast<long long>(l_.natom) * l_.norbs * l_.nspin * l_.nkapp(p) * l_.nkapp(p);
    return off;
}

// Records count from 1 and run fastest in nu1, then nu2, atom, i and a. In panel 1 with two tail
// energies, atom 2 with its other indices 1 gets 1 + 2 * (0 + 2 * 1) = 5, right after the four
// pairs of atom 1. Indices are not checked: one out of range lands on another record.
long long BandScratchFiles::denrec(int a, int i, int atom, int nu2, int nu1, int ipan, int mode) const {
    const long long nk = l_.nkapp(ipan);
    return offset(ipan, mode) + nu1 + nk * ((nu2 - 1) + nk * ((atom - 1) + l_.natom * ((i - 1) + static_cast<long long>(l_.nspin) * (a - 1))));
}

void BandScratchFiles::read_density(long long record, int atom, BandPassArrays& arr) {
    const int nb = l_.head_count(atom), nt = l_.tail_count(atom);
    // The blocks BB, VB, BV and VV follow one another, each column by column: for nb = 4 and nt =
    // 9 that is 16 + 36 + 36 + 81 = 169 = (4 + 9)^2 values. write_density packs in the same order,
    // so the two must be changed together.
    record_.resize(static_cast<std::size_t>((nb + nt) * (nb + nt)));
    unit21_->read(record, record_);
    std::size_t i = 0;
    for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= nb; ++r) arr.DENBB(r, c, atom) = record_[i++];
    for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= nt; ++r) arr.DENVB(r, c, atom) = record_[i++];
    for (int c = 1; c <= nt; ++c)
        for (int r = 1; r <= nb; ++r) arr.DENBV(r, c, atom) = record_[i++];
    for (int c = 1; c <= nt; ++c)
        for (int r = 1; r <= nt; ++r) arr.DENVV(r, c, atom) = record_[i++];
}

void BandScratchFiles::write_density(long long record, int atom, const BandPassArrays& arr) {
    const int nb = l_.head_count(atom), nt = l_.tail_count(atom);
    record_.clear();
    for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= nb; ++r) record_.push_back(arr.DENBB(r, c, atom));
    for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= nt; ++r) record_.push_back(arr.DENVB(r, c, atom));
    for (int c = 1; c <= nt; ++c)
        for (int r = 1; r <= nb; ++r) record_.push_back(arr.DENBV(r, c, atom));
    for (int c = 1; c <= nt; ++c)
        for (int r = 1; r <= nt; ++r) record_.push_back(arr.DENVV(r, c, atom));
    unit21_->write(record, record_);
}

void BandScratchFiles::BND_NULFILES(int ipan, int mode, BandPassArrays& a) {
    if (ipan == 1 && mode != 2) {
        // The records share one length, set by the atom with the most orbitals; 16 is the size of
        // a complex double in bytes.
        long long len = 1;
        for (int at = 1; at <= l_.natom; ++at) {
            const long long n = l_.head_count(at) + l_.tail_count(at);
            len = std::max(len, n * n);
        }
        unit21_ = std::make_unique<potpar::RecordFile>(density_path_.string(), 16 * len, -1);
    }
    if (!unit21_)
        engine::stop_in("BND_NULFILES", {" The density-matrix records were never created in this band pass."},
                        "<BND_NULFILES>: NO DENSITY RECORDS");
    // The pseudo-density gathers over the panels, so clearing it at a later panel would lose the
    // earlier ones.
    if (ipan == 1 && l_.nplw != -1) std::fill(a.RHOPLW.data.begin(), a.RHOPLW.data.end(), cplx{});
    for (auto* d : {&a.DENBB, &a.DENVB, &a.DENBV, &a.DENVV}) std::fill(d->data.begin(), d->data.end(), cplx{});
    const int nk = l_.nkapp(ipan);
    // The arrays cleared above supply the zeros written here, so the fill has to come first.
    for (int kind = 1; kind <= l_.norbs; ++kind)
        for (int i = 1; i <= l_.nspin; ++i)
            for (int nu1 = 1; nu1 <= nk; ++nu1)
                for (int nu2 = 1; nu2 <= nk; ++nu2)
                    for (int at = 1; at <= l_.natom; ++at) write_density(denrec(kind, i, at, nu2, nu1, ipan, mode), at, a);
    // Mode 2 leaves the band sums, moments and force sums of the ordinary pass as they stand.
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

// A record holds n * n values of AINT, then n * (ngexp + 1) of CPLW with plane waves from 0; ngexp
// = -1 leaves no plane-wave part. With two spins, o = 2 and i = 1 give record 3.
void zero_records(potpar::RecordFile& f, BandPassArrays& a, int n, int ngexp, int outer, int nspin) {
    std::fill(a.AINT.data.begin(), a.AINT.data.end(), cplx{});
    std::fill(a.CPLW.data.begin(), a.CPLW.data.end(), cplx{});
    const std::vector<cplx> zeros(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + std::max(ngexp, -1) + 1));
    for (int o = 1; o <= outer; ++o)
        for (int i = 1; i <= nspin; ++i) f.write(nspin * (o - 1) + i, zeros);
}

}  // namespace

void BandScratchFiles::BND_WRIREC1(int ipan, BandPassArrays& a) {
    const int n = l_.nband[static_cast<std::size_t>(ipan - 1)];
    // The length depends on the panel's band count, which is why the file is made anew for each
    // panel.
    const long long len = std::max<long long>(1, static_cast<long long>(n) * (n + l_.ngexp + 1));
    unit19_ = std::make_unique<potpar::RecordFile>(plane_wave_path_.string(), 16 * len, l_.norbs * l_.nspin);
    if (l_.keyt >= 1 && l_.nplw != -1) zero_records(*unit19_, a, n, l_.ngexp, l_.norbs, l_.nspin);
}

void BandScratchFiles::BND_WRIREC2(int ipan, BandPassArrays& a) {
    const int n = l_.nband[static_cast<std::size_t>(ipan - 1)];
    const long long len = std::max<long long>(1, static_cast<long long>(n) * (n + l_.ngexp + 1));
    unit20_ = std::make_unique<potpar::RecordFile>(force_path_.string(), 16 * len, 3 * l_.nspin);
    // Without these switches the file exists but its records have not been set to zero.
    if (l_.dynmat != 0 && l_.nplw != -1 && l_.keyt >= 1) zero_records(*unit20_, a, n, l_.ngexp, 3, l_.nspin);
}

// Files that are not open are passed over, so a repeated call does nothing. Unit 21 stays, because
// it holds the density records of all panels.
void BandScratchFiles::close_panel_files() {
    for (auto* f : {&unit19_, &unit20_})
        if (*f) {
            (*f)->remove();
            f->reset();
        }
}

}  // namespace bands
