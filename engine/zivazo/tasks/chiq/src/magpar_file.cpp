/*
 * Keeps the four head and tail blocks of each index combination in a binary file of equally long
 * records, addressed by number. The constructor fixes the record length from the largest atom and
 * empties the file; write and read then share one numbering and one block order. A table in memory
 * notes which records were written, so reading works only through the object that wrote them. Bad
 * indices, sizes or stream errors stop the run.
 */
#include "chiq/magpar_file.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace chiq {

namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }
int orbitals(int lmax) { return (lmax + 1) * (lmax + 1); }

}  // namespace

// HH is nb x nb, JH nt x nb, HJ nb x nt and JJ nt x nt, all starting at zero; lmaxb = 1 and lmaxt
// = 2 give nb = 4 and nt = 9.
FourBlocks::FourBlocks(int lmaxb, int lmaxt) : nb(orbitals(lmaxb)), nt(orbitals(lmaxt)) {
    HH.assign(at(nb) * at(nb), cplx{});
    JH.assign(at(nt) * at(nb), cplx{});
    HJ.assign(at(nb) * at(nt), cplx{});
    JJ.assign(at(nt) * at(nt), cplx{});
}

MagparFile::MagparFile(std::filesystem::path path, MagparSizes sizes) : path_(std::move(path)), s_(std::move(sizes)) {
    if (s_.lmaxt.size() != s_.lmaxb.size() || s_.nspin < 1 || s_.nspin > 2 || s_.nkap < 1)
        engine::stop_in("MAGPAR_WRITE", {"The sizes of the magnetic-parameter file " + path_.string() + " do not fit."});
    for (int j = 0; j < s_.natom(); ++j) {
        const std::int64_t n = orbitals(s_.lmaxb[at(j)]) + orbitals(s_.lmaxt[at(j)]);
        // The four blocks together hold (nb + nt)^2 complex values, each four units of 4 bytes.
        // With nb = 4 and nt = 9 that is 4 * 169 = 676 units, or 2704 bytes. Smaller atoms leave
        // the end of their record unused.
        units_ = std::max(units_, 4 * n * n);
    }
    written_.assign(at(records()), false);
    // The trunc flag creates a file that does not exist and drops old contents, in step with
    // written_ starting all false.
    file_.open(path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!file_) engine::stop_in("MAGPAR_WRITE", {"The magnetic-parameter file " + path_.string() + " cannot be created."});
}

std::int64_t MagparFile::records() const {
    const std::int64_t n = s_.nkap;
    // The 9 is three components times three kinds.
    return 9 * static_cast<std::int64_t>(s_.natom()) * s_.nspin * s_.nspin * n * n;
}

std::int64_t MagparFile::record_number(int t, int j, int c, int s1, int s2, int a, int b) const {
    const int N = s_.nkap, ns = s_.nspin, na = s_.natom();
    if (t < 1 || t > 3 || j < 1 || j > na || c < -1 || c > 1 || s1 < 1 || s1 > ns || s2 < 1 || s2 > ns || a < 1 ||
        a > N || b < 1 || b > N)
        engine::stop_in("MAGPAR", {"No record of kind " + std::to_string(t) + ", atom " + std::to_string(j) +
                                       ", component " + std::to_string(c) + ", spins " + std::to_string(s1) + " " +
                                       std::to_string(s2) + ", tail energies " + std::to_string(a) + " " +
                                       std::to_string(b) + " in " + path_.string() + "."});
    const std::int64_t c0 = c + 1;
    // Runs from 1 to records() without gaps, with a fastest, then b, c, atom, s1, s2 and the kind.
    // For nkap = 2, one atom and two spins, the last indices give 2 + 2 + 4 * (2 + 3 * (3 + 8)) =
    // 144 = 9 * 4 * 4.
    return a + static_cast<std::int64_t>(N) * (b - 1) +
           static_cast<std::int64_t>(N) * N *
               (c0 + 3 * (j - 1) + 3 * static_cast<std::int64_t>(na) * ((s1 - 1) + ns * (s2 - 1) + ns * ns * (t - 1)));
}

void MagparFile::write(int t, int j, int c, int s1, int s2, int a, int b, const FourBlocks& blocks) {
    // Comes first because it checks j before j indexes the size lists.
    const std::int64_t r = record_number(t, j, c, s1, s2, a, b);
    const FourBlocks shape(s_.lmaxb[at(j - 1)], s_.lmaxt[at(j - 1)]);
    if (blocks.HH.size() != shape.HH.size() || blocks.JH.size() != shape.JH.size() || blocks.HJ.size() != shape.HJ.size() ||
        blocks.JJ.size() != shape.JJ.size())
        engine::stop_in("MAGPAR_WRITE", {"The blocks of atom " + std::to_string(j) + " do not fit its record."});
    file_.seekp(static_cast<std::streamoff>((r - 1) * units_ * 4));
    for (const auto* v : {&blocks.HH, &blocks.JH, &blocks.HJ, &blocks.JJ})
        file_.write(reinterpret_cast<const char*>(v->data()), static_cast<std::streamsize>(v->size() * sizeof(cplx)));
    file_.flush();
    if (!file_) engine::stop_in("MAGPAR_WRITE", {"Record " + std::to_string(r) + " of " + path_.string() + " cannot be written."});
    // Set only after the flush succeeded, so a failed write never counts as readable.
    written_[at(r - 1)] = true;
}

FourBlocks MagparFile::read(int t, int j, int c, int s1, int s2, int a, int b) {
    const std::int64_t r = record_number(t, j, c, s1, s2, a, b);
    if (!written_[at(r - 1)])
        engine::stop_in("MAGPAR_READ", {"Record " + std::to_string(r) + " of the magnetic-parameter file " + path_.string(),
                                        "(kind " + std::to_string(t) + ", atom " + std::to_string(j) + ") was never written."});
    FourBlocks blocks(s_.lmaxb[at(j - 1)], s_.lmaxt[at(j - 1)]);
    // The seek is also what lets a stream opened for both directions switch from writing to
    // reading.
    file_.seekg(static_cast<std::streamoff>((r - 1) * units_ * 4));
    for (auto* v : {&blocks.HH, &blocks.JH, &blocks.HJ, &blocks.JJ})
        file_.read(reinterpret_cast<char*>(v->data()), static_cast<std::streamsize>(v->size() * sizeof(cplx)));
    if (!file_) engine::stop_in("MAGPAR_READ", {"Record " + std::to_string(r) + " of " + path_.string() + " cannot be read."});
    return blocks;
}

}  // namespace chiq
