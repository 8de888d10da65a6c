// HUBFILE, HOPFILE and PNTFILE written by the workbench for the four bundled
// set-ups, read by the engine's own readers: the engine must find the
// settings the controls hold (scheme, DMFT settings, the correlated and
// hybridised states with their coordinate systems, the q-points).

#include "setup_fixture.h"

#include "setup/hub_words.h"
#include "setup/setup_files.h"

#include "engine/testing/run_until_stop.h"
#include "hubfile/read_hub.h"
#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "settings/hop_model.h"
#include "settings/pntfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace nalbora::setup::test {
namespace {

namespace cf = cstate_field;

// The example with one correlated d state and one hybridised d state on its
// first atom, DMFT settings on all three pages, and q-points.
SetupModel rich_setup(const std::string& name) {
    SetupModel s = example_setup(name);
    const std::string label = s.atoms.editor(0).label + "@1::3d";
    // The DMFT temperature is the atoms bar's temperature control.
    s.atoms_bar.temperature = "0.005";
    CorrelationsBar& c = s.correlations;
    c.scheme = 3;
    DmftPages& d = c.dmft;
    d.temp = "0.005";
    d.nmsb = "64";
    d.nmsl = "512";
    d.nomg = "40";
    d.grid_imag = true;
    d.chem = "0.25";
    d.kfrm = 0;
    d.fill = "8.5";
    d.ndit = "17";
    d.epsdmf = "0.0002";
    d.mixing = "0.3";
    d.linear = true;
    d.self_energy = true;
    d.hermit = 1;
    d.keysum = 1;
    d.damsig = "0.02";
    d.norder = "6";
    d.ordeps = "0.0003";
    c.states.add_item();
    c.states.set_cell(0, 1, label);
    c.states.set_cell(0, 5, "0,0,1,pi/2,n");
    c.states.set_cell(0, 6, "4.0,0.8,0.5");
    ItemEditor& e = c.states.editor(0);
    auto set = [&](int k, const char* v) { e.fields[static_cast<std::size_t>(k)] = v; };
    set(cf::solver, "Quantum Monte Carlo");
    set(cf::occupation, "nscf");
    set(cf::sigmai, "SU(N) Hartree Fock");
    set(cf::dcount, "U*(Na-n)");
    set(cf::aconst, "0.5");
    set(cf::implev, "Vdc based - SU(N)");
    set(cf::crdsys, "Spherical");
    set(cf::imprun, "1");
    set(cf::kstates, "1,2,3,4,5,6,7,8,9,10");
    set(cf::sigint, "4 Moments");
    set(cf::npol, "3");
    set(cf::delint, "Pade Interpolation");
    set(cf::npld, "2");  // the engine refuses a Pade fit without poles
    set(cf::impinf, "save");
    c.states.update_row(0);

    HoppingsBar& h = s.hoppings;
    h.filling = "7.5";
    h.states.add_item();
    h.states.set_cell(0, 1, label);
    h.states.set_cell(0, 2, "1,1,1");
    h.states.set_cell(0, 3, "pi/3");
    h.states.set_cell(0, 4, "y");
    h.states.set_cell(0, 5, "0,1,0,pi/4,n");
    h.hoppings[0] = {"", label, label, "0,0,0", "(-0.2,0.0)", "(1.0,0.0)"};

    s.q_points.set_points({{"G", "0, 0, 0"}, {"X", "0.5, 0, 0"}, {"M", "1/2, 1/2, 0"}, {"R", "pi/8,0.25,-1e-1"}});
    return s;
}

struct EngineRun {
    TempDir dir;
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
};

// The set-up stored; INIFILE and STRFILE read by the engine for the run
// settings the other readers need.
void store(const SetupModel& s, EngineRun& run) {
    platform::ScriptedPrompt prompt;
    ASSERT_TRUE(StoreSetupFiles(s, run.dir.path(), prompt));
    for (const char* ext : {"ini", "str", "hub", "hop", "pnt"})
        fs::copy_file(SetupFile(run.dir.path(), s.name, ext), run.dir / (std::string("case.") + ext));
    run.ini = engine_read_ini(run.dir.path());
    run.str = engine_read_str(run.dir.path(), run.ini.natom, run.ini.par);
}

zivazo::hub::HubRunInputs hub_inputs(const EngineRun& run) {
    const zivazo::IniSettings& ini = run.ini;
    zivazo::hub::HubRunInputs in;
    in.natom = ini.natom;
    in.nspin = ini.nspin;
    in.norbs = ini.norbs;
    in.lsd = ini.lsd;
    for (int sort : ini.is) in.sort_of_atom.push_back(sort - 1);
    for (const auto& so : ini.sorts) {
        in.lmaxb.push_back(so.lmaxb);
        in.axmag.push_back(so.axmag);
        in.sort_name.push_back(so.name);
    }
    in.temp = ini.temp;
    in.fill = ini.fill;
    in.method = ini.method;
    in.hubfile_status = 2;
    in.hubfile = (run.dir / "case.hub").string();
    in.hbrfile = (run.dir / "case.hbr").string();
    in.scratch_file = (run.dir / "case.scr54").string();
    return in;
}

class EngineReaders : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineReaders, HubFileSettingsAsTheControlsHoldThem) {
    const SetupModel s = rich_setup(GetParam());
    EngineRun run;
    ASSERT_NO_FATAL_FAILURE(store(s, run));
    EXPECT_DOUBLE_EQ(run.ini.temp, 0.005);
    const auto in = hub_inputs(run);
    zivazo::hub::HubState st;
    const auto r = engine::testing::run_until_stop([&] { zivazo::hub::HUB_READHUB(in, st); });
    st.scratch.close_and_delete();
    ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed << "\n" << read_text(run.dir / "case.hub");

    EXPECT_EQ(st.ctrl.scheme, zivazo::hub::SCHEME_IMA);
    EXPECT_EQ(st.ctrl.iharm, 1);
    EXPECT_EQ(st.ctrl.yharm, 1);
    EXPECT_EQ(st.ctrl.ncrl, 1);
    EXPECT_EQ(st.ctrl.rspin, run.ini.nspin == 2 ? 2 : 1);
    EXPECT_EQ(st.mesh.nmsb, 64);
    EXPECT_EQ(st.mesh.nmsl, 512);
    EXPECT_EQ(st.mesh.nomg, 40);
    EXPECT_EQ(st.mesh.grid, 2);
    EXPECT_DOUBLE_EQ(st.mesh.temp, 0.005);
    EXPECT_DOUBLE_EQ(st.mesh.chem, 0.25);
    EXPECT_DOUBLE_EQ(st.mesh.fill, 8.5);
    EXPECT_EQ(st.iter.ndit, 17);
    EXPECT_DOUBLE_EQ(st.iter.epsdmf, 0.0002);
    EXPECT_DOUBLE_EQ(st.iter.mixing, 0.3);
    EXPECT_FALSE(st.iter.broy);
    EXPECT_EQ(st.iter.mixfun, 2);  // the self-energy
    EXPECT_EQ(st.gloc.hermit, 0);  // "None"
    EXPECT_EQ(st.gloc.keysum, 1);
    EXPECT_DOUBLE_EQ(st.gloc.damsig, 0.02);
    EXPECT_EQ(st.gloc.norder, 6);
    EXPECT_DOUBLE_EQ(st.gloc.ordeps, 0.0003);

    const auto& c = st.corr;
    EXPECT_EQ(c.cshell(2, 1), 3);  // the principal number
    EXPECT_EQ(c.slater(2, 1), (std::vector<double>{4.0, 0.8, 0.5}));
    EXPECT_EQ(c.out(2, 1).sys, 1.0);
    EXPECT_EQ(c.out(2, 1).axis, (zivazo::hub::Axis{0.0, 0.0, 1.0}));
    EXPECT_NEAR(c.out(2, 1).angle, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(c.out(2, 1).inv, 0.0);
    EXPECT_EQ(c.reorient, 1);  // given globally, wanted in the local system
    EXPECT_EQ(c.solver(2, 1), 81);   // QmcFile
    EXPECT_EQ(c.sigmai(2, 1), 21);   // U(Ns-n)
    EXPECT_EQ(c.dcount(2, 1), 22);   // U(Na-n)
    EXPECT_DOUBLE_EQ(c.aconst(2, 1), 0.5);
    EXPECT_EQ(c.implev(2, 1), 22);   // SunVdc
    EXPECT_EQ(c.crdsys(2, 1), 2);    // Spherical
    EXPECT_EQ(c.imprun(2, 1), 1);
    ASSERT_EQ(c.kstates(2, 1).size(), 1u);
    EXPECT_EQ(c.kstates(2, 1)[0], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(c.sigint(2, 1), 2);    // Mom4
    EXPECT_EQ(c.npol(2, 1), 3);
    EXPECT_EQ(c.delint(2, 1), 10);   // Pade
    EXPECT_EQ(c.npld(2, 1), 2);
    EXPECT_EQ(c.impinf(2, 1), 2);    // Save
    ASSERT_EQ(c.ninfo(2, 1), 1);
    EXPECT_NE(c.impinfo(2, 1)[0].find("QmcFile = " + s.name + "_for_"), std::string::npos);
}

TEST_P(EngineReaders, HopFileBasisAndFramesAsTheControlsHoldThem) {
    const SetupModel s = rich_setup(GetParam());
    EngineRun run;
    ASSERT_NO_FATAL_FAILURE(store(s, run));
    zivazo::HopContext ctx;
    ctx.in_use = true;
    ctx.path = (run.dir / "case.hop").string();
    ctx.nenvmax = 1;
    zivazo::HopModel m;
    const auto r = engine::testing::run_until_stop([&] { zivazo::HOP_READHOP(m, run.ini, ctx); });
    ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed << "\n" << read_text(run.dir / "case.hop");

    EXPECT_EQ(m.scheme, 1);
    EXPECT_EQ(m.iharm, 1);
    EXPECT_EQ(m.yharm, 1);
    EXPECT_EQ(m.format, 2);
    EXPECT_DOUBLE_EQ(run.ini.fill, 7.5);
    EXPECT_EQ(m.ntbs, 1);
    EXPECT_EQ(m.ntb, 5);
    EXPECT_EQ(m.inbasis(2, 1), -1);
    EXPECT_EQ(m.mq(2, 1), 3);
    EXPECT_EQ(m.inpsysv(2, 1), 1.0);
    const double n3 = 1.0;  // the engine keeps the axis as typed
    EXPECT_EQ(m.inpaxisv(2, 1), (std::array<double, 3>{n3, n3, n3}));
    EXPECT_NEAR(m.inpanglev(2, 1), std::numbers::pi / 3, 1e-12);
    EXPECT_EQ(m.inpinvv(2, 1), 1.0);
    EXPECT_EQ(m.outsysv(2, 1), 1.0);
    EXPECT_EQ(m.outaxisv(2, 1), (std::array<double, 3>{0.0, 1.0, 0.0}));
    EXPECT_NEAR(m.outanglev(2, 1), std::numbers::pi / 4, 1e-12);
    EXPECT_EQ(m.outinvv(2, 1), 0.0);
    EXPECT_TRUE(m.representation_changes);
}

TEST_P(EngineReaders, PntFilePointsAreTheTypedOnes) {
    const SetupModel s = rich_setup(GetParam());
    EngineRun run;
    ASSERT_NO_FATAL_FAILURE(store(s, run));
    // The identity alone: the listed points do not depend on the group,
    // and it suits every lattice.
    kmesh::GroupOps ops;
    ops.rotl1.push_back({1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0});
    // Outside the primitive zone the run's k-mesh step sets the zone cell;
    // the q-mesh built here only needs some cell.
    if (run.str.kbas == std::array<zivazo::Vec3, 3>{}) run.str.kbas = run.str.rlat;
    zivazo::PntContext ctx;
    ctx.inpinfo = "ini str pnt";
    ctx.project = (run.dir / "case").string();
    ctx.str = &run.str;
    ctx.ops = &ops;
    ctx.ndiv = run.ini.ndiv;
    ctx.ksteps = kmesh::mesh_steps({run.str.rlat[0], run.str.rlat[1], run.str.rlat[2]}, ctx.ndiv);
    ctx.kdual = kmesh::mesh_dual(ctx.ksteps);
    zivazo::QPointRecord rec;
    const auto r = engine::testing::run_until_stop([&] { zivazo::READPNT(rec, ctx); });
    ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed << "\n" << read_text(run.dir / "case.pnt");

    const auto typed = s.q_points.points();
    ASSERT_EQ(rec.qpnt.size(), typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(typed[i].coords);
        // The engine takes the file's second and third components over b/a
        // and c/a.
        const auto v = evaluated(typed[i].coords);
        EXPECT_NEAR(rec.qpnt[i][0], v[0], 1e-12);
        EXPECT_NEAR(rec.qpnt[i][1], v[1] / run.str.btoa, 1e-12);
        EXPECT_NEAR(rec.qpnt[i][2], v[2] / run.str.ctoa, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, EngineReaders, ::testing::Values("cu", "fe", "si", "co"));

}  // namespace
}  // namespace nalbora::setup::test
