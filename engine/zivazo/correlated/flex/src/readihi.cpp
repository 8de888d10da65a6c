/*
 * Reads the settings file of the FLEX step into IhiSettings and can write it back with the output
 * conventions turned into input conventions. READIHI builds the path and read_ihifile loads the
 * records, from which read_ctrl takes the meshes and switches and read_file the file names.
 * read_ctrl ends in build_sum_mesh, which needs both frequency meshes finished. Bad values stop
 * the run during reading, before later steps use them. CHI_WRITEIHI works on the file's records
 * again and replaces the input harmonics and frame where they differ from the output ones.
 */
#include "flex/ihi_file.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "taskfiles/task_text.h"
#include "keyinput/settings_rewrites.h"

#include <cmath>
#include <filesystem>

namespace flex {

using zivazo::ItemFlags;
using zivazo::Record;
using zivazo::Section;

namespace {

// The four tables share one index, the kind of per-q file, which also indexes IhiSettings::qfile.
// A new kind needs an entry at the same position in each of them.
constexpr const char* kId[QFILE_KINDS] = {"CHIFILE", "SPFFILE", "INTFILE", "HIIFILE",
                                          "JEYFILE", "JHIFILE", "SIGFILE", "PAIFILE"};
constexpr const char* kCode[QFILE_KINDS] = {"chi", "spf", "int", "hii", "jey", "jhi", "sig", "pai"};
constexpr const char* kKey[QFILE_KINDS] = {"chifile", "spffile", "intfile", "hiifile",
                                           "jeyfile", "jhifile", "sigfile", "paifile"};
constexpr const char* kFileLabel[QFILE_KINDS] = {
    "! Dynamical susceptibility file", "! Spin Fluctuational integrals",     "! Dynamically screened interaction",
    "! Interacting susceptibility",    "! Exchange Constants",               "! Exchange Constants based on hi(q)",
    "! FLEX self-energy for q-points", "! Pairing Interaction for q-points"};

std::string label(std::string_view text) { return zivazo::label40(text); }

// A word value, folded and squeezed, and whether the key was there.
std::string word(Section& s, std::string_view key, std::string_view preset, std::string_view text,
                 bool* present = nullptr) {
    // The preset is padded to ten characters, the width handed to the calls below, and stands as
    // the value going into READ_CHAR. The longest harmonics word compared later, "spherical", has
    // nine characters and fits.
    std::string value(preset);
    value.resize(10, ' ');
    const ItemFlags f = zivazo::READ_CHAR(s, key, value, 10, label(text));
    if (present != nullptr) *present = !f.absent;
    kernels::LOWER_CASE(value, 10);
    kernels::SQUEEZE_BLANKS(value, 10);
    return taskfiles::whole_word(value);
}

// Compares whole words, so an abbreviation such as "glob" is not accepted. A word outside the list
// ends the run, naming the key.
int coded(const std::string& w, std::initializer_list<std::pair<const char*, int>> codes, std::string_view key) {
    for (const auto& [text, code] : codes)
        if (w == text) return code;
    engine::TERMINATE("Keyword " + std::string(key) + " is not recognized in <IHIFILE>");
}

// "find" and "true" mean the same here, and any word other than these and "none" ends the run.
int switch_code(const std::string& w, std::string_view key) {
    return coded(w, {{"none", 0}, {"find", 1}, {"true", 1}}, key);
}

// The per-q names, the output file and the weight files are opened in the
// working folder; a name that climbs out of it or starts at the root could
// overwrite any file the user can write.
void require_local_name(const std::string& name, std::string_view key) {
    // The test goes part by part: "a/../b" is refused although it would end inside the folder,
    // while "..data" passes because the whole part is not "..".
    const std::filesystem::path p(name);
    bool climbs = p.is_absolute();
    for (const auto& part : p) climbs = climbs || part == "..";
    if (climbs)
        engine::stop_in("READIHI", {"The file name " + name + " of the key " + std::string(key) + " in <IHIFILE> " +
                                        zivazo::current_input_file() + " leaves the working folder.",
                                    "Give a name inside the folder of the run."});
}

// Zero is allowed: n is the highest mesh index, so n = 0 stands for a single point.
void require_count(int n, std::string_view key) {
    if (n >= 0) return;
    engine::stop_in("READIHI", {"The key " + std::string(key) + " = " + std::to_string(n) + " in <IHIFILE> " +
                                    zivazo::current_input_file() + " cannot be negative."});
}

}  // namespace

// The two meshes differ only in the names used for them; the three numerical options are the same
// for chi and Sigma.
taskfiles::ChiMeshRule flex_mesh_rule(bool chi) {
    taskfiles::ChiMeshRule r;
    r.tag = chi ? "Chi" : "FLX";
    r.count = chi ? "NOMGCHI" : "NOMGFLX";
    r.key = chi ? "WbndChi" : "WbndFlx";
    r.file = "IHIFILE";
    r.linear_factor = 1.0;
    r.single_precision_sides = true;
    r.exact_top = true;
    return r;
}

namespace {

// The mesh keys as read, before any points exist. The limits are kept here because read_ctrl tests
// them again for the FLEX task after the meshes are built.
struct MeshInput {
    int n = 0;
    double wmin = 0.0, wmax = 0.0, wbnd = 0.0;
    int kind = 0;
};

// Reads one group of mesh keys, whose names end in "chi" or "flx". The count is tested for sign
// before it enters the memory estimate, and the limits are tested in the negated form !(|w| <=
// 1e10), which also catches a NaN. A count of 1000 gives an estimate of 40 * 1002 = 40080 bytes.
MeshInput read_mesh(Section& s, bool chi) {
    const std::string t = chi ? "chi" : "flx";
    const std::string what = chi ? "chi(q,w)" : "Sigma(q,w)";
    MeshInput m;
    zivazo::READ_CHAR(s, "nomg" + t, m.n, label("! Frequency mesh for " + what));
    zivazo::READ_CHAR(s, "wmin" + t, m.wmin, label("! Min.Frequency (Ry)  for " + what));
    zivazo::READ_CHAR(s, "wmax" + t, m.wmax, label("! Max.Frequency (Ry)  for " + what));
    zivazo::READ_CHAR(s, "wbnd" + t, m.wbnd, label("! Effectve bandwidth for the mesh"));
    bool present = false;
    std::string dist = word(s, "dist" + t, "auto", "! Distribution: linear/log", &present);
    // The "mesh" key is a second name for the distribution and is looked at only when the "dist"
    // key is absent; if both are given, "dist" decides.
    if (!present) dist = word(s, "mesh" + t, "auto", "! Distribution: linear/log");
    m.kind = taskfiles::mesh_kind(dist, chi ? "MESHCHI" : "MESHFLX", "IHIFILE");
    require_count(m.n, "nomg" + t);
    // Finite limits past any band still overflow the sums over the mesh
    // (w^2 of 1e300 Ry): the chi values would be NaN.
    for (const auto& [key, w] : {std::pair{"wmin" + t, m.wmin}, std::pair{"wmax" + t, m.wmax}, std::pair{"wbnd" + t, m.wbnd}})
        if (!(std::fabs(w) <= 1e10))
            engine::stop_in("READIHI", {"The key " + key + " = " + zivazo::trimmed(zivazo::real_item_text(w)) +
                                            " in <IHIFILE> " + zivazo::current_input_file() + ":",
                                        "a frequency beyond 1e10 Ry in magnitude overflows the sums over the mesh."});
    // The mesh and, on it, chi(q,w) or Sigma(q,w): at least five reals a
    // point, before anything is sized.
    engine::require_memory("READIHI", "<IHIFILE> " + zivazo::current_input_file(), "nomg" + t, std::to_string(m.n),
                           40.0 * (static_cast<double>(m.n) + 2.0));
    return m;
}

// Reads the keys first, then refuses combinations the task cannot use, and builds the meshes last.
// The order matters at the end: the FLEX grid test has to pass before build_sum_mesh divides by
// the number of intervals.
void read_ctrl(std::vector<Record>& records, IhiSettings& r, const FlexTask& task) {
    Section s = zivazo::open_section(records, "ctrl");
    const MeshInput chi = read_mesh(s, true);
    const MeshInput flx = read_mesh(s, false);
    r.NOMGCHI = chi.n;
    r.NOMGFLX = flx.n;
    r.MESHCHI = chi.kind;
    r.MESHFLX = flx.kind;
    r.WBNDCHI = chi.wbnd;
    r.WBNDFLX = flx.wbnd;

    // CHI_WRITEIHI uses these codes as indices into its kHarm table, and the frame codes below as
    // indices into kSys, so the numbers and those tables must change together.
    const std::initializer_list<std::pair<const char*, int>> harm{
        {"cubic", 1}, {"spherical", 2}, {"spinor", 3}, {"relcub", 4}};
    r.INPHARM = coded(word(s, "inpharm", "spherical", "! Input  harm: cubic/spherical/spinor"), harm, "INPHARM");
    // The preset is "spherical" and does not follow inpharm. With inpharm = cubic and no outharm
    // the codes are 1 and 2, which differ, so the file setup sees a rotation.
    r.OUTHARM = coded(word(s, "outharm", "spherical", "! Output harm: cubic/spherical/spinor"), harm, "OUTHARM");
    const std::initializer_list<std::pair<const char*, int>> frame{{"global", 1}, {"local", 2}};
    const std::string inpsys = word(s, "inpsys", "local", "! Input  Coordinate System global/local");
    r.INPSYS = coded(inpsys, frame, "INPSYS");
    // The word read for inpsys serves as the preset here, so a file without outsys keeps one frame
    // for input and output.
    r.OUTSYS = coded(word(s, "outsys", inpsys, "! Output Coordinate System global/local"), frame, "OUTSYS");
    r.SOPTKEY = switch_code(word(s, "soptkey", "none", "! Second-order perturbation theory"), "SOPTKEY");
    r.DCBUBLE = switch_code(word(s, "dcbuble", "none", "! Double count bubble diagram"), "DCBUBLE");
    r.INTQMAT = switch_code(word(s, "intqmat", "none", "! Intraband contributions: Find/None"), "INTQMAT");
    r.LWAVE = taskfiles::pairing_wave_code(word(s, "l-wave", "auto", "! spd-wave symmetry key"), "IHIFILE");
    r.TBHARM =
        taskfiles::fs_harmonics_code(word(s, "tbharm", "auto", "! FS-harmonics: tbcub/tbhex/cubic/fscub"), "READIHI");
    zivazo::READ_CHAR(s, "filters", r.FILTERS, label("! Printing Threshold for chi(q,w)"));
    const std::string ra = word(s, "retadv", "advanced", "! retarded/advanced key");
    // Only the first letter counts: n gives 0, r gives 1 and a gives 2. Any other letter gives -1
    // and does not stop the run here.
    r.RETADV = ra.starts_with('n') ? 0 : ra.starts_with('r') ? 1 : ra.starts_with('a') ? 2 : -1;
    zivazo::READ_CHAR(s, "bndlow", r.BNDLOW, label("! Lower threshold for projectors"));
    zivazo::READ_CHAR(s, "bndtop", r.BNDTOP, label("! Upper threshold for projectors"));
    // The lower threshold ends up zero or negative and the upper one zero or positive, whatever
    // sign was typed: bndlow = 0.5 and bndlow = -0.5 both give -0.5.
    r.BNDLOW = -std::abs(r.BNDLOW);
    r.BNDTOP = std::abs(r.BNDTOP);
    zivazo::READ_CHAR(s, "numlow", r.NUMLOW, label("! Lower band number for projectors"));
    zivazo::READ_CHAR(s, "numtop", r.NUMTOP, label("! Upper band number for projectors"));

    // What the FLEX step cannot do is refused before the run starts.
    if (task.TASK_CODE == TASK_FLEX && r.TBHARM == 4)
        engine::stop_in("READIHI", {"tbharm = fscub in <IHIFILE> " + zivazo::current_input_file() + ":",
                                    "the FLEX step has no Fermi-surface harmonics of that kind; use tbcub, tbhex, "
                                    "cubic or fsvel."});
    // An even count means an odd number of points: nomgflx = 100 has 101 and passes, nomgflx = 101
    // is refused.
    if (task.ISIGMAI == 1 && flx.n % 2 != 0)
        engine::stop_in("READIHI", {"nomgflx = " + std::to_string(flx.n) + " in <IHIFILE> " +
                                        zivazo::current_input_file() + ":",
                                    "the real part of the sigmai self-energy needs an even Sigma(q,w) mesh."});

    r.chi = taskfiles::chi_frequency_mesh(chi.n, chi.kind, chi.wmin, chi.wmax, chi.wbnd, flex_mesh_rule(true));
    r.flx = taskfiles::chi_frequency_mesh(flx.n, flx.kind, flx.wmin, flx.wmax, flx.wbnd, flex_mesh_rule(false));
    // Limits that passed the range test can still give a point that is not finite once the mesh
    // formula is applied, so the finished points are tested as well.
    for (const auto* m : {&r.chi, &r.flx})
        for (double w : m->omega)
            if (!std::isfinite(w))
                engine::stop_in("READIHI", {"A frequency mesh of <IHIFILE> " + zivazo::current_input_file() +
                                            " has a point that is not a number; its limits are too large."});
    // The chi window must reach to both sides of zero and have at least one interval. The second
    // condition also keeps nc + nf above zero in build_sum_mesh.
    if (task.TASK_CODE == TASK_FLEX && !(chi.wmin < 0.0 && chi.wmax > 0.0 && chi.n != 0))
        engine::TERMINATE("<READIHI> Wrong frequency grid for FLEX calculation");
    build_sum_mesh(r, task);
}

void read_file(std::vector<Record>& records, IhiSettings& r) {
    Section s = zivazo::open_section(records, "file");
    auto name = [&](std::string_view key, std::string& value, std::string_view text) {
        std::string v;
        // A key that is absent or has a blank value leaves the default already in IhiSettings.
        // Blanks are taken out of a given name before it is stored.
        if (zivazo::READ_CHAR_REST(s, key, v, label(text)).set) {
            v = zivazo::without_blanks(v);
            if (!v.empty()) value = v;
        }
    };
    name("outfile", r.outfile, "! Output file (set STDOUT for terminal)");
    name("enrfile", r.enrfile, "! Energy bands for weights");
    name("qupfile", r.qupfile, "! Quasiparticle bands for weights");
    name("polfile", r.polfile, "! Green function poles for weights");
    for (int k = 0; k < QFILE_KINDS; ++k) name(kKey[k], r.qfile[static_cast<std::size_t>(k)], kFileLabel[k]);
    // Gives 0 for no file and 2 for a file to be read. Only the first four characters are
    // compared, so "none.dat" also counts as no file.
    auto state = [](const std::string& v) { return v.substr(0, 4) == "none" ? 0 : 2; };
    r.enr_state = state(r.enrfile);
    r.qup_state = state(r.qupfile);
    r.pol_state = state(r.polfile);
    require_local_name(r.outfile, "outfile");
    for (int k = 0; k < QFILE_KINDS; ++k) require_local_name(r.qfile[static_cast<std::size_t>(k)], kKey[k]);
}

// Which of "input=classic" and "input=modern" begins first among the
// columns 1..80 of the folded first record: 'c', 'm' or 0.
char dialect(const Record& first) {
    // Blanks are not removed, so "input = modern" is not recognized. The window limits where a
    // match may begin, not where it ends. read_ihifile refuses only 'c', while CHI_WRITEIHI
    // insists on 'm'.
    std::string folded = first;
    kernels::LOWER_CASE(folded, static_cast<int>(folded.size()));
    for (std::size_t p = 0; p < 80 && p < folded.size(); ++p) {
        if (folded.compare(p, 13, "input=classic") == 0) return 'c';
        if (folded.compare(p, 12, "input=modern") == 0) return 'm';
    }
    return 0;
}

bool section_header(const Record& r) {
    return zivazo::lower_without_blanks(r).find("<section=") != std::string::npos;
}

// The records of a section: its header to the record before the next header.
std::vector<Record> section_lines(const std::vector<Record>& records, std::string_view name) {
    std::vector<Record> out;
    // The closing bracket is left out, so further text after the section name does not prevent a
    // match. The first header that fits is taken, and a missing section gives an empty list.
    const std::string head = "<section=" + std::string(name);
    std::size_t i = 0;
    while (i < records.size() && zivazo::lower_without_blanks(records[i]).find(head) == std::string::npos) ++i;
    if (i == records.size()) return out;
    out.push_back(records[i]);
    for (++i; i < records.size() && !section_header(records[i]); ++i) out.push_back(records[i]);
    return out;
}

}  // namespace

// kind indexes the table directly and must lie in 0 to QFILE_KINDS - 1; the same holds for
// qfile_code.
const char* qfile_id(int kind) { return kId[kind]; }
const char* qfile_code(int kind) { return kCode[kind]; }

// Builds the mesh for sums of a chi and a Sigma frequency. An even mesh of nc + nf intervals is
// tried first and kept if every sum lies on it; otherwise all sums are listed and KSUMLIST is 1.
// With chi at -1, 0, 1 and Sigma at -2, -1, 0, 1, 2 there are 6 intervals of width 1 from -3 to 3,
// and every sum fits. With Sigma at -2, -0.5, 0, 0.5, 2 the sum -1.5 does not fit, and the list
// gets 3 * 5 = 15 entries.
void build_sum_mesh(IhiSettings& s, const FlexTask& task) {
    s.OMGSUM.assign(1, 0.0);
    s.NOMGSUM = 0;
    s.KSUMLIST = 0;
    // Other tasks keep the single point 0 with NOMGSUM = 0, so code that reads the first and last
    // entry still finds one.
    if (task.TASK_CODE != TASK_FLEX) return;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const int nc = s.NOMGCHI, nf = s.NOMGFLX;
    const int n = nc + nf;
    const double lo = s.chi.omega[0] + s.flx.omega[0];
    const double hi = s.chi.omega[at(nc)] + s.flx.omega[at(nf)];
    s.OMGSUM.assign(at(n) + 1, 0.0);
    for (int k = 0; k < n; ++k) s.OMGSUM[at(k)] = lo + k * (hi - lo) / n;
    // The top is set directly instead of through the step formula, so rounding cannot move it away
    // from the sum of the two last points.
    s.OMGSUM[at(n)] = hi;
    s.NOMGSUM = n;
    bool on_mesh = true;
    for (int i = 0; i <= nf && on_mesh; ++i)
        for (int j = 0; j <= nc && on_mesh; ++j) {
            const double w = s.chi.omega[at(j)] + s.flx.omega[at(i)];
            bool found = false;
            // The tolerance absorbs the rounding of lo + k * step, since equal frequencies reached
            // by different sums seldom agree to the last bit.
            for (double p : s.OMGSUM) found = found || std::abs(p - w) <= 1e-10;
            on_mesh = found;
        }
    if (on_mesh) return;
    // Every sum of a chi and a Sigma point.
    const double pairs = (static_cast<double>(nc) + 1.0) * (static_cast<double>(nf) + 1.0);
    engine::require_memory("READIHI", "<IHIFILE> " + zivazo::current_input_file(), "nomgflx",
                           std::to_string(nf) + " (with nomgchi = " + std::to_string(nc) + ")", 8.0 * pairs);
    // The count was formed in double because the int products below would overflow: nc = nf =
    // 50000 gives about 2.5e9 sums. Past this test the products and the index fit in an int.
    if (pairs > 2147483647.0)
        engine::stop_in("READIHI", {"nomgchi = " + std::to_string(nc) + " and nomgflx = " + std::to_string(nf) +
                                        " in <IHIFILE> " + zivazo::current_input_file() + " give " +
                                        std::to_string(static_cast<long long>(pairs)) + " sums of frequencies, more than a mesh holds."});
    s.KSUMLIST = 1;
    s.OMGSUM.assign(at((nc + 1) * (nf + 1)), 0.0);
    // The chi index runs fastest, so the pair (i, j) sits at i * (nc + 1) + j; with nc = 2, i = 3
    // and j = 1 that is entry 10. The list is neither sorted nor freed of duplicates, because its
    // position identifies the pair.
    for (int i = 0; i <= nf; ++i)
        for (int j = 0; j <= nc; ++j) s.OMGSUM[at(i * (nc + 1) + j)] = s.flx.omega[at(i)] + s.chi.omega[at(j)];
    s.NOMGSUM = (nc + 1) * (nf + 1) - 1;
}

IhiSettings READIHI(const std::string& INPINFO, const std::string& project, const FlexTask& task) {
    std::string copy = INPINFO;
    if (!kernels::CUT_CHAR(copy, "ihi")) engine::TERMINATE("<READIHI> :: Wrong INPINFO.");
    // Trailing blanks of the project name are dropped, so "run  " leads to "run.ihi". For a name
    // of blanks alone the search gives npos, npos + 1 wraps to 0, and the path is just ".ihi".
    const std::string p = project.substr(0, project.find_last_not_of(' ') + 1);
    return read_ihifile(p + ".ihi", task);
}

IhiSettings read_ihifile(const std::string& path, const FlexTask& task) {
    if (!std::filesystem::exists(path)) engine::TERMINATE("IhiFile not found!");
    zivazo::InputFileScope scope(path);
    std::vector<Record> records = zivazo::read_records(path);
    // An empty file gets one blank record so that records[0] exists for the dialect test. It then
    // counts as unmarked and is read like any other file without a dialect.
    if (records.empty()) records.push_back(zivazo::make_record(""));
    scope.set_image(records);
    if (dialect(records[0]) == 'c') engine::TERMINATE("Classic input not supported in IHIFILE");
    IhiSettings r;
    r.path = path;
    // Each section reads from its own copy of the file, as each reader
    // opened the file anew.
    std::vector<Record> ctrl = records;
    read_ctrl(ctrl, r, task);
    std::vector<Record> file = records;
    read_file(file, r);
    return r;
}

void CHI_WRITEIHI(const std::string& path, const IhiSettings& s) {
    std::vector<Record> records = zivazo::read_records(path);
    if (records.empty() || dialect(records[0]) != 'm') engine::TERMINATE("<IHIFILE> format not recognized!");
    // A header with overwrite=false keeps the file exactly as it is, even when the conventions
    // differ.
    if (zivazo::header_flag(records[0], "overwrite=false")) return;
    zivazo::InputFileScope scope(path);
    scope.set_image(records);
    std::vector<Record> ctrl = section_lines(records, "ctrl");
    // The edits go into ctrl, the extracted copy of the section, which is what gets written below.
    // Without a ctrl section there is nothing to edit.
    if (!ctrl.empty() && (s.OUTHARM != s.INPHARM || s.OUTSYS != s.INPSYS)) {
        Section sec = zivazo::open_section(ctrl, "ctrl");
        static const char* kHarm[] = {"", "Cubic", "Spherical", "Spinor", "RelCub"};
        static const char* kSys[] = {"", "global", "local"};
        // The range test guards the table lookup: entry 0 is an empty placeholder, so that the
        // codes 1 to 4 can index the names directly.
        if (s.OUTHARM != s.INPHARM && s.OUTHARM >= 1 && s.OUTHARM <= 4) {
            std::string v = zivazo::padded(kHarm[s.OUTHARM], 10);
            zivazo::READ_CHAR(sec, "inpharm", v, 10, label("! Input  harm: cubic/spherical/spinor"),
                              zivazo::ItemMode::write);
        }
        if (s.OUTSYS != s.INPSYS && s.OUTSYS >= 1 && s.OUTSYS <= 2) {
            std::string v = zivazo::padded(kSys[s.OUTSYS], 10);
            zivazo::READ_CHAR(sec, "inpsys", v, 10, label("! Input  Coordinate System global/local"),
                              zivazo::ItemMode::write);
        }
    }
    // The file is put together anew from a fixed header, ctrl and file, in that order. Records
    // before the first section and other sections are not carried over.
    std::vector<Record> out;
    out.push_back(zivazo::make_record(" <FILE=IHIFILE,INPUT=MODERN>"));
    out.push_back(zivazo::make_record(std::string(52, '*')));
    for (const Record& r : ctrl) out.push_back(r);
    for (const Record& r : section_lines(records, "file")) out.push_back(r);
    // Written through a temporary file and a rename, comments aligned.
    zivazo::REWRITE_SETTINGS(path, out);
}

}  // namespace flex
