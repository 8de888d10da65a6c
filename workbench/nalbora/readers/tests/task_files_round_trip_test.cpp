// The fat-band, density-of-states and Fermi-surface files of Cu3Au as the
// engine's band task writers write them, read back by the workbench readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bands/task_output.h"
#include "engine_files.h"
#include "readers/band_readers.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/pdos_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using testing::cplx;

// Highest l asked of the readers. It fixes the array shapes below: 4 table entries per atom, and 4
// * 4 = 16 orbitals per atom and spin in a selection.
constexpr int kLmaxShown = 3;

// Local frames that change nothing, for the four atoms.
struct IdentityFrames {
    // One unit vector along z for each atom, three numbers apiece.
    std::vector<double> directions{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<double> angles = std::vector<double>(4, 0.0);
    std::vector<int> inversions = std::vector<int>(4, 0);
    AtomFrames frames() const { return {directions, angles, inversions}; }
};

// An orbital chosen for the projections: spin, atom, l, m (spin and atom
// from 1).
struct Orbital {
    // m runs from -l to l, and l must not exceed kLmaxShown, or the index computed in selection_of
    // runs into the next atom's entries.
    int spin, atom, l, m;
};
// The readers receive only flags, not this list, while the tests match entry n of the list with
// the n-th block of results. The list must therefore stay in the order of the selection array: its
// orbitals sit at the places 6, 15 and 97.
const std::vector<Orbital> kChosen = {{1, 1, 2, 0}, {1, 1, 3, 3}, {2, 3, 1, -1}};

// Builds the flag array with the orbital index fastest, then the atom, then the spin, 16 * 4 * 2 =
// 128 entries. Within an atom l * (l + 1) + m runs from 0 to 15. Spin 2, atom 3, l = 1, m = -1
// gives 1 + 16 * (2 + 4 * 1) = 97.
std::vector<int> selection_of(const std::vector<Orbital>& chosen) {
    const int width = (kLmaxShown + 1) * (kLmaxShown + 1);
    std::vector<int> selection(static_cast<std::size_t>(width * 4 * 2), 0);
    // An orbital listed twice would set one flag only, and the blocks of results would no longer
    // match the list entry by entry.
    for (const Orbital& o : chosen)
        selection[static_cast<std::size_t>(o.l * (o.l + 1) + o.m + width * ((o.atom - 1) + 4 * (o.spin - 1)))] = 1;
    return selection;
}

// Element of the diagonal (m, m) within a (2l+1)^2 block, the row fastest.
int diagonal_element(int l, int m) { return (l + m) * (2 * l + 2); }

// The orbital tables that both band task files carry: s to f of Au, s to d
// of Cu, with the principal numbers of the basis.
void expect_orbital_tables(const std::vector<int>& flags, const std::vector<int>& numbers, const std::vector<char>& labels) {
    const auto width = static_cast<std::size_t>(kLmaxShown + 1);
    for (std::size_t a = 0; a < 4; ++a) {
        // Atom 1 is Au, the first sort; the other three are Cu, the second.
        const int sort = a == 0 ? 1 : 2;
        for (std::size_t l = 0; l < width; ++l) {
            SCOPED_TRACE("atom " + std::to_string(a + 1) + " l " + std::to_string(l));
            // For Cu the table still has an l = 3 entry, since its width follows the caller's
            // limit; flag and number must both be 0 there.
            const bool carried = sort == 1 || l <= 2;
            EXPECT_EQ(flags[a * width + l], carried ? 1 : 0);
            EXPECT_EQ(numbers[a * width + l], carried ? testing::cu3au_principal(static_cast<int>(l), sort) : 0);
        }
    }
    // Ten columns per atom, padded with blanks, make 40 characters.
    EXPECT_EQ(std::string(labels.begin(), labels.end()), "Au        Cu        Cu        Cu        ");
}

// ---------------------------------------------------------------- FATFILE

struct FatFile : ::testing::TestWithParam<int> {
    // dir must stay declared before path, because members are initialised in order of declaration
    // and path is built from dir. The test parameter is the orbital data mode handed to the
    // writer.
    testing::TempDir dir;
    std::string path = dir.file("cu3au.fat");
    void SetUp() override { testing::write_cu3au_fat(path, GetParam()); }
};

// The calls build on each other: VIZ_FATINFO supplies natom, npts and the energy range,
// VIZ_FATDATA takes the two counts, and VIZ_BNDINFO takes the range to find the bands in it.
TEST_P(FatFile, CountsRangeTablesAndBandEnergies) {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0, error = -1;
    double emin = 0, emax = 0, efermi = 0;
    std::string why;
    VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // nspc is 1 without spin-orbit coupling; the 3 at the end counts the labelled points of the
    // path, whose letters are checked below.
    EXPECT_EQ((std::array{natom, nsort, nspin, nspc, nkp, npts}), (std::array{4, 2, 2, 1, testing::kCu3AuPathPoints, 3}));
    // The expected range covers the bands of the written window only, over both spins and all path
    // points; bands of the engine outside the window must not widen it.
    double low = 1e15, high = -1e15;
    for (int ik = 1; ik <= testing::kCu3AuPathPoints; ++ik)
        for (int b = testing::kFirstWindowBand; b < testing::kFirstWindowBand + testing::kWindowBands; ++b)
            for (int s = 1; s <= 2; ++s) {
                low = std::min(low, testing::cu3au_band(b, s, ik));
                high = std::max(high, testing::cu3au_band(b, s, ik));
            }
    // EXPECT_DOUBLE_EQ tolerates four units in the last place, so the energies must pass through
    // the text of the file with practically all their digits.
    EXPECT_DOUBLE_EQ(emin, low);
    EXPECT_DOUBLE_EQ(emax, high);
    EXPECT_DOUBLE_EQ(efermi, testing::kCu3AuFermi);

    // Four atoms with four moments each give 16 entries; labels take ten characters per atom and
    // letters one per labelled point.
    std::vector<int> flags(16, -1), indices(16, -1);
    std::vector<char> labels(40), letters(3);
    VIZ_FATDATA(flags, indices, kLmaxShown, natom, npts, labels, letters, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    expect_orbital_tables(flags, indices, labels);
    EXPECT_EQ(std::string(letters.begin(), letters.end()), "GXM");

    // Asked for the full range of the file, the reader must return all its bands. They are
    // numbered from 1 within the file, so the window does not begin at kFirstWindowBand, which is
    // the engine's number for the same band.
    int ib1 = 0, ib2 = 0;
    VIZ_BNDINFO(emin, emax, ib1, ib2, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_EQ(ib1, 1);
    EXPECT_EQ(ib2, testing::kWindowBands);

    const IdentityFrames frames;
    // With no orbital selected there are no weight blocks to fill, so weights can stay empty;
    // energies and k-points are still delivered.
    const std::vector<int> nothing(16 * 4 * 2, 0);
    const std::size_t nb = testing::kWindowBands, nk = testing::kCu3AuPathPoints;
    std::vector<double> energies(2 * nb * nk), weights, kpoints(3 * nk);
    VIZ_BANDS(frames.frames(), natom, energies, weights, kpoints, 1, testing::kWindowBands, nothing, kLmaxShown, 2,
              error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // Array positions count from 0 while the helpers count k-points and spins from 1, hence the +
    // 1 in the calls below. The energies run over spin first, then band, then k-point.
    for (std::size_t k = 0; k < nk; ++k) {
        const auto point = testing::cu3au_path_point(static_cast<int>(k) + 1);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(kpoints[3 * k + c], point[c]);
        for (std::size_t b = 0; b < nb; ++b)
            for (std::size_t s = 0; s < 2; ++s)
                EXPECT_DOUBLE_EQ(energies[s + 2 * (b + nb * k)],
                                 testing::cu3au_band(testing::kFirstWindowBand + static_cast<int>(b),
                                                     static_cast<int>(s) + 1, static_cast<int>(k) + 1));
    }
}

// Counts, tables and energies must come back the same in each of the three orbital data modes.
INSTANTIATE_TEST_SUITE_P(FatDataModes, FatFile, ::testing::Values(0, 1, 2));

// In the local frames that change nothing and spherical harmonics, the
// weight of an orbital is the modulus of its diagonal element in the
// engine's record.
TEST(FatFileOrbitals, WeightsOfChosenOrbitals) {
    testing::TempDir dir;
    const std::string path = dir.file("cu3au.fat");
    testing::write_cu3au_fat(path, 1);
    const bands::WriterStructure s = testing::cu3au_writer_structure();
    const IdentityFrames frames;
    const std::size_t nb = testing::kWindowBands, nk = testing::kCu3AuPathPoints;
    // One weight per band, k-point and chosen orbital, with no spin dimension: without spin-orbit
    // coupling the orbital's own spin already fixes whose bands are meant. A weight is a modulus
    // and cannot be negative, so a leftover -1 marks an element that was not written.
    std::vector<double> energies(2 * nb * nk), weights(nb * nk * kChosen.size(), -1), kpoints(3 * nk);
    int natom = 0, error = -1;
    std::string why;
    VIZ_BANDS(frames.frames(), natom, energies, weights, kpoints, 1, testing::kWindowBands, selection_of(kChosen),
              kLmaxShown, 2, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    for (std::size_t entry = 0; entry < kChosen.size(); ++entry) {
        const Orbital& o = kChosen[entry];
        for (std::size_t k = 0; k < nk; ++k)
            for (std::size_t b = 0; b < nb; ++b) {
                // The band index b counts within the window, the engine's helper counts over all
                // bands; kFirstWindowBand + b joins the two.
                const cplx z = testing::cu3au_orbital(s, o.atom, o.l, diagonal_element(o.l, o.m),
                                                      testing::kFirstWindowBand + static_cast<int>(b), o.spin,
                                                      static_cast<int>(k) + 1);
                // Bands run fastest, then k-points, then the chosen orbitals, each of which fills
                // a block of nb * nk values.
                EXPECT_NEAR(weights[b + nb * k + nb * nk * entry], std::abs(z), 1e-12)
                    << "entry " << entry << " k " << k << " band " << b;
            }
    }
}

// A spin-orbit file carries four spin pairs per block; the weight of an
// orbital of spin channel r is the modulus of its diagonal in the pair
// (r, r), for the band of either spin.
TEST(FatFileOrbitals, SpinOrbitWeightsOfChosenOrbitals) {
    testing::TempDir dir;
    const std::string path = dir.file("cu3au.fat");
    // The last argument sets two spin blocks, the case that the reader reports as nspc = 2.
    testing::write_cu3au_fat(path, 1, 2);
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0, error = -1;
    double emin = 0, emax = 0, efermi = 0;
    std::string why;
    VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_EQ(nspc, 2);
    bands::WriterStructure s = testing::cu3au_writer_structure();
    // The helper computes the expected elements from this structure, so it must be given the same
    // number of spin blocks as the file was written with.
    s.norbs = 2;
    const IdentityFrames frames;
    const std::size_t nb = testing::kWindowBands, nk = testing::kCu3AuPathPoints;
    // The weights now have a leading factor of 2, because an orbital of one spin channel has a
    // weight in the bands of both spins.
    std::vector<double> energies(2 * nb * nk), weights(2 * nb * nk * kChosen.size(), -1), kpoints(3 * nk);
    VIZ_BANDS(frames.frames(), natom, energies, weights, kpoints, 1, testing::kWindowBands, selection_of(kChosen),
              kLmaxShown, 2, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    for (std::size_t entry = 0; entry < kChosen.size(); ++entry) {
        const Orbital& o = kChosen[entry];
        for (std::size_t k = 0; k < nk; ++k)
            for (std::size_t b = 0; b < nb; ++b)
                for (std::size_t sigma = 0; sigma < 2; ++sigma) {
                    // Two spins enter here: sigma + 1 is the spin of the band, and o.spin, passed
                    // last, picks the pair of the orbital's channel. In the test without
                    // spin-orbit coupling o.spin stood in the place of the band's spin.
                    const cplx z = testing::cu3au_orbital(s, o.atom, o.l, diagonal_element(o.l, o.m),
                                                          testing::kFirstWindowBand + static_cast<int>(b),
                                                          static_cast<int>(sigma) + 1, static_cast<int>(k) + 1, o.spin);
                    // sigma is fastest, so the weights of the two spins for one band and k-point
                    // are neighbours.
                    EXPECT_NEAR(weights[sigma + 2 * (b + nb * k) + 2 * nb * nk * entry], std::abs(z), 1e-12)
                        << "entry " << entry << " k " << k << " band " << b << " spin " << sigma;
                }
    }
}

// On a cube k-grid the engine writes one block per point of the full mesh,
// ends included, while the head counts the irreducible k-points: every mesh
// point must come back, each with the energies and orbital blocks of the
// irreducible point that stands for it.
TEST(FatFileCube, EveryPointOfASymmetryReducedMesh) {
    testing::TempDir dir;
    const std::string path = dir.file("cu3au.fat");
    testing::write_cu3au_fat_cube(path, 1);
    // Two divisions along an axis have three points with both ends counted, so the full mesh has 3
    // * 3 * 3 = 27.
    constexpr std::size_t nk = 27, nb = testing::kWindowBands;
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0, error = -1;
    double emin = 0, emax = 0, efermi = 0;
    std::string why;
    VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // The count reported must be that of the blocks in the file, since callers size their arrays
    // by it; the smaller number in the head would leave mesh points out.
    EXPECT_EQ(nkp, static_cast<int>(nk));

    const bands::WriterStructure s = testing::cu3au_writer_structure();
    const IdentityFrames frames;
    std::vector<double> energies(2 * nb * nk), weights(nb * nk * kChosen.size(), -1), kpoints(3 * nk);
    VIZ_BANDS(frames.frames(), natom, energies, weights, kpoints, 1, testing::kWindowBands, selection_of(kChosen),
              kLmaxShown, 2, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    for (int i3 = 0; i3 <= 2; ++i3)
        for (int i2 = 0; i2 <= 2; ++i2)
            for (int i1 = 0; i1 <= 2; ++i1) {
                // The first axis runs fastest: the mesh point (1, 2, 0) has the index 1 + 3 * (2 +
                // 3 * 0) = 7.
                const auto k = static_cast<std::size_t>(i1 + 3 * (i2 + 3 * i3));
                // Different mesh points can share one irreducible point. The coordinates expected
                // below are those of this representative, not the position of the mesh point
                // itself.
                const int ik = testing::cu3au_cube_point(i1, i2, i3);
                SCOPED_TRACE("mesh point " + std::to_string(k) + ", k-point " + std::to_string(ik));
                const auto point = testing::cu3au_cube_kpoint(ik);
                for (std::size_t c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(kpoints[3 * k + c], point[c]);
                for (std::size_t b = 0; b < nb; ++b) {
                    const int band = testing::kFirstWindowBand + static_cast<int>(b);
                    for (std::size_t sp = 0; sp < 2; ++sp)
                        EXPECT_DOUBLE_EQ(energies[sp + 2 * (b + nb * k)],
                                         testing::cu3au_band(band, static_cast<int>(sp) + 1, ik));
                    for (std::size_t entry = 0; entry < kChosen.size(); ++entry) {
                        const Orbital& o = kChosen[entry];
                        // Orbital blocks follow the representative as well, so mesh points with
                        // the same ik must give identical weights.
                        const cplx z = testing::cu3au_orbital(s, o.atom, o.l, diagonal_element(o.l, o.m), band, o.spin, ik);
                        EXPECT_NEAR(weights[b + nb * k + nb * nk * entry], std::abs(z), 1e-12) << "entry " << entry;
                    }
                }
            }
}

// A cube file whose mesh divisions cannot be read, or whose blocks stop
// before the end of the mesh, is refused rather than read in part.
TEST(FatFileCube, DamagedMeshIsRefused) {
    testing::TempDir dir;
    const std::string good = dir.file("cu3au.fat");
    testing::write_cu3au_fat_cube(good, 0);
    const std::string text = testing::read_text(good);
    // The assertion after this search matters: without the line, npos would go into substr and
    // throw instead of failing with a clear message.
    const std::size_t ndiv = text.find(" nDiv(:)=");
    ASSERT_NE(ndiv, std::string::npos);
    // Position of the newline itself. The first case below skips it too, which removes the line
    // altogether; the second keeps it and replaces only the text in front.
    const std::size_t ndiv_end = text.find('\n', ndiv);
    // Without orbital blocks the last lines hold the last mesh points only.
    std::size_t cut = text.size() - 1;
    // From the last character, taken to be the final newline, this steps back over three line
    // ends. Cutting at cut + 1 keeps the newline found, so the copy loses three whole lines and
    // still ends with a complete one; the damage is missing data, not a broken number.
    for (int n = 0; n < 3; ++n) cut = text.rfind('\n', cut - 1);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no divisions", text.substr(0, ndiv) + text.substr(ndiv_end + 1)},
        {"divisions not numbers", text.substr(0, ndiv) + " nDiv(:)=   2    x    2" + text.substr(ndiv_end)},
        {"the last mesh points missing", text.substr(0, cut + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("damaged.fat");
        testing::write_text_file(path, c.text);
        // nkp starts at -1 because the checks below require that a refused read leaves it as it
        // was.
        int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = -1, npts = 0, error = -1;
        double emin = 0, emax = 0, efermi = 0;
        std::string why;
        VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
        EXPECT_EQ(error, 1);
        EXPECT_EQ(nkp, -1);
        // The message has to name the damaged file, as the caller gets nothing else that says
        // which one was refused.
        EXPECT_NE(why.find(path), std::string::npos) << why;
    }
}

// ---------------------------------------------------------------- DOSFILE

TEST(DosFileRoundTrip, HeadTablesAndEnergyRecords) {
    testing::TempDir dir;
    struct Kind {
        int fatdata, norbs;
    };
    // Atom weights (fatdata 2) give no orbital blocks to the densities of
    // states: the engine writes their records as zeros.
    for (const Kind kind : {Kind{0, 1}, Kind{1, 1}, Kind{1, 2}, Kind{2, 1}}) {
        const int fatdata = kind.fatdata, norbs = kind.norbs;
        SCOPED_TRACE("fatdata " + std::to_string(fatdata) + " norbs " + std::to_string(norbs));
        // Both parameters go into the name, so the four runs write separate files: cu3au01.dos,
        // cu3au11.dos, cu3au12.dos and cu3au21.dos.
        const std::string path = dir.file("cu3au" + std::to_string(fatdata) + std::to_string(norbs) + ".dos");
        testing::write_cu3au_dos(path, fatdata, norbs);
        int natom = 0, nsort = 0, nspin = 0, nspc = 0, nenrdos = 0, error = -1;
        double emin = 0, emax = 0, efermi = 0;
        std::string why;
        VIZ_DOSINFO(natom, nsort, nspin, nspc, nenrdos, emin, emax, efermi, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        // The last count is the number of intervals, one less than the number of mesh energies;
        // arrays over the mesh need nenrdos + 1 elements.
        EXPECT_EQ((std::array{natom, nsort, nspin, nspc, nenrdos}), (std::array{4, 2, 2, norbs, testing::kDosIntervals}));
        EXPECT_DOUBLE_EQ(emin, -0.8);
        EXPECT_DOUBLE_EQ(emax, 1.2);
        EXPECT_DOUBLE_EQ(efermi, testing::kCu3AuFermi);

        // The same table check as for the fat-band file applies in every mode, also where no
        // orbital blocks are written.
        std::vector<int> flags(16, -1), numbers(16, -1);
        std::vector<char> labels(40);
        VIZ_DOSDATA(flags, numbers, kLmaxShown, natom, labels, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        expect_orbital_tables(flags, numbers, labels);

        int ie1 = -1, ie2 = -1;
        // The indices count from 0 on a mesh that starts at -0.8 with step 0.1: -0.8 + 3 * 0.1 =
        // -0.5 and -0.8 + 13 * 0.1 = 0.5. The limits lie halfway between mesh energies, so
        // rounding cannot move a point across them.
        VIZ_PDOSINFO(-0.55, 0.55, ie1, ie2, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(ie1, 3);   // -0.5, the fourth mesh energy, is the first inside
        EXPECT_EQ(ie2, 13);  //  0.5 the last

        const IdentityFrames frames;
        const auto n = static_cast<std::size_t>(testing::kDosIntervals + 1);
        // tos and dos hold two spins per energy with the spin fastest, whereas pdos holds one full
        // run of energies for each chosen orbital.
        std::vector<double> energies(n), tos(2 * n), dos(2 * n), pdos(n * kChosen.size());
        // The window 0 to kDosIntervals includes both ends and counts from 0, unlike the bands of
        // VIZ_BANDS, which count from 1.
        VIZ_PDOS(frames.frames(), natom, energies, tos, dos, pdos, 0, testing::kDosIntervals, selection_of(kChosen),
                 kLmaxShown, 2, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        for (std::size_t i = 0; i < n; ++i) {
            const double e = testing::cu3au_mesh_energy(static_cast<int>(i));
            EXPECT_NEAR(energies[i], e, 1e-15);
            for (std::size_t s = 0; s < 2; ++s) {
                EXPECT_DOUBLE_EQ(tos[s + 2 * i], testing::cu3au_tos(static_cast<int>(s) + 1, e));
                EXPECT_DOUBLE_EQ(dos[s + 2 * i], testing::cu3au_dos(static_cast<int>(s) + 1, e));
            }
        }
        // Mode 0 has no orbital data to compare with, so only the energies and the totals are
        // checked for it.
        if (fatdata == 0) continue;
        // The engine writes -i pi times the weighted sum of the orbital
        // blocks; the reader's -Im / pi of its diagonal gives the sum back.
        // With spin-orbit coupling the diagonal of channel r gathers the
        // pair (r, r) of the bands of both spins.
        bands::WriterStructure s = testing::cu3au_writer_structure();
        s.norbs = norbs;
        for (std::size_t entry = 0; entry < kChosen.size(); ++entry) {
            const Orbital& o = kChosen[entry];
            for (std::size_t i = 0; i < n; ++i) {
                const double e = testing::cu3au_mesh_energy(static_cast<int>(i));
                // The sum runs over all bands of the engine from 1 on, not over the window used
                // for the fat bands, and over every path point.
                double sum = 0;
                for (int ik = 1; ik <= testing::kCu3AuPathPoints; ++ik)
                    for (int b = 1; b <= testing::kCu3AuBands; ++b)
                        for (int sp = 1; sp <= 2; ++sp) {
                            // Without spin-orbit coupling only bands of the orbital's own spin
                            // contribute. In mode 2 every term is skipped, so the expected value
                            // is 0, in line with the zero records.
                            if ((norbs == 1 && sp != o.spin) || fatdata == 2) continue;
                            const double w = testing::cu3au_dos_weight(b, sp, ik, e);
                            if (std::abs(w) <= 1e-12) continue;
                            // Without spin-orbit coupling there is a single pair, number 1; with
                            // it the diagonal pair of the orbital's channel is taken.
                            const int pair = norbs == 1 ? 1 : o.spin;
                            // Only the real part survives the round trip: for an element z the
                            // file holds -i pi z, whose imaginary part is -pi Re z, and -Im / pi
                            // turns that back into Re z.
                            sum += w * testing::cu3au_orbital(s, o.atom, o.l, diagonal_element(o.l, o.m), b, sp, ik, pair)
                                           .real();
                        }
                EXPECT_NEAR(pdos[entry * n + i], sum, 1e-12) << "entry " << entry << " point " << i;
            }
        }
    }
}

// ---------------------------------------------------------------- FRSFILE

struct FrsFile : ::testing::TestWithParam<int> {
    // As in the fat-band fixture, path depends on dir and must follow it. The parameter selects
    // whether the file carries velocity vectors (1) or energies alone (0).
    testing::TempDir dir;
    std::string path = dir.file("cu3au.frs");
    void SetUp() override { testing::write_cu3au_frs(path, GetParam()); }
};

TEST_P(FrsFile, GridEnergiesAndVectors) {
    double efermi = 0;
    int ndiv1 = 0, ndiv2 = 0, ndiv3 = 0, nbnd = 0, nspin = 0, error = -1;
    std::string why;
    VIZ_FRSINFO(efermi, ndiv1, ndiv2, ndiv3, nbnd, nspin, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_DOUBLE_EQ(efermi, testing::kFrsFermi);
    // The divisions count intervals, so each axis has 2 + 1 = 3 points; the last two numbers are
    // two bands in each of two spins.
    EXPECT_EQ((std::array{ndiv1, ndiv2, ndiv3, nbnd, nspin}), (std::array{2, 2, 2, 2, 2}));

    constexpr std::size_t points = 27, entries = 4;
    std::vector<double> axis1(3), axis2(3), axis3(3), energies(points * entries), vx(energies.size()),
        vy(energies.size()), vz(energies.size());
    // The window 1 to 4 spans two bands of two spins, which is possible only because the 0 after
    // it asks for both spins together.
    VIZ_FRSDATA(1, 4, 0, ndiv1, ndiv2, ndiv3, axis1, axis2, axis3, energies, vx, vy, vz, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    for (const auto* axis : {&axis1, &axis2, &axis3})
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*axis)[i], testing::kFrsStep * static_cast<double>(i), 1e-7);
    // Both spins together: the first spin's two bands, then the second's.
    for (std::size_t k = 0; k < entries; ++k) {
        // Entries 0 and 1 are spin 1, entries 2 and 3 spin 2. The helper uses the engine's band
        // numbers, where the two bands of the file are 2 and 3: entry 3 is band 3 of spin 2.
        const int spin = k < 2 ? 1 : 2, band = 2 + static_cast<int>(k % 2);
        // A file without vectors does not leave the three components undefined: the reader fills
        // in the unit vector along z for every point.
        const auto v = GetParam() == 1 ? testing::cu3au_velocity(band, spin) : std::array<double, 3>{0, 0, 1};
        for (std::size_t p = 0; p < points; ++p) {
            // Splits the running index into mesh coordinates with the first axis fastest: point 14
            // = 2 + 3 * 1 + 9 * 1 becomes (2, 1, 1).
            const std::array<int, 3> point = {static_cast<int>(p % 3), static_cast<int>(p / 3 % 3), static_cast<int>(p / 9)};
            SCOPED_TRACE("entry " + std::to_string(k) + " point " + std::to_string(p));
            const std::size_t at = p + points * k;
            EXPECT_NEAR(energies[at], testing::cu3au_frs_band(band, spin, point), 1e-7);
            EXPECT_NEAR(vx[at], v[0], 1e-7);
            EXPECT_NEAR(vy[at], v[1], 1e-7);
            EXPECT_NEAR(vz[at], v[2], 1e-7);
        }
    }
}

// The window of the bands that meet a level: band 1 of the file crosses
// 0.0, band 2 lies between 0.3 and 0.35.
TEST_P(FrsFile, BandWindowAtALevel) {
    // spinsel is 1 or 2 for one spin and 0 for both together; ib1 and ib2 are the window expected
    // for it, both ends included.
    struct Case {
        double level;
        int spinsel, ib1, ib2;
    };
    // For a single spin the window counts the bands of that spin, so band 1 gives 1 to 1. With
    // both spins the two bands make four entries: 0.32 meets band 2 and gives 3 to 4, while 0.2
    // does not reach band 2 and gives 1 to 2.
    for (const Case& c : {Case{0.0, 1, 1, 1}, Case{0.0, 2, 1, 1}, Case{0.32, 0, 3, 4}, Case{0.2, 0, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.level) + " spins " + std::to_string(c.spinsel));
        int ib1 = 0, ib2 = 0, error = -1;
        std::string why;
        VIZ_FRSGRID(c.level, c.spinsel, ib1, ib2, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(ib1, c.ib1);
        EXPECT_EQ(ib2, c.ib2);
    }
}

// Each test of the fixture runs without and with velocity vectors, so the band window must not
// depend on the extra columns.
INSTANTIATE_TEST_SUITE_P(VectorFields, FrsFile, ::testing::Values(0, 1));

// A spin-orbit run announces one channel of twice the window bands while it
// writes each spin block's group on its own lines: the reads run on across
// the groups, and each spin vector stays with its energy when a point's
// energies are put in order.
TEST(FrsFileSpinOrbit, OneChannelOfSpinFields) {
    testing::TempDir dir;
    const std::string path = dir.file("cu3au.frs");
    // The arguments ask for spin vectors in place of velocities and for two spin blocks.
    testing::write_cu3au_frs(path, 2, 2);
    double efermi = 0;
    int ndiv1 = 0, ndiv2 = 0, ndiv3 = 0, nbnd = 0, nspin = 0, error = -1;
    std::string why;
    VIZ_FRSINFO(efermi, ndiv1, ndiv2, ndiv3, nbnd, nspin, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // Two window bands in each of two spin blocks count as four bands of one channel.
    EXPECT_EQ(nbnd, 4);
    EXPECT_EQ(nspin, 1);

    constexpr std::size_t points = 27, entries = 4;
    std::vector<double> axis1(3), axis2(3), axis3(3), energies(points * entries), vx(energies.size()),
        vy(energies.size()), vz(energies.size());
    // The third argument is 1 because there is only one channel; the window 1 to 4 covers all its
    // bands.
    VIZ_FRSDATA(1, 4, 1, ndiv1, ndiv2, ndiv3, axis1, axis2, axis3, energies, vx, vy, vz, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    for (std::size_t p = 0; p < points; ++p) {
        SCOPED_TRACE("point " + std::to_string(p));
        const std::array<int, 3> point = {static_cast<int>(p % 3), static_cast<int>(p / 3 % 3), static_cast<int>(p / 9)};
        // Collects the four states of this mesh point from both spin blocks, each energy together
        // with its own vector, before they are ordered.
        std::vector<std::array<double, 4>> expected;  // energy, spin vector
        for (int spin = 1; spin <= 2; ++spin)
            for (int band = 2; band <= 3; ++band) {
                const auto v = testing::cu3au_spin(band, spin, static_cast<int>(p));
                expected.push_back({testing::cu3au_frs_band(band, spin, point), v[0], v[1], v[2]});
            }
        // Arrays compare element by element from the front, so the energy decides the order and
        // the vector moves with it. Only for equal energies would the components of the vector
        // decide.
        std::sort(expected.begin(), expected.end());
        for (std::size_t k = 0; k < entries; ++k) {
            // Here entry k is the k-th lowest energy at this point, so it may belong to different
            // bands or spins from point to point, unlike in the two-spin file, where an entry
            // stays with one band.
            const std::size_t at = p + points * k;
            EXPECT_NEAR(energies[at], expected[k][0], 1e-7);
            EXPECT_NEAR(vx[at], expected[k][1], 1e-7);
            EXPECT_NEAR(vy[at], expected[k][2], 1e-7);
            EXPECT_NEAR(vz[at], expected[k][3], 1e-7);
        }
    }
}

}  // namespace
}  // namespace nalbora::readers
