// The sections ctrl (scheme and the representation of the file's matrices)
// and dmft (the DMFT settings and the Matsubara meshes).

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "hub_common.h"
#include "keyinput/input_file.h"

namespace devuzu6::hub {

namespace {

// Words are compared exactly with the lower-case table entries; -1 means no match, and each caller
// must test for it.
int code_of(const std::string& word, std::initializer_list<std::pair<const char*, int>> table) {
    for (const auto& [w, c] : table)
        if (word == w) return c;
    return -1;
}

// Relies on the DMFT schemes having consecutive codes, so a new scheme code placed between them
// would count as DMFT too.
bool dmft_scheme(int scheme) { return scheme >= SCHEME_IMA && scheme <= SCHEME_SGM; }

// A value the loops cannot work with, stopped at the read with the file,
// section, key and value, before the file is rewritten.
[[noreturn]] void refuse(std::string_view section, std::string_view key, const std::string& value, std::string_view why) {
    readhub_stop({"HUBFILE " + zivazo::current_input_file() + ", <SECTION=" + std::string(section) + ">, " +
                      std::string(key) + " = " + value + ":",
                  why});
}

// %g keeps six significant digits, which is enough for a message and fits the buffer.
std::string real_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// Comes before the other sections because they depend on its results: the scheme decides which of
// their settings are allowed, ncrl how many corr sections are expected, and `rep` how the file's
// matrices are laid out.
void HUB_READHUB_CTRL(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation& rep) {
    zivazo::Section s = open_labelled(records, "ctrl", "! CONTROL PARAMETERS:");
    CtrlCodes& c = st.ctrl;
    c.scheme = code_of(read_word(s, "scheme", "LDA", 10, "! LDA+U/LDA+C/LDA+IMA/LDA+RAT/LDA+SGM"),
                       {{"lda", 0}, {"lda+c", 1}, {"lda+u", 2}, {"lda+ima", 3}, {"lda+rat", 4}, {"lda+sgm", 5}});
    if (c.scheme < 0) readhub_stop({"Wrong <<scheme>> keyword in HUBFILE"});
    const std::string y = read_word(s, "yharm", "Spherical", 10, "! Cubic/Spherical harmonics (output)");
    c.yharm = code_of(y, {{"cubic", 1}, {"spherical", 2}});
    if (c.yharm < 0) readhub_stop({"Wrong <<Yharm>> keyword in HUBFILE"});
    // The default is the word just read for yharm, so yharm has to be read first. A file that
    // gives only yharm = cubic gets cubic harmonics for input as well.
    rep.iharm = code_of(read_word(s, "iharm", y, 10, "! Cubic/Spherical harmonics (input)"), {{"cubic", 1}, {"spherical", 2}});
    if (rep.iharm < 0) readhub_stop({"Wrong <<Iharm>> keyword in HUBFILE"});
    // Without the key there are no correlated states, and the loop over corr sections does not
    // run.
    c.ncrl = 0;
    zivazo::READ_CHAR(s, "ncrl", c.ncrl, zivazo::label40("! # of correlated states"), zivazo::ItemMode::update);
    if (c.ncrl < 0) refuse("CTRL", "ncrl", std::to_string(c.ncrl), "the count of correlated states cannot be negative.");
    const std::initializer_list<std::pair<const char*, int>> one_both{{"one", 1}, {"both", 2}};
    // The default follows the run: both orbital sets with spin-orbit coupling, one without.
    rep.rorbs = code_of(read_word(s, "rorbs", in.norbs == 2 ? "Both" : "One", 10, "! One/Both orbits to read"), one_both);
    if (rep.rorbs < 0) readhub_stop({"Wrong <<Rorbs>> keyword in HUBFILE"});
    // Without spin-orbit coupling the run holds no spin-off-diagonal blocks:
    // those of the file would be added into the spin-diagonal ones.
    if (rep.rorbs == 2 && in.norbs == 1)
        readhub_stop({"HUBFILE <SECTION=CTRL>: rorbs = Both gives spin-off-diagonal blocks, which a run", "without spin-orbit coupling (norbs = 1 in INIFILE) cannot hold.",
                      "Wrong <<Rorbs>> keyword in HUBFILE"});
    // "One" in a two-spin run means that the file holds a single spin. The ratp reader then copies
    // it to the second spin, and the corr reader may take a nonzero default splitting.
    rep.rspin = code_of(read_word(s, "rspin", in.nspin == 2 ? "Both" : "One", 10, "! One/Both spins  to read"), one_both);
    if (rep.rspin < 0) readhub_stop({"Wrong <<Rspin>> keyword in HUBFILE"});
    // The code also serves as a factor: the ratp reader multiplies its record count by it, so a
    // complex matrix takes twice the records of a real one.
    c.format = code_of(read_word(s, "format", "Complex", 10, "! Real/Complex input/output"), {{"real", 1}, {"complex", 2}});
    if (c.format < 0) readhub_stop({"Wrong <<format>> keyword in HUBFILE"});
    zivazo::READ_ERRR(s, "CTRL");
}

// Reads the settings first and builds the meshes last, since the mesh needs nmsb, nmsl, obnd and
// the temperature in their final, checked form.
void HUB_READHUB_DMFT(std::vector<Record>& records, const OlderHubInputs& in, OlderHubState& st, Representation&) {
    zivazo::Section s = open_labelled(records, "dmft", "! DMFT SETTINGS");
    DmftSettings& d = st.dmft;
    const int scheme = st.ctrl.scheme;
    using zivazo::ItemMode;
    using zivazo::label40;
    d.nmsb = 2;
    zivazo::READ_CHAR(s, "nmsb", d.nmsb, label40("! # of Matsubara frequencies"), ItemMode::update);
    // The impurity mesh count is taken from nmsb after the read, so it follows the file's value
    // and not the default.
    d.nmsb_impurity = d.nmsb;
    d.obnd = 1.0;
    zivazo::READ_CHAR(s, "obnd", d.obnd, label40("! Effective bandwidth for the grid"), ItemMode::update);
    // The default needs little memory: the size check below counts 8 * (1024 + 2) = 8208 bytes for
    // it.
    d.nmsl = 1024;
    zivazo::READ_CHAR(s, "nmsl", d.nmsl, label40("! # of linear Matsubara frequencies"), ItemMode::update);
    // The logarithmic mesh divides by nmsb minus its half and addresses its
    // last point and that of the linear mesh.
    if (d.nmsb < 1) readhub_stop({"HUBFILE <SECTION=DMFT>: nmsb = " + std::to_string(d.nmsb) + ": the mesh needs nmsb >= 1."});
    // Both counts are checked before they are used as sizes, as a negative one would turn into a
    // huge allocation when converted to an unsigned size.
    if (d.nmsl < 0) readhub_stop({"HUBFILE <SECTION=DMFT>: nmsl = " + std::to_string(d.nmsl) + ": the mesh needs nmsl >= 0."});
    // The meshes hold seven reals a logarithmic point, one a linear point.
    for (const auto& [key, count, bytes] : {std::tuple{"nmsb", d.nmsb, 56.0}, std::tuple{"nmsl", d.nmsl, 8.0}})
        engine::require_memory("READHUB", "HUBFILE " + zivazo::current_input_file() + ", <SECTION=DMFT>", key,
                               std::to_string(count), bytes * (static_cast<double>(count) + 2.0));
    // The temperature is the run's own and not an item of this section.
    d.temp = in.temp;
    if (std::abs(d.temp) <= 1e-10 && dmft_scheme(scheme)) readhub_stop({"T should not be 0 if DMFT is running"});
    d.ndit = 20;
    zivazo::READ_CHAR(s, "ndit", d.ndit, label40("! # of DMFT iterations"), ItemMode::update);
    // Zero iterations are accepted only when the scheme is not a DMFT one; a negative count is
    // refused for every scheme.
    if (d.ndit < 0 || (d.ndit == 0 && dmft_scheme(scheme)))
        refuse("DMFT", "ndit", std::to_string(d.ndit),
               d.ndit < 0 ? "the count of DMFT iterations cannot be negative."
                          : "a DMFT scheme needs at least one iteration (ndit >= 1).");
    // Any word that does not start with "no" switches Broyden mixing on.
    d.broy = read_word(s, "broy", "yes", 10, "! Use Broyden mixing for DMFT loop").rfind("no", 0) != 0;
    // Only the first five characters count, so a longer word that begins with delta or sigma is
    // accepted too.
    const std::string mix = read_word(s, "mixfun", "Delta", 10, "! Mix Delta(w)/Sigma(w) in DMFT loop").substr(0, 5);
    if (mix == "delta")
        d.mixfun = 1;
    else if (mix == "sigma")
        d.mixfun = 2;
    else
        readhub_stop({"Mixing function not recognized"});
    d.mixing = 0.35;
    zivazo::READ_CHAR(s, "mixing", d.mixing, label40("! Mixing parameter"), ItemMode::update);
    d.admix1 = 1.0;
    // Read before the range test below, which checks both weights. That test is written as a
    // negation so that a NaN, for which every comparison is false, is refused as well.
    zivazo::READ_CHAR(s, "admix1", d.admix1, label40("! Mixing parameter to start"), ItemMode::update);
    // Both weigh the new self-energy (or hybridisation) against the old one;
    // mixing = 0 takes admix1.
    for (const auto& [key, w] : {std::pair{"mixing", d.mixing}, std::pair{"admix1", d.admix1}})
        if (!(w >= 0.0 && w <= 1.0))
            refuse("DMFT", key, real_text(w), "a mixing weight lies from 0 to 1 (mixing = 0 takes admix1).");
    // The run's Fermi energy is the starting value, which the item can replace.
    d.efermi = in.efermi;
    zivazo::READ_CHAR(s, "efermi", d.efermi, label40("! Fermi energy (Ry)"), ItemMode::update);
    // Four characters decide the option, and an unknown word becomes -1, which is refused after
    // the test for Band.
    const std::string kf = read_word(s, "kfermi", "auto", 10, "! Fermi search options").substr(0, 4);
    d.kfermi = kf == "auto" ? 0 : kf == "band" ? 1 : kf == "keep" ? 2 : -1;
    if (d.kfermi == 1 && scheme == SCHEME_IMA) engine::TERMINATE("Kfermi=Band is impossible in LDA+IMA mode");
    if (d.kfermi < 0) engine::TERMINATE("Keyword KFERMI not recognized in HUBFILE");
    d.zbands = 0.0;
    zivazo::READ_CHAR(s, "zbands", d.zbands, label40("! # of particles to find Ef"), ItemMode::update);
    // The default 0 stands for a missing value here, so Band needs a nonzero particle count from
    // the file.
    if (d.kfermi == 1 && d.zbands == 0.0) engine::TERMINATE("Zbands should be set in HUBFILE");
    d.epsdmf = 1e-5;
    zivazo::READ_CHAR(s, "epsdmf", d.epsdmf, label40("! Accuracy"), ItemMode::update);
    // LDA+IMA and LDA+SGM start from a small negative broadening, the other schemes from 0. For
    // LDA+RAT a nonzero value is reported but not changed here.
    d.brddmf = scheme == SCHEME_IMA || scheme == SCHEME_SGM ? -0.001 : 0.0;
    zivazo::READ_CHAR(s, "brddmf", d.brddmf, label40("! Broadening"), ItemMode::update);
    if (d.brddmf != 0.0 && scheme == SCHEME_RAT)
        engine::message_from("READHUB", {"Non zero broadening is not necessary for LDA+RAT mode"});
    zivazo::READ_ERRR(s, "DMFT");

    // The meshes: the linear frequencies (2n+1) pi T, the logarithmic mesh
    // from the first to the last of them and its summation weights, which
    // only the DMFT schemes use.
    dmftmesh::MeshSettings m;
    m.nmsb = d.nmsb;
    m.nmsl = d.nmsl;
    m.nomg = 0;
    m.temp = d.temp;
    m.obnd = d.obnd;
    m.dist = dmftmesh::DIST_LOG;
    m.grid = dmftmesh::GRID_IMAG;
    // Uses the same limit as the temperature test above. The DMFT schemes have already stopped
    // there, so the other branch is reached only by the remaining schemes.
    if (std::abs(d.temp) > 1e-10) {
        dmftmesh::HUB_MSBMESH(m, d.meshes);
    } else {
        // A run without DMFT at zero temperature: every frequency is 0.
        d.meshes = {};
        // Each array gets one entry more than its count, so indices 0 to nmsl or 0 to nmsb are
        // valid: the default nmsl = 1024 gives 1025 entries.
        d.meshes.wmsl.assign(static_cast<std::size_t>(d.nmsl + 1), 0.0);
        d.meshes.wmsb.assign(static_cast<std::size_t>(d.nmsb + 1), 0.0);
        d.meshes.smsb.assign(static_cast<std::size_t>(d.nmsb + 1), 0.0);
    }
    // Outside the DMFT schemes the weights are cleared even when a mesh was built, so a sum over
    // the mesh with these weights gives 0.
    if (!dmft_scheme(scheme)) std::fill(d.meshes.smsb.begin(), d.meshes.smsb.end(), 0.0);
}

}  // namespace devuzu6::hub
