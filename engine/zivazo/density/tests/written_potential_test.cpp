// The potential kept from its last write: a read straight back gives what
// the file read gives, to the bit (negative zeros included), and a file
// changed or removed since is read from disk.

#include "density/written_potential.h"

#include "engine/testing/run_until_stop.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace density {
namespace {

namespace fs = std::filesystem;

struct Case {
    testing::Cell cell = testing::make_cell({2.1, 2.4}, 2, 2, 1, 20, 0.25, 1, 3);
    DataFileRun run;
    explicit Case(const fs::path& path) {
        // Atom 1 keeps the components of a cubic site; atom 2 all of them.
        std::vector<bool> lmsym(18, false);
        lmsym[0] = lmsym[4] = lmsym[6] = lmsym[8] = true;
        for (std::size_t lm = 9; lm < 18; ++lm) lmsym[lm] = true;
        cell.comps = components_from_lmsym(2, 2, lmsym);
        run.path = path;
        run.layout = &cell.layout;
        run.comps = &cell.comps;
        run.meshes = &cell.meshes;
        DensityFileContent& c = run.frame;
        c.a = c.b = c.strain = c.strain_inv = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        c.par0 = 5.4;
        c.tau0 = c.tau = {0, 0, 0, 0.5, 0.5, 0.5};
        c.znuc = {26, 8};
        c.smt = {2.1, 2.4};
        c.axmag = {0, 0, 1, 0, 0, 1};
        c.nfft = {8, 8, 8};
        for (int g = 0; g <= 3; ++g) c.gplw.insert(c.gplw.end(), {0.1 * g, -0.2 * g, g / 3.0});
        c.nkap = 1;
        c.lmaxt = c.lmaxb = {2, 1};
        c.enu.assign(10, -0.1);
        c.dnu.assign(10, -1.0);
        c.mnu.assign(5, 4);
        c.mqn.assign(5, 3);
    }
};

// Every bit in use, with negative zeros among the values.
void fill(PotentialArrays& p, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto* f : {&p.V_MT.data(), &p.V_PW.data(), &p.VTH_PW.data()})
        for (cplx& v : *f) v = {u(gen) * 1e3 / 7.0, u(gen) * 1e-9 / 3.0};
    for (double& v : p.VSPH_POT.data()) v = u(gen) / 7.0;
    p.V_MT.data()[3] = {-0.0, 0.5};
    p.V_PW.data()[1] = {0.25, -0.0};
    p.VSPH_POT.data()[2] = -0.0;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void expect_same_bits(const PotentialArrays& a, const PotentialArrays& b) {
    EXPECT_TRUE(same_bits(a.V_MT.data(), b.V_MT.data()));
    EXPECT_TRUE(same_bits(a.VSPH_POT.data(), b.VSPH_POT.data()));
    EXPECT_TRUE(same_bits(a.V_PW.data(), b.V_PW.data()));
    EXPECT_TRUE(same_bits(a.VTH_PW.data(), b.VTH_PW.data()));
}

TEST(WrittenPotential, AReadBackIsTheFilesReadAndAChangedFileIsReadFromDisk) {
    const fs::path dir = fs::temp_directory_path() / ("sorvane_written_pot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Case c(dir / "x.pot");
    WrittenPotential kept;
    PotentialArrays p;
    POTFILES(c.run, '!', 'A', p);
    fill(p, 1);
    write_potential_kept(c.run, p, kept);
    EXPECT_FALSE(p.V_MT.allocated());  // released, as by 'W', 'D'

    PotentialArrays from_file, from_memory;
    POTFILES(c.run, 'R', 'A', from_file);
    read_potential_kept(c.run, from_memory, kept);
    EXPECT_EQ(kept.reuses, 1);
    expect_same_bits(from_memory, from_file);
    EXPECT_FALSE(std::signbit(from_memory.V_MT.data()[3].real()));

    // Another potential written to the file behind the kept one's back.
    PotentialArrays other;
    POTFILES(c.run, '!', 'A', other);
    fill(other, 2);
    POTFILES(c.run, 'W', '!', other);
    PotentialArrays reread, expected;
    read_potential_kept(c.run, reread, kept);
    EXPECT_EQ(kept.reuses, 1);
    POTFILES(c.run, 'R', 'A', expected);
    expect_same_bits(reread, expected);
    EXPECT_FALSE(same_bits(reread.V_PW.data(), from_file.V_PW.data()));

    // A removed file stops the read as the file read does.
    fs::remove(c.run.path);
    PotentialArrays none;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { read_potential_kept(c.run, none, kept); }).stopped);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace density
