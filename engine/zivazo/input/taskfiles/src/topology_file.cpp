// TOPFILE: the topological invariants, with the tori, plaquettes, TRIM
// points and area points of their k-meshes.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "keyinput/input_file.h"

#include <algorithm>
#include <cmath>

namespace taskfiles {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The rows of ctx.rlat are the vectors being combined: (0, 0, 0.5) gives half of the third row.
Vec3 scaled_sum(const TaskReadContext& ctx, double a, double b, double c) {
    Vec3 v{};
    for (std::size_t x = 0; x < 3; ++x) v[x] = a * ctx.rlat[0][x] + b * ctx.rlat[1][x] + c * ctx.rlat[2][x];
    return v;
}

// Each entry holds mu, nu and C in that order, and snap_to_builtin compares by the same positions.
// The three pairs of spanning vectors appear twice, once through the origin and once shifted by
// half of the remaining vector.
std::vector<KSurface> builtin_tori(const TaskReadContext& ctx) {
    const Vec3 g1 = scaled_sum(ctx, 1, 0, 0), g2 = scaled_sum(ctx, 0, 1, 0), g3 = scaled_sum(ctx, 0, 0, 1);
    const Vec3 zero{};
    return {{"! Torus z1:mu=G1,nu=G2,C=0", {g1, g2, zero}},
            {"! Torus z0:mu=G1,nu=G2,C=G3/2", {g1, g2, scaled_sum(ctx, 0, 0, 0.5)}},
            {"! Torus x1:mu=G2,nu=G3,C=0", {g2, g3, zero}},
            {"! Torus x0:mu=G2,nu=G3,C=G1/2", {g2, g3, scaled_sum(ctx, 0.5, 0, 0)}},
            {"! Torus y1:mu=G1,nu=G3,C=0", {g1, g3, zero}},
            {"! Torus y0:mu=G1,nu=G3,C=G2/2", {g1, g3, scaled_sum(ctx, 0, 0.5, 0)}}};
}

// The eight points are the sums with coefficient 0 or 1/2 on each vector; the row {1, 0, 1} gives
// G1/2 + G3/2.
std::array<Vec3, 8> builtin_trims(const TaskReadContext& ctx) {
    static constexpr int abc[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    std::array<Vec3, 8> t{};
    for (std::size_t i = 0; i < 8; ++i) t[i] = scaled_sum(ctx, 0.5 * abc[i][0], 0.5 * abc[i][1], 0.5 * abc[i][2]);
    return t;
}

// The tolerance is absolute and applies to each component separately, so both vectors must already
// be in the same units, after task_k_vector.
bool close(const Vec3& a, const Vec3& b) {
    for (std::size_t x = 0; x < 3; ++x)
        if (std::abs(a[x] - b[x]) > 1e-4) return false;
    return true;
}

// "auto" takes the grid that belongs to the scheme, so the scheme must be known first. An explicit
// word is returned as it stands and judged by check_kgrid_suits.
int kgrid_for(const std::string& word, int scheme) {
    if (starts(word, "gbas")) return KGRID_GBAS;
    if (starts(word, "tori")) return KGRID_TORI;
    if (starts(word, "plaq")) return KGRID_PLAQ;
    if (starts(word, "trim")) return KGRID_TRIM;
    if (starts(word, "area")) return KGRID_AREA;
    if (starts(word, "auto")) {
        switch (scheme) {
            case TOP_CHERN: return KGRID_PLAQ;
            case TOP_Z2INV: return KGRID_TORI;
            case TOP_TRIMS: return KGRID_TRIM;
            default: return KGRID_GBAS;
        }
    }
    engine::TERMINATE("Keyword KGRID is not recognized in <TOPFILE>");
}

// The first three schemes accept a single grid each. The default case, reached by weyls, accepts
// either of two.
void check_kgrid_suits(int kind, int scheme) {
    switch (scheme) {
        case TOP_CHERN:
            if (kind != KGRID_PLAQ) engine::TERMINATE("KGRID should be PLAQ in <TOPFILE>");
            break;
        case TOP_Z2INV:
            if (kind != KGRID_TORI) engine::TERMINATE("KGRID should be TORI in <TOPFILE>");
            break;
        case TOP_TRIMS:
            if (kind != KGRID_TRIM) engine::TERMINATE("KGRID should be TRIM in <TOPFILE>");
            break;
        default:
            if (kind != KGRID_GBAS && kind != KGRID_AREA) engine::TERMINATE("KGRID should be GBAS or AREA in <TOPFILE>");
    }
}

// Tori or plaquettes: the count, then per surface a label record and its
// three vectors.
std::vector<KSurface> read_surfaces(const Section& s, const char* name, const TaskReadContext& ctx, bool summed) {
    // summed tells whether the chosen scheme runs over these surfaces. If not, a count of 0 is
    // allowed and gives an empty list.
    const int n = section_count(s, name, "TOPFILE");
    // A section without surfaces leaves the invariant of its scheme nothing
    // to sum.
    if (n == 0 && summed)
        engine::stop_in("GET_GETTOP", {"Section <" + std::string(name) + "> of <TOPFILE> " +
                                           zivazo::current_input_file() + " gives 0 surfaces:",
                                       "the invariant needs at least one."});
    // The records are counted before the list is sized for them.
    require_records(s, n, 4, name, "TOPFILE");
    std::vector<KSurface> out(at(n));
    for (int i = 0; i < n; ++i) {
        // A surface takes four records after the count: surface 0 has its label in record 2 and
        // vectors in 3 to 5, surface 1 its label in 6 and vectors in 7 to 9. require_records above
        // uses the same four.
        const int first = 2 + 4 * i;
        // The label is taken from the raw record, so one that starts with "!" is kept and not cut
        // as a comment.
        out[at(i)].label = section_record(s, first, name, "TOPFILE").substr(0, 80);
        for (int r = 0; r < 3; ++r)
            out[at(i)].v[at(r)] = task_k_vector(section_point(s, first + 1 + r, name, "TOPFILE"), ctx);
    }
    return out;
}

// Scheme z2inv: every torus read must be one of the built-in ones; vectors
// within 1e-4 of a built-in torus's vector of the same role take it
// exactly.
void snap_to_builtin(std::vector<KSurface>& tori, const std::vector<KSurface>& builtin) {
    for (KSurface& t : tori) {
        bool accepted = false;
        // The search goes through the built-in list until all three roles match. A torus z0 first
        // meets z1, where mu and nu agree but C does not, and is accepted at the next entry.
        // Swapping mu and nu makes a torus no longer match.
        for (const KSurface& b : builtin) {
            int matched = 0;
            for (std::size_t r = 0; r < 3; ++r)
                if (close(t.v[r], b.v[r])) {
                    // The replacement happens before the whole torus is known to match. The vector
                    // then equals the built-in one exactly, and later entries are compared with
                    // that value.
                    t.v[r] = b.v[r];
                    ++matched;
                }
            if (matched == 3) {
                accepted = true;
                break;
            }
        }
        if (!accepted) engine::TERMINATE("<GET_GETTOP>:: Wrong Torus in TOPFILE!");
    }
}

}  // namespace

// Reads the scheme first, because the grid, the checks on the surface sections and the final size
// check depend on it. Control keys come next, then the sections, whose lists replace the built-in
// ones. The size check waits until the number of surfaces is known.
void GET_GETTOP(const std::string& path, const TaskReadContext& ctx, TaskShared& shared,
                TopologyTaskSettings& top) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    const std::string scheme = read_word(ctrl, "scheme", "z2inv", "! Z2inv/Chern/Trims/Weyls");
    top.topmode = TOP_NONE;
    // The position in the list becomes topmode, so the order of the words must agree with the TOP_
    // constants that topmode is compared with.
    int k = 1;
    for (const char* w : {"chern", "z2inv", "trims", "weyls"}) {
        if (starts(scheme, w)) top.topmode = k;
        ++k;
    }
    if (top.topmode == TOP_NONE) engine::TERMINATE("Keyword SCHEME is not recognized in <TOPFILE>");

    const int kind = kgrid_for(read_word(ctrl, "k-grid", "auto", "! Gbas/Cube/Tori/Plaq/Trim for k-grid"), top.topmode);
    check_kgrid_suits(kind, top.topmode);
    // Stored after the check, so shared.kgrid does not take a grid that the scheme refuses.
    shared.kgrid = kind;

    const std::string trs = read_word(ctrl, "trskey", "auto", "! Auto/LMTO/FTB for time reversal key");
    if (starts(trs, "auto")) {
        top.trskey = 0;
    } else if (starts(trs, "lmto")) {
        top.trskey = 1;
    } else if (starts(trs, "ftb")) {
        top.trskey = 2;
        // The ftb key is refused when ctx.lmto is 1 or 2; "auto" is stored as 0 and not resolved
        // here.
        if (ctx.lmto == 1 || ctx.lmto == 2) engine::TERMINATE("TRSKEY should be LMTO in <TOPFILE>");
    } else {
        engine::TERMINATE("TRSKEY not recognized in <TOPFILE>");
    }

    // The divisions already in shared act as the default, and the torus default below is computed
    // from the result.
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);
    // The default divisions of a torus side are the largest mesh division,
    // made even: the tori need an even count, and a default must not stop
    // the run.
    const int largest = *std::max_element(shared.ndiv.begin(), shared.ndiv.end());
    // Divisions 5 5 7 give 7 + 1 = 8, while 8 8 8 stays at 8.
    top.ndivtor = largest + largest % 2;
    zivazo::READ_CHAR(ctrl, "ndivtor", top.ndivtor, label("! Divisions for tori"));
    // Plaquettes default to the torus divisions as read, so ndivtor has to come first.
    top.ndivpla = top.ndivtor;
    zivazo::READ_CHAR(ctrl, "ndivpla", top.ndivpla, label("! Divisions for plaquets"));
    // An odd count stops the run only when the tori are the grid in use; other schemes may carry
    // one.
    if (top.ndivtor % 2 != 0 && kind == KGRID_TORI) engine::TERMINATE("<GET_GETTOP> :: NDIVTOR MUST BE EVEN");
    top.bndlow = -10000000.0;
    zivazo::READ_CHAR(ctrl, "bndlow", top.bndlow, label("! Lower threshold for bands window"));
    // The upper threshold starts from the lower one as read, so giving bndlow alone makes the two
    // equal.
    top.bndtop = top.bndlow;
    zivazo::READ_CHAR(ctrl, "bndtop", top.bndtop, label("! Upper threshold for bands window"));
    top.numlow = 0;
    zivazo::READ_CHAR(ctrl, "numlow", top.numlow, label("! Lower band number for window"));
    top.numtop = 0;
    zivazo::READ_CHAR(ctrl, "numtop", top.numtop, label("! Upper band number for window"));

    // Kept apart from top.tori because the tori read from the file are matched against it before
    // they replace the list.
    const std::vector<KSurface> builtin = builtin_tori(ctx);
    top.tori = builtin;
    if (Section s = zivazo::open_section(text, "tori"); s.nsec >= 2) {
        std::vector<KSurface> tori = read_surfaces(s, "tori", ctx, top.topmode == TOP_Z2INV);
        if (top.topmode == TOP_Z2INV) snap_to_builtin(tori, builtin);
        top.tori = std::move(tori);
    }
    // Plaquettes have no built-in list, so one left from an earlier read is dropped here.
    top.plaq.clear();
    if (Section s = zivazo::open_section(text, "plaq"); s.nsec >= 2) top.plaq = read_surfaces(s, "plaq", ctx, top.topmode == TOP_CHERN);

    top.trim = builtin_trims(ctx);
    if (Section s = zivazo::open_section(text, "trim"); s.nsec >= 2) {
        if (section_count(s, "trim", "TOPFILE") != 8) engine::TERMINATE("<GET_GETTOP>:: # of TRIM points should be 8");
        for (int i = 0; i < 8; ++i) {
            const Vec3 p = task_k_vector(section_point(s, 2 + i, "trim", "TOPFILE"), ctx);
            // The points read are checked but not stored: top.trim keeps the built-in values in
            // their built-in order.
            if (std::none_of(top.trim.begin(), top.trim.end(), [&](const Vec3& t) { return close(p, t); }))
                engine::TERMINATE("<GET_GETTOP>:: K-point read is not a TRIM point!");
        }
    }

    // The link fields of the invariant hold a complex number for each edge
    // of each surface's n x n grid, in both directions.
    const bool chern = top.topmode == TOP_CHERN;
    // The limits below apply to the divisions the scheme uses. Under z2inv an unusable ndivpla
    // therefore does not stop the run.
    const char* divisions_key = chern ? "ndivpla" : "ndivtor";
    const int divisions = chern ? top.ndivpla : top.ndivtor;
    const std::size_t surfaces = chern ? top.plaq.size() : top.tori.size();
    if ((chern && kind == KGRID_PLAQ) || (top.topmode == TOP_Z2INV && kind == KGRID_TORI)) {
        if (divisions < 1)
            engine::stop_in("GET_GETTOP", {std::string(divisions_key) + " = " + std::to_string(divisions) + " in " +
                                               zivazo::current_input_file() + " has no divisions:",
                                           "a surface grid needs at least one division along each side."});
        // Two complex numbers of 16 bytes make the 32: 12 divisions on 2 tori come to 32 * 12 * 13
        // * 2 = 9984 bytes. The product is formed in double because the square of a large count
        // overflows an int. An empty list is counted as one surface.
        engine::require_memory("GET_GETTOP", zivazo::current_input_file(), divisions_key, std::to_string(divisions),
                               32.0 * static_cast<double>(divisions) * (static_cast<double>(divisions) + 1.0) *
                                   static_cast<double>(std::max<std::size_t>(surfaces, 1)));
    }

    std::array<Vec3, 4> area{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    // The area section has no count, so its four points start at record 1 and the section's
    // presence is enough. They are stored as written, since the loop below converts defaults and
    // read points alike.
    if (Section s = zivazo::open_section(text, "area"); s.present())
        for (int i = 0; i < 4; ++i) area[at(i)] = section_point(s, 1 + i, "area", "TOPFILE");
    for (std::size_t i = 0; i < 4; ++i) top.area[i] = task_k_vector(area[i], ctx);
}

}  // namespace taskfiles
