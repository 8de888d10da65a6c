// The k-dependent self-energy: SIGFILEs of a k-list read point by point,
// SIGFILEs of a self-energy mesh interpolated over its tetrahedra, the
// scratch names, and the files rewritten in the output representation.

#include "hub_fixture.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "kmesh/reduce.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zivazo::hub::test {
namespace {

class Sigk : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        ks.b = {Axis{1, 0, 0}, Axis{0, 1, 0}, Axis{0, 0, 1}};
        ks.bzvec = ks.b;
        ks.scratch_dir = dir.string() + "/";
        ks.project = "case";
        in.kspace = &ks;
    }

    // Fe d on atom 1 and O p on atom 2, a real mesh of nomg + 1 points.
    std::vector<std::string> hubfile(const std::vector<std::string>& sigk, const std::vector<std::string>& ctrl = {}) {
        std::vector<std::string> items{"scheme = lda+u", "ncrl = 2"};
        items.insert(items.end(), ctrl.begin(), ctrl.end());
        auto file = hub_header(items);
        append(file, corr_section("Fe@1::3d"));
        append(file, corr_section("O@2::2p"));
        append(file, {"<section=mesh>", " nomg = 2 ; wmin = -1 ; wmax = 1 ; dist = linear"});
        file.push_back("<section=sigk>");
        for (const auto& item : sigk) file.push_back(" " + item);
        return file;
    }

    // The self-energy files sig<k>, written by the file writer itself: on the
    // diagonal of every on-site block value(k) + 0.01 i w, zero elsewhere.
    template <class F>
    void write_sigfiles(int count, F value, int harm = 2) {
        dmftmesh::SigmaFiles f;
        f.iharm = f.yharm = harm;
        int first = 1;
        for (auto [atom, l] : {std::pair{1, 2}, std::pair{2, 1}}) {
            dmftmesh::SigmaShell sh;
            sh.atom = atom;
            sh.l = l;
            sh.n = l + 1;
            sh.sort_name = atom == 1 ? "Fe" : "O";
            sh.first = first;
            first += 2 * l + 1;
            sh.out_rot.assign(static_cast<std::size_t>(harmonics::lblock_length(2)), cplx{});
            for (int ll = 0; ll <= 2; ++ll)
                for (int m = -ll; m <= ll; ++m) sh.out_rot[static_cast<std::size_t>(harmonics::lblock_index(ll, m, m))] = 1.0;
            f.shells.push_back(sh);
        }
        f.womg = {-1.0, 0.0, 1.0};
        std::vector<std::string> scratch;
        for (int k = 1; k <= count; ++k) {
            f.names.push_back(sigfile(k, count));
            scratch.push_back((dir / ("w" + std::to_string(k))).string());
            f.kpoints.push_back({0.0, 0.0, 0.0});
        }
        f.records = dmftmesh::SigmaRecords(scratch, 1, 8, 1, 1);
        std::vector<cplx> sigk(f.records.matrix_size());
        for (int k = 1; k <= count; ++k) {
            for (int i = 0; i <= 2; ++i) {
                std::fill(sigk.begin(), sigk.end(), cplx{});
                for (int o = 1; o <= 8; ++o) sigk[f.records.index(o, o, 1, 1)] = value(k) + cplx(0.0, 0.01 * (i - 1));
                f.records.write(k, i, f.kpoints[static_cast<std::size_t>(k - 1)], sigk);
            }
            dmftmesh::HUB_WRITESIG(f, k);
        }
    }

    std::string sigfile(int k, int count) const {
        const int digits = static_cast<int>(std::to_string(count).size());
        std::string n = std::to_string(k);
        return (dir / ("sig" + std::string(static_cast<std::size_t>(digits) - n.size(), '0') + n)).string();
    }
    std::string sigfile_key() const { return "sigfile = " + (dir / "sig").string(); }

    // Element (orbital o, o) of band k-point q at frequency i.
    cplx diagonal(int q, int i, int o) {
        std::vector<cplx> sigk(st.sigk.files.records.matrix_size());
        st.sigk.files.records.read(q, i, sigk);
        return sigk[st.sigk.files.records.index(o, o, 1, 1)];
    }

    KSpaceInputs ks;
};

TEST_F(Sigk, KListTakesEachPointsOwnFile) {
    for (int q = 0; q < 10; ++q) ks.kpoints.push_back({0.05 * q, 0.0, 0.0});
    write_sigfiles(10, [](int k) { return cplx(0.125 * k, 0.0); });
    // A scratch file left by an aborted run is deleted and reported.
    const std::string stale = dir.string() + "/case.scr07k03";
    std::ofstream(stale) << "old";
    write_hub(hubfile({"sigmak = read ; k-grid = klst ; npntsig = 10", sigfile_key()}));
    const std::string printed = read();
    EXPECT_NE(printed.find(stale + " DELETED !"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(st.sigmak, 1);
    EXPECT_EQ(st.sigk.kgrid, 3);
    ASSERT_EQ(st.sigk.scpfile.size(), 990u);
    EXPECT_EQ(st.sigk.scpfile[0], dir.string() + "/case.scr01k01");
    EXPECT_EQ(st.sigk.scpfile[49 + 99 * 9], dir.string() + "/case.scr50k10");
    EXPECT_EQ(st.sigk.sigkmat.size(), 64u);
    // Band k-point 3 holds sig03 alone, with the point's own coordinates.
    for (int i = 0; i <= 2; ++i)
        for (int o : {1, 5, 6, 8}) EXPECT_NEAR(std::abs(diagonal(3, i, o) - cplx(0.375, 0.01 * (i - 1))), 0.0, 1e-12);
    EXPECT_EQ(st.sigk.files.records.read_header(3), (dmftmesh::Vec3{0.1, 0.0, 0.0}));
    // Identical representations: the files are left as they were.
    EXPECT_EQ(read_file(sigfile(3, 10))[5].substr(0, 18), " cState1=Fe@1::3d ");
}

TEST_F(Sigk, FaultsOfTheKList) {
    for (int q = 0; q < 3; ++q) ks.kpoints.push_back({0.1 * q, 0.0, 0.0});
    write_sigfiles(3, [](int) { return cplx(1.0); });
    std::filesystem::remove(sigfile(2, 3));
    struct Case {
        const char* items;
        const char* stop;
    } cases[] = {
        {"sigmak = read ; k-grid = klst ; npntsig = 4", "NPNTSIG must be equal to NPNT in <HUBFILE>"},
        {"sigmak = read ; k-grid = klst ; npntsig = 3", "<HUB_READHUB>:: SIGFILE SHOULD EXIST   !"},
    };
    for (const auto& c : cases) {
        write_hub(hubfile({c.items, sigfile_key()}));
        st = HubState{};
        EXPECT_EQ(read_stops(), c.stop) << c.items;
    }
    // The file names of the input text stay in the working folder, the
    // folder of HUBFILE.
    for (const std::string& name : std::vector<std::string>{"../sig", "/tmp/sig", (dir / "x" / ".." / ".." / "sig").string(), "sig*"}) {
        write_hub(hubfile({"sigmak = read ; k-grid = klst ; npntsig = 3", "sigfile = " + name}));
        st = HubState{};
        EXPECT_EQ(read_stops(), "<HUB_READHUB>:: WRONG SIGFILE NAME") << name;
    }
    // A state whose label does not fit SIGFILE's ten characters.
    in.sort_name[0] = "Feabcdef";
    write_hub(hubfile({"sigmak = read ; k-grid = klst ; npntsig = 3", sigfile_key()}));
    st = HubState{};
    EXPECT_EQ(read_stops(), "<HUB_READHUB>:: STATE LABEL TOO LONG FOR SIGFILE");
    in.sort_name[0] = "Fe";
    // Without the band k-mesh the run cannot take a k-dependent self-energy.
    in.kspace = nullptr;
    st = HubState{};
    EXPECT_EQ(read_stops(), "<HUB_READHUB_SIGK>:: NO K-MESH FOR SIGMA(K)");
}

// With other output harmonics the files are rewritten in them, so that the
// next run, reading the rewritten HUBFILE, finds both alike; while HUBFILE is
// only read ("overwrite=false") the files stay as they are.
TEST_F(Sigk, FilesFollowTheRewrittenHubfile) {
    for (int q = 0; q < 2; ++q) ks.kpoints.push_back({0.1 * q, 0.0, 0.0});
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        write_sigfiles(2, [](int k) { return cplx(0.25 * k, 0.0); });
        const auto before = read_file(sigfile(2, 2));
        auto file = hubfile({"sigmak = read ; k-grid = klst ; npntsig = 2", sigfile_key()},
                            {"iharm = spherical", "yharm = cubic"});
        if (!overwrite) file[0] += " overwrite=false";
        write_hub(file);
        st = HubState{};
        read();
        const auto after = read_file(sigfile(2, 2));
        if (!overwrite) {
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after.size(), before.size());
        EXPECT_NE(after, before);
        EXPECT_NE(after[6].find("x2-y2"), std::string::npos) << after[6];
        // The next run reads the files in cubic harmonics: the same values.
        for (auto& s : st.sigk.scpfile) std::filesystem::remove(s);
        file = hubfile({"sigmak = read ; k-grid = klst ; npntsig = 2", sigfile_key()}, {"iharm = cubic", "yharm = cubic"});
        write_hub(file);
        st = HubState{};
        read();
        EXPECT_NEAR(std::abs(diagonal(2, 1, 3) - cplx(0.5, 0.0)), 0.0, 1e-7);
        EXPECT_EQ(read_file(sigfile(2, 2)), after);
    }
}

// On a self-energy mesh the band k-points take the tetrahedron interpolation
// of the irreducible points' files: exact on mesh points, linear along a mesh
// edge, the same in every period.
TEST_F(Sigk, MeshInterpolatesOverTetrahedra) {
    harmonics::RotationData rot;
    rot.lrotg = 2;
    harmonics::WIGMAT(rot, 2, 'C');
    numkernels::SpaceGroup group;
    std::vector<double> tau{0.0, 0.0, 0.0, 0.5, 0.5, 0.5};  // CsCl
    const std::array<double, 9> a{1, 0, 0, 0, 1, 0, 0, 0, 1};
    numkernels::GROUPS(rot, group, a, tau, std::vector<int>{1, 2}, 2, 2, 1, std::vector<double>(6, 0.0),
                       std::vector<double>(6, 0.0), 1e-5);
    ASSERT_EQ(group.NGRP, 48);
    ks.rotation = &rot;
    ks.group = &group;

    // The irreducible points of the 2 x 2 x 2 mesh, in the order of their files.
    const kmesh::Divisions n{2, 2, 2};
    const kmesh::Mat3 steps = kmesh::mesh_steps(ks.bzvec, n);
    const auto reduction =
        kmesh::MAKETTR_REDUCE(n, ks.b, steps, kmesh::mesh_dual(steps), kmesh::group_ops(rot, group));
    ASSERT_EQ(reduction.count(), 4);
    auto g = [](const Axis& k) {  // a function with the crystal's symmetry, one period long
        auto c = [](double x) { return std::cos(2.0 * std::acos(-1.0) * x); };
        return c(k[0]) + c(k[1]) + c(k[2]);
    };
    write_sigfiles(4, [&](int k) { return cplx(g(reduction.XKRED[static_cast<std::size_t>(k - 1)]), 0.0); });

    ks.kpoints = {{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {0.0, -0.5, 0.5}, {0.5, 0.5, 0.5}, {0.125, 0.0, 0.0}, {0.0, 1.125, 0.0}};
    write_hub(hubfile({"sigmak = read ; k-grid = gbas ; ndivsig(:) = 2 2 2 ; npntsig = 99", sigfile_key()}));
    read();
    EXPECT_EQ(st.sigk.npntsig, 4);
    // An eighth of the way from Gamma to X: 3 x 3/4 + 1 x 1/4 (the function itself is 2.707).
    const double want[] = {3.0, 1.0, -1.0, -3.0, 2.5, 2.5};
    for (int q = 1; q <= 6; ++q)
        for (int o : {1, 3, 7}) EXPECT_NEAR(diagonal(q, 1, o).real(), want[q - 1], 1e-10) << "k-point " << q << " orbital " << o;

    // A zone that is not the reciprocal cell cannot be interpolated.
    ks.bzvec = {Axis{2, 0, 0}, Axis{0, 1, 0}, Axis{0, 0, 1}};
    st = HubState{};
    EXPECT_EQ(read_stops(), "HUB_READHUB_SIGK WORKS FOR BZ=RECIPROCAL LATTICE");
}


// A p-shell self-energy with the crystal's symmetry, T_ij(k) = cos(2 pi k_i)
// on the diagonal and sin(2 pi k_i) sin(2 pi k_j) off it, transforms as
// T(Rk) = R T(k) R^T.  Given at the irreducible points only, it must come
// back at every point of the mesh: the operations carry each irreducible
// point's matrix to the star members the right way round.
TEST_F(Sigk, StarMembersTakeTheRotatedSelfEnergy) {
    harmonics::RotationData rot;
    rot.lrotg = 2;
    harmonics::WIGMAT(rot, 2, 'C');
    numkernels::SpaceGroup group;
    std::vector<double> tau{0.0, 0.0, 0.0, 0.5, 0.5, 0.5};
    const std::array<double, 9> a{1, 0, 0, 0, 1, 0, 0, 0, 1};
    numkernels::GROUPS(rot, group, a, tau, std::vector<int>{1, 2}, 2, 2, 1, std::vector<double>(6, 0.0),
                       std::vector<double>(6, 0.0), 1e-5);
    ks.rotation = &rot;
    ks.group = &group;
    const kmesh::Divisions n{4, 4, 4};
    const kmesh::Mat3 steps = kmesh::mesh_steps(ks.bzvec, n);
    const auto reduction = kmesh::MAKETTR_REDUCE(n, ks.b, steps, kmesh::mesh_dual(steps), kmesh::group_ops(rot, group));
    const int npts = reduction.count();
    const double pi2 = 2.0 * std::acos(-1.0);
    auto t = [&](const Axis& k, int i, int j) {
        return i == j ? std::cos(pi2 * k[static_cast<std::size_t>(i)])
                      : std::sin(pi2 * k[static_cast<std::size_t>(i)]) * std::sin(pi2 * k[static_cast<std::size_t>(j)]);
    };
    // The files, written here in cubic harmonics (x, y, z for p), real parts,
    // the Fe d shell a constant.
    auto number = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, " %10.7f  ", std::abs(v) < 1e-9 ? 0.0 : v);
        return std::string(b);
    };
    for (int p = 1; p <= npts; ++p) {
        const Axis k = reduction.XKRED[static_cast<std::size_t>(p - 1)];
        std::vector<std::string> text{" <FILE=SIGFILE,INPUT=MODERN>", " <SECTION=SIGR>", " nMsi = 0",
                                      " " + std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2])};
        const std::pair<const char*, int> shells[] = {{"Fe@1::3d", 2}, {"O@2::2p", 1}};
        for (const auto& [lab1, l1] : shells)
            for (const auto& [lab2, l2] : shells) {
                text.push_back(std::string(" cState1=") + lab1 + " ; cState=" + lab2 + " ; iOmg = 0 ; wOmg = 0.0");
                text.push_back(" ");
                for (int r = 0; r < 2 * l1 + 1; ++r) {
                    std::string row;
                    for (int c = 0; c < 2 * l2 + 1; ++c) {
                        double v = 0.0;
                        if (l1 == 2 && l2 == 2 && r == c) v = 0.5;
                        if (l1 == 1 && l2 == 1) v = t(k, r, c);
                        row += number(v);
                    }
                    text.push_back(row);
                }
            }
        std::ofstream out(sigfile(p, npts));
        for (const auto& line : text) out << line << '\n';
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 4; ++l) ks.kpoints.push_back({0.25 * i - 0.5, 0.25 * j, 0.25 * l});
    auto file = hubfile({"sigmak = read ; k-grid = gbas ; ndivsig(:) = 4 4 4", sigfile_key()},
                        {"iharm = cubic", "yharm = cubic", "format = real"});
    for (auto& line : file)
        if (line.find("nomg = 2") != std::string::npos) line = " nomg = 0 ; wmin = 0 ; wmax = 0 ; dist = linear";
    write_hub(file);
    read();
    ASSERT_EQ(st.sigk.npntsig, npts);

    // Each band k-point's matrix, written back in cubic harmonics.
    dmftmesh::SigmaFiles out = st.sigk.files;
    out.names.clear();
    for (std::size_t q = 1; q <= ks.kpoints.size(); ++q) out.names.push_back((dir / ("out" + std::to_string(q))).string());
    for (int q = 1; q <= static_cast<int>(ks.kpoints.size()); ++q) {
        dmftmesh::HUB_WRITESIG(out, q);
        const auto lines = read_file(out.names[static_cast<std::size_t>(q - 1)]);
        std::size_t at = 0;
        while (at < lines.size() && (lines[at].find("cState1=O@2::2p") == std::string::npos ||
                                     lines[at].find("cState=O@2::2p") == std::string::npos))
            ++at;
        ASSERT_LT(at + 4, lines.size());
        const Axis& k = ks.kpoints[static_cast<std::size_t>(q - 1)];
        for (int r = 0; r < 3; ++r) {
            std::istringstream row(lines[at + 2 + static_cast<std::size_t>(r)]);
            for (int c = 0; c < 3; ++c) {
                double v = 0.0;
                row >> v;
                EXPECT_NEAR(v, t(k, r, c), 2e-7) << "k = " << k[0] << " " << k[1] << " " << k[2] << " element " << r << c;
            }
        }
    }
}

}  // namespace
}  // namespace zivazo::hub::test
