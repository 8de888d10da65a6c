/*
 * Finds which reference lattice spans the same cell as the input translations, and supplies that
 * kind's default high-symmetry lines. STR_LATKIND goes through the reference files in index order,
 * brings both sets of vectors to comparable axis ratios and tests them with matches. The kind and
 * line count it returns are what STR_DEFDIRS expects as arguments, which then reads the same file
 * again for the lines.
 */
#include "structure/lattice_kind.h"

#include "engine/run_stop.h"
#include "keyinput/read_char.h"
#include "structure_text.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace zivazo {

namespace {

using namespace structure_text;

bool is_one(double ratio) { return std::abs(ratio - 1.0) <= 1e-10; }

struct Reference {
    std::string path;
    std::vector<Record> records;
};

std::string reference_path(const std::string& prefix, int kind) {
    return trimmed(prefix) + std::string(LATTICE_KIND_NAMES[static_cast<std::size_t>(kind)]);
}

bool exists(const std::string& path) {
    // With the error code, a failing file query counts as a missing file instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A reference file lacking a section it must have stops the run: it is
// data of the installation, and a broken one must not pass as "no match".
[[noreturn]] void broken_reference(const std::string& path, std::string_view section) {
    engine::stop_in("STR_LATKIND", {"Reference structure file " + path,
                                    "has no complete section " + std::string(section) + "."});
}

std::array<Vec3, 3> reference_translations(Reference& ref) {
    Section tran = open_section(ref.records, "tran");
    // Record 0 is the section's heading, so three vectors need four records.
    if (tran.nsec < 4) broken_reference(ref.path, "TRAN");
    std::array<Vec3, 3> r{};
    for (int k = 1; k <= 3; ++k)
        read_vector_record(tran.sect[static_cast<std::size_t>(k)], r[static_cast<std::size_t>(k - 1)], true,
                           ref.path, "TRAN", k);
    return r;
}

int reference_line_count(Reference& ref) {
    Section dirs = open_section(ref.records, "dirs");
    // Unlike TRAN, a missing or empty DIRS section is accepted here and means no default lines.
    if (dirs.nsec < 2) return 0;
    return read_line_count(dirs.sect[1], ref.path);
}

// Scales the second components by `b` and the third by `c`.
void scale(std::array<Vec3, 3>& v, double b, double c) {
    for (auto& x : v) {
        x[1] *= b;
        x[2] *= c;
    }
}

// The working copy of the input translations at the reference's b/a, c/a.
double working_ratio(double input, double reference) {
    // Only "equal to 1 or not" is compared, not the size of the distortion. An input ratio of 1.2
    // becomes 1.6 against a reference of 1.6, but stays 1.2 against a reference of 1, so a
    // stretched cell is not taken for an unstretched one.
    if (is_one(input)) return 1.0;
    return is_one(reference) ? input : reference;
}

bool matches(const std::array<Vec3, 3>& R, const std::array<Vec3, 3>& W) {
    const double det = dot(R[0], cross(R[1], R[2]));
    if (det == 0.0 || !std::isfinite(det)) return false;
    // Divided by det, these cross products are the reciprocal vectors of R, so q below is the
    // coefficient of w along one reference vector.
    const std::array<Vec3, 3> D{cross(R[1], R[2]), cross(R[2], R[0]), cross(R[0], R[1])};
    for (const auto& w : W) {
        double sum = 0.0;
        for (const auto& d : D) {
            const double q = dot(d, w) / det;
            const double m = std::round(q);  // halves away from zero
            if (std::abs(q - m) > 1e-5) return false;
            sum += std::abs(m);
        }
        // The coefficients must be whole numbers with at most one of them being 1 or -1. Order and
        // sign of the translations therefore do not matter, but w = R[0] + R[1] gives a sum of 2
        // and is refused, although it is a lattice vector.
        if (sum > 1.0) return false;
    }
    return true;
}

}  // namespace

LatticeKind STR_LATKIND(const std::string& prefix, const std::array<Vec3, 3>& tran, double btoa,
                        double ctoa) {
    for (int k = 1; k <= 10; ++k) {
        Reference ref{reference_path(prefix, k), {}};
        if (!exists(ref.path)) continue;
        ref.records = read_records(ref.path);

        // The ratios are preset to 1 for a reference file that does not give them.
        double bR = 1.0, cR = 1.0;
        Section ctrs = open_section(ref.records, "ctrs");
        READ_CHAR(ctrs, "btoa", bR, "");
        READ_CHAR(ctrs, "ctoa", cR, "");

        auto R = reference_translations(ref);
        scale(R, bR, cR);
        const int nlines = reference_line_count(ref);

        auto W = tran;
        scale(W, working_ratio(btoa, bR), working_ratio(ctoa, cR));
        if (matches(R, W)) return {k, nlines};
    }
    return {};
}

std::vector<SymmetryLine> STR_DEFDIRS(const std::string& prefix, int kind, int count) {
    Reference ref{reference_path(prefix, kind), {}};
    ref.records = read_records(ref.path);
    Section dirs = open_section(ref.records, "dirs");
    // The heading and the count record come first, then two records per line: labels, then end
    // points. For count = 3 that makes 8 records, the last line using records 6 and 7.
    const auto needed = static_cast<std::size_t>(2 * count + 2);
    if (count < 0 || dirs.nsec < 2 * count + 2 || dirs.sect.size() < needed) broken_reference(ref.path, "DIRS");
    std::vector<SymmetryLine> lines(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& line = lines[static_cast<std::size_t>(i)];
        line.labels = read_line_labels(dirs.sect[static_cast<std::size_t>(2 + 2 * i)]);
        std::array<double, 6> v{};
        read_vector_record(dirs.sect[static_cast<std::size_t>(3 + 2 * i)], v, true, ref.path, "DIRS", 3 + 2 * i);
        line.points[0] = {v[0], v[1], v[2]};
        line.points[1] = {v[3], v[4], v[5]};
    }
    return lines;
}

}  // namespace zivazo
