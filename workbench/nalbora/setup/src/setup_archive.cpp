/*
 * Stores a set-up in an archive and loads it back, and reads the header and the results of stored
 * band windows. The function visit lists the fields once, and Writer and Reader supply an overload
 * for each field type. Values carry no names in the record, so each is known only by its position.
 * Counts are checked before anything is sized by them, and a bad one throws ArchiveError. Set-ups
 * are loaded into a copy, so a failed load leaves the caller's model as it was.
 */
#include "setup/setup_archive.h"

#include "platform/digest.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace nalbora::setup {

namespace {

// Counts a record may hold; more means a damaged record.
constexpr std::int32_t kMaxRows = 10'000'000;
constexpr std::int32_t kMaxFields = 10'000;
// The fewest bytes a stored string (its length byte) and a count take.
constexpr std::uint64_t kStringBytes = 1;
constexpr std::uint64_t kCountBytes = 4;

// The fields of a set-up in record order, for the writer and the reader
// alike, so that the two cannot drift apart.
template <typename Io, typename Model>
void visit(Io& io, Model& s) {
    // Adding, removing or moving a field here changes the layout for writer and reader together,
    // and nothing in visit tells one layout from another: a record stored with the former order
    // would be read out of step.
    io(s.general_title);
    auto& a = s.atoms_bar;
    // The comma operator evaluates from left to right, so the fields on one line still go in the
    // order written.
    io(a.spin_unrestricted), io(a.ls_coupled), io(a.lattice_a), io(a.temperature), io(a.cartesian);
    auto& p = s.structure;
    io(p.title), io(p.btoa), io(p.ctoa), io(p.angle_ab), io(p.angle_bc), io(p.angle_ca), io(p.use_angles);
    // No count is stored for the translations, nor for strain and ekap below, so their shape must
    // be the same when storing and when loading.
    for (auto& vector : p.translations)
        for (auto& entry : vector) io(entry);
    auto& t = s.tasks;
    io(t.forces), io(t.vv0), io(t.default_compression), io(t.default_strain);
    for (auto& row : t.strain)
        for (auto& entry : row) io(entry);
    auto& m = s.methods;
    io(m.method), io(m.radpot), io(m.lgroup), io(m.lda), io(m.gga);
    io(m.niter1), io(m.epstot), io(m.epsrho), io(m.epsmag);
    io(m.linear_mixing), io(m.broyden_mixing), io(m.lbroy), io(m.ibroy), io(m.nbroy);
    io(m.admixb), io(m.admixh), io(m.admix1), io(m.adspin);
    io(m.screened), io(m.rcls), io(m.nkap), io(m.default_kappas);
    for (auto& kappa : m.ekap) io(kappa);
    io(m.auto_ndiv), io(m.ndiv), io(m.auto_ndic), io(m.ndic), io(m.tetrahedra), io(m.gaussian), io(m.gausbr);
    io(m.auto_fft), io(m.nfft), io(m.accelerate_fft), io(m.bzm), io(m.epsr), io(m.epsg);
    io(s.atoms);
    auto& c = s.correlations;
    io(c.scheme), io(c.harmonics);
    auto& d = c.dmft;
    io(d.temp), io(d.obnd), io(d.nmsb), io(d.nmsl), io(d.wmin), io(d.wmax), io(d.nomg), io(d.chem), io(d.fill);
    io(d.grid_imag), io(d.grid_real), io(d.kfrm);
    io(d.ndit), io(d.epsdmf), io(d.mixing), io(d.broyden), io(d.linear), io(d.hybridization), io(d.self_energy);
    io(d.hermit), io(d.keysum), io(d.korder);
    io(d.damsig), io(d.damgrf), io(d.bndlow), io(d.bndtop), io(d.norder), io(d.ordsig), io(d.ordeps);
    io(c.states), io(c.window_lines), io(c.spin_override), io(c.orbital_override);
    auto& h = s.hoppings;
    io(h.harmonics), io(h.filling), io(h.states), io(h.hoppings);
    io(s.band_points), io(s.q_points);
}

// Counts go out as signed 32-bit numbers, the type that Reader::count takes back.
std::int32_t count_of(std::size_t size) { return static_cast<std::int32_t>(size); }

struct Writer {
    platform::Archive& ar;
    void operator()(const std::string& text) { ar << text; }
    // A flag takes a full 32-bit number, 1 or 0; Reader takes any number but 0 as true.
    void operator()(bool flag) { ar << std::int32_t{flag ? 1 : 0}; }
    void operator()(int value) { ar << std::int32_t{value}; }
    void operator()(const std::vector<std::string>& lines) {
        ar << count_of(lines.size());
        for (const std::string& line : lines) ar << line;
    }
    void operator()(const std::vector<std::array<std::string, 6>>& rows) {
        ar << count_of(rows.size());
        // Element 0 of a row is not stored, so a hopping takes five strings. Reader starts at 1 as
        // well and relies on that number in its size check.
        for (const auto& row : rows)
            for (std::size_t k = 1; k < row.size(); ++k) ar << row[k];
    }
    void operator()(const BZoneTable& table) {
        // All rows are stored, blank ones included, not just the leading ones that count_points()
        // would give, so the table comes back at its full length.
        ar << count_of(table.rows.size());
        for (const BZonePoint& point : table.rows) ar << point.title << point.coords;
    }
    // The rows go first, then the number of items and the fields of each one. Reader needs this
    // order, because it sets the rows before it compares the number of items with them.
    void operator()(const ItemTable& table) {
        ar << count_of(table.rows().size());
        for (const GridRow& row : table.rows())
            for (std::size_t k = 1; k < row.size(); ++k) ar << row[k];
        ar << std::int32_t{table.count()};
        for (int i = 0; i < table.count(); ++i) {
            const ItemEditor& editor = table.editor(i);
            ar << count_of(editor.fields.size());
            for (const std::string& field : editor.fields) ar << field;
        }
    }
};

struct Reader {
    platform::Archive& ar;
    // A count of items that each take at least `item_bytes` of what
    // follows: checked against those bytes before anything is sized.
    std::int32_t count(std::int32_t most, const char* what, std::uint64_t item_bytes) {
        const std::int32_t n = ar.read_int32();
        if (n < 0 || n > most)
            throw platform::ArchiveError(ar.name() + ": set-up record: " + std::to_string(n) + " is not a count of " +
                                         what);
        // Stops a damaged count before it can cause a huge allocation: 100 hoppings need at least
        // 100 * 5 = 500 bytes, so with 400 left this throws. The product is formed in 64 bits, and
        // n is known not to be negative by now.
        if (const std::uint64_t left = ar.remaining(); static_cast<std::uint64_t>(n) * item_bytes > left)
            throw platform::ArchiveError(ar.name() + ": set-up record: the count of " + what + " " + std::to_string(n) +
                                         " is more than the " + std::to_string(left) + " bytes that follow hold");
        return n;
    }
    void operator()(std::string& text) { text = ar.read_string(); }
    void operator()(bool& flag) { flag = ar.read_int32() != 0; }
    void operator()(int& value) { value = ar.read_int32(); }
    void operator()(std::vector<std::string>& lines) {
        lines.assign(static_cast<std::size_t>(count(kMaxRows, "lines", kStringBytes)), std::string());
        for (std::string& line : lines) line = ar.read_string();
    }
    void operator()(std::vector<std::array<std::string, 6>>& rows) {
        // Each row is first filled with empty strings, so element 0, which the record does not
        // hold, is empty after a load.
        rows.assign(static_cast<std::size_t>(count(kMaxRows, "hoppings", 5 * kStringBytes)), {});
        for (auto& row : rows)
            for (std::size_t k = 1; k < row.size(); ++k) row[k] = ar.read_string();
    }
    void operator()(BZoneTable& table) {
        table.rows.assign(static_cast<std::size_t>(count(kMaxRows, "points", 2 * kStringBytes)), {});
        for (BZonePoint& point : table.rows) point.title = ar.read_string(), point.coords = ar.read_string();
    }
    void operator()(ItemTable& table) {
        std::vector<GridRow> rows(static_cast<std::size_t>(count(kMaxRows, "rows", (std::tuple_size_v<GridRow> - 1) * kStringBytes)));
        for (GridRow& row : rows)
            for (std::size_t k = 1; k < row.size(); ++k) row[k] = ar.read_string();
        // Filled aside and assigned at the end, so an exception on the way leaves the table as it
        // was. Starting from a copy keeps the table's own settings, such as the field count
        // checked below.
        ItemTable read = table;
        read.set_rows(std::move(rows));
        // Each item begins with the count of its own fields, hence at least four bytes an item.
        if (count(kMaxRows, "items", kCountBytes) != read.count())
            throw platform::ArchiveError(ar.name() + ": set-up record: the items do not match their rows");
        for (int i = 0; i < read.count(); ++i) {
            std::vector<std::string> fields(static_cast<std::size_t>(count(kMaxFields, "fields", kStringBytes)));
            // A table made for 33 fields refuses an item of 29, so code that indexes the fields by
            // fixed positions finds them all.
            if (static_cast<int>(fields.size()) != read.field_count())
                throw platform::ArchiveError(ar.name() + ": set-up record: an item of " +
                                             std::to_string(fields.size()) + " fields in a table of " +
                                             std::to_string(read.field_count()));
            for (std::string& field : fields) field = ar.read_string();
            read.editor(i).fields = std::move(fields);
        }
        table = read;
    }
};

}  // namespace

void StoreSetupRecord(platform::Archive& archive, const SetupModel& setup) {
    Writer writer{archive};
    visit(writer, setup);
}

// The name is not part of the record, so the set-up keeps the one it had. Everything is read into
// a copy first; an ArchiveError from any field passes to the caller with setup unchanged.
void LoadSetupRecord(platform::Archive& archive, SetupModel& setup) {
    SetupModel read = setup;
    Reader reader{archive};
    visit(reader, read);
    read.name = setup.name;
    setup = read;
}

namespace {

constexpr std::int32_t kMaxWindows = 1000;
constexpr std::int32_t kMaxResults = 100;

}  // namespace

BandWindowsHeader LoadBandWindowsHeader(platform::Archive& archive) {
    BandWindowsHeader header;
    // An archive without the mark is no error: the header goes back with its defaults.
    if (!archive.read_mark(kBandWindowsMark)) return header;
    header.form = archive.read_int32();
    // The form is checked before the count is read, so nothing after it is interpreted under an
    // unknown layout.
    if (header.form < 1 || header.form > kBandWindowsForm)
        throw platform::ArchiveError(archive.name() + ": the band windows were stored in form " +
                                     std::to_string(header.form) + ", which this build does not read");
    header.count = archive.read_int32();
    if (header.count < 0 || header.count > kMaxWindows)
        throw platform::ArchiveError(archive.name() + ": " + std::to_string(header.count) +
                                     " is not a count of band windows");
    return header;
}

// Expects the archive to stand at the count of results. The form says what follows each result:
// extension and bytes in form 1, a digest as well from form 2, a convergence mark from form 3.
// Members that an older form lacks keep the defaults of StoredResult.
std::vector<StoredResult> LoadStoredResults(platform::Archive& archive, std::int32_t form) {
    const std::int32_t count = archive.read_int32();
    if (count < 0 || count > kMaxResults)
        throw platform::ArchiveError(archive.name() + ": " + std::to_string(count) + " is not a count of results");
    std::vector<StoredResult> results;
    for (std::int32_t k = 0; k < count; ++k) {
        StoredResult result;
        result.extension = archive.read_string();
        result.bytes = archive.read_string();
        if (form >= 2) {
            const std::uint64_t low = archive.read_uint32();
            const std::uint64_t high = archive.read_uint32();
            // The digest is stored as two 32-bit halves, low half first: low 2 and high 1 make
            // 4294967298. Both are widened to 64 bits before the shift. A mismatch does not throw;
            // it is left in intact for the caller to judge.
            result.intact = platform::StoredBytesDigest(result.bytes) == (low | (high << 32));
        }
        if (form >= 3) {
            const std::int32_t converged = archive.read_int32();
            // Stricter than the flags of a set-up record: any number but 0 and 1 is taken as
            // damage.
            if (converged != 0 && converged != 1)
                throw platform::ArchiveError(archive.name() + ": " + std::to_string(converged) +
                                             " is not a convergence mark of the result " + result.extension);
            result.converged = converged == 1;
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace nalbora::setup
