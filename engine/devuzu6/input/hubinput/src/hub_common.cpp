/*
 * Moves the matrix blocks of correlated shells between HUBFILE text and the l-blocked sets of the
 * state, and supplies the item readers, index rules and shell list around that. On the way in, a
 * block is counted by require_records, read into spherical harmonics by read_block, turned by
 * rotate_to_global and added up by store_block. On the way out, rotate_to_output comes first,
 * to_output_harmonics next and write_block last, because the work array stays spherical until that
 * conversion. Input errors stop the run through readhub_stop.
 */
#include "hub_common.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "older_calls/lblock_transforms.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"

namespace devuzu6::hub {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The table is filled on the first call and kept for the rest of the run, as is its inverse below;
// callers share the one copy and get it as const.
const std::vector<kernels::Complex>& sph2cub_table() {
    static const std::vector<kernels::Complex> t = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(v);
        return v;
    }();
    return t;
}

const std::vector<kernels::Complex>& cub2sph_table() {
    static const std::vector<kernels::Complex> t = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_CUB2SPH(v);
        return v;
    }();
    return t;
}

// T(m, p) = conj(U(p, m)).
cplx cub2sph(int m, int p, int l) { return cub2sph_table()[at(kernels::inv_trans_index(m, p, l))]; }

cplx sph2cub(int p, int m, int l) { return sph2cub_table()[at(kernels::trans_index(p, m, l))]; }

// Ordered by orbit set, then spin slot, to match the index 2(k-1) + s-1: set 2, slot 1 gives entry
// 2, Up-Dn.
constexpr std::array<const char*, 4> kBlockNames{"Up-Up", "Dn-Dn", "Up-Dn", "Dn-Up"};

}  // namespace

cplx sph2cub_coefficient(int p, int m, int l) { return sph2cub(p, m, l); }

void readhub_stop(std::initializer_list<std::string_view> lines) { engine::stop_in("READHUB", lines); }

// Reads a word item and returns it in lower case without blanks, so callers can compare it with
// plain lower-case words. The item is read in update mode on the section's records, and flags may
// be null when the caller does not need them.
std::string read_word(zivazo::Section& s, std::string_view key, std::string_view preset, int width, std::string_view label,
                      zivazo::ItemFlags* flags) {
    std::string buffer(preset);
    // The preset is brought to exactly width characters: a shorter one is filled with blanks, a
    // longer one is cut.
    buffer.resize(at(width), ' ');
    const zivazo::ItemFlags f = zivazo::READ_CHAR(s, key, buffer, width, zivazo::label40(label), zivazo::ItemMode::update);
    if (flags != nullptr) *flags = f;
    return zivazo::lower_without_blanks(buffer);
}

zivazo::Section open_labelled(std::vector<Record>& records, std::string_view name, std::string_view label) {
    zivazo::Section s = zivazo::open_section(records, name);
    // An absent section is returned as it is, without a label, so the caller still has to test
    // present().
    if (s.present()) zivazo::put_header_label(s, label);
    return s;
}

FrameMatrices frame_matrices(const ShellFrame& f, int l, int n1) {
    FrameMatrices m;
    // The rotation needs room up to the end of block l, while the transforms work with sets of
    // length n1; the larger of the two serves both.
    m.wigner.assign(at(std::max(n1, harmonics::lblock_length(l))), cplx{});
    harmonics::LIB_LROTMAT(l, f.axis, f.angle, static_cast<double>(f.inv), 1.0, m.wigner, static_cast<int>(m.wigner.size()));
    harmonics::LIB_YROTMAT(f.axis, f.angle, static_cast<double>(f.inv), 1.0, m.spin);
    return m;
}

// True when the frame's spin rotation has off-diagonal elements, so that up and down mix. A turn
// about z gives only phases on the diagonal and returns false; a turn by 90 degrees about x has
// off-diagonal size 0.71 and returns true.
bool mixes_spins(const ShellFrame& f) {
    std::array<cplx, 4> u{};
    harmonics::LIB_YROTMAT(f.axis, f.angle, static_cast<double>(f.inv), 1.0, u);
    return std::abs(u[1]) > 1e-10 || std::abs(u[2]) > 1e-10;
}

int block_records(int l, const Representation& rep, int format) {
    // One state record, then for each orbit set, spin and part a title and 2l + 1 rows. With l =
    // 2, both orbits, both spins and complex numbers that is 1 + 2*2*2*6 = 49.
    return 1 + rep.rorbs * rep.rspin * format * (2 * l + 2);
}

// Has to run before read_block, which steps through the records without counting them. The need is
// the sum of block_records over the shells to be read.
void require_records(const zivazo::Section& s, int need, std::string_view section) {
    // nsec counts the header record too, which holds no block data.
    const int have = s.nsec - 1;
    if (need <= have) return;
    std::string name(section);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    readhub_stop({"HUBFILE <SECTION=" + name + ">: the blocks of the correlated shells need " + std::to_string(need) +
                      " records after the header,",
                  "the section holds " + std::to_string(have) + ". Correct HUBFILE."});
}

// Reads one shell's block starting at next and leaves next on the record after it, so shells can
// be read one after another. Just block l of work is overwritten, for the orbit sets and spins the
// file holds.
void read_block(const zivazo::Section& s, std::size_t& next, int l, const Representation& rep, int format, std::vector<cplx>& work,
                int n1, std::string_view section, bool state_record) {
    const int n = 2 * l + 1;
    // The raw values need their own array: one converted element draws on the whole block, so
    // writing into it directly would spoil later elements.
    std::vector<cplx> raw(work.size(), cplx{});
    if (state_record) ++next;
    std::vector<double> row(at(n));
    for (int k = 1; k <= rep.rorbs; ++k)
        for (int s1 = 1; s1 <= rep.rspin; ++s1) {
            for (int part = 1; part <= format; ++part) {
                ++next;  // the title record
                for (int r = 0; r < n; ++r) {
                    const Record& rec = s.sect[next];
                    if (kernels::read_values(rec, std::span<double>(row)) != kernels::ListStatus::ok) {
                        std::string name(section);
                        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        readhub_stop({"HUBFILE <SECTION=" + name + ">: a row of a matrix block must hold " + std::to_string(n) +
                                          " numbers:",
                                      zivazo::trimmed(rec)});
                    }
                    ++next;
                    for (int c = 0; c < n; ++c) {
                        cplx& e = raw[work_index(n1, lblock_element(l, r, c), s1, k)];
                        // The real part comes first and sets the element; the second pass keeps it
                        // and adds the imaginary part. With format 1 the imaginary part stays
                        // zero.
                        e = part == 1 ? cplx(row[at(c)], 0.0) : cplx(e.real(), row[at(c)]);
                    }
                }
            }
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    cplx b{};
                    if (rep.iharm == 1) {
                        // conj(T) A T^T with T(m, p) the cubic-to-spherical table.
                        for (int a = 0; a < n; ++a)
                            for (int c = 0; c < n; ++c)
                                b += std::conj(cub2sph(i - l, a + 1, l)) * raw[work_index(n1, lblock_element(l, a, c), s1, k)] *
                                     cub2sph(j - l, c + 1, l);
                    } else {
                        b = raw[work_index(n1, lblock_element(l, i, j), s1, k)];
                    }
                    work[work_index(n1, lblock_element(l, i, j), s1, k)] = b;
                }
        }
}

// Undoes the conversion of read_block: the same double sum with the spherical-to-cubic table,
// whose conjugate transpose is the table used there. Any yharm other than 1 leaves work in
// spherical harmonics.
void to_output_harmonics(std::vector<cplx>& work, int n1, int l, int yharm, int nspin, int norbs) {
    if (yharm != 1) return;
    const int n = 2 * l + 1;
    for (int k = 1; k <= norbs; ++k)
        for (int s = 1; s <= nspin; ++s) {
            // The result is gathered in b and copied back afterwards, since each new element needs
            // the old block complete.
            std::vector<cplx> b(at(n * n));
            for (int pa = 0; pa < n; ++pa)
                for (int pb = 0; pb < n; ++pb) {
                    cplx v{};
                    for (int m = 0; m < n; ++m)
                        for (int m2 = 0; m2 < n; ++m2)
                            v += std::conj(sph2cub(pa + 1, m - l, l)) * work[work_index(n1, lblock_element(l, m, m2), s, k)] *
                                 sph2cub(pb + 1, m2 - l, l);
                    b[at(pa + n * pb)] = v;
                }
            for (int pa = 0; pa < n; ++pa)
                for (int pb = 0; pb < n; ++pb) work[work_index(n1, lblock_element(l, pa, pb), s, k)] = b[at(pa + n * pb)];
        }
}

std::vector<cplx> rotate_to_global(const std::vector<cplx>& work, int n1, int l, const ShellFrame& f, int ns, int no) {
    const FrameMatrices m = frame_matrices(f, l, n1);
    std::vector<cplx> out(work.size(), cplx{});
    LIB_LBLKTRA(out, work, l, m.wigner, m.spin, n1, ns, no);
    return out;
}

// The counterpart of rotate_to_global. Both build their matrices from the frame in the same way
// and differ only in the transform called, so a change to frame_matrices acts on reading and
// writing alike.
std::vector<cplx> rotate_to_output(const std::vector<cplx>& work, int n1, int l, const ShellFrame& f, int ns, int no) {
    const FrameMatrices m = frame_matrices(f, l, n1);
    std::vector<cplx> out(work.size(), cplx{});
    LIB_LBLKTRB(out, work, l, m.wigner, m.spin, n1, ns, no);
    return out;
}

void store_block(LocalSet& target, const std::vector<cplx>& rotated, int n1, int atom, int l, const Representation& rep,
                 const OlderHubInputs& in, bool sum_spins) {
    const int n = 2 * l + 1;
    // The block is cleared first because the loop below adds: several file slots can land in one
    // target slot, and a second read must not pile up on the first.
    for (int k = 1; k <= in.norbs; ++k)
        for (int s = 1; s <= in.nspin; ++s)
            for (int e = 0; e < n * n; ++e) target.at(lblock_start(l) + e, atom, s, k) = 0.0;
    for (int k = 1; k <= rep.rorbs; ++k)
        for (int s = 1; s <= rep.rspin; ++s) {
            const int k2 = in.norbs == 1 ? 1 : k;
            int s2 = s;
            double w = 1.0;
            if (in.nspin == 1) {
                s2 = 1;
                // A run without spin folds two file spins into one slot, as the mean or, with
                // sum_spins, as the sum: 0.8 and 0.6 give 0.7 or 1.4. A file with one spin is
                // taken over with weight 1.
                w = rep.rspin == 2 && !sum_spins ? 0.5 : 1.0;
            }
            for (int e = 0; e < n * n; ++e)
                target.at(lblock_start(l) + e, atom, s2, k2) += w * rotated[work_index(n1, lblock_start(l) + e, s, k)];
        }
}

// r counts from 0 within the shell and becomes m = r - l for the table. The fixed width of 10
// keeps column titles and row ends in line.
std::string harmonic_name(int l, int r, int yharm) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v(kernels::cubnames_count);
        kernels::LIB_CUBNAMES(v);
        return v;
    }();
    return zivazo::padded(names[at(kernels::cubnames_index(r - l, l, yharm))], 10);
}

// Builds the record that opens a shell's block, the one read_block skips when state_record is set
// and block_records counts as its leading 1.
std::string state_record(const OlderHubInputs& in, const OlderHubState& st, const Shell& sh) {
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    std::string label(10, ' ');
    const std::string& sort = in.sort_name[at(in.sort_of_atom[at(sh.atom - 1)])];
    zivazo::SET_STATE(label, 10, sort, sh.atom, 0, st.slot(sh.atom, sh.l).nprinc, sh.l, -100, st.ctrl.yharm, names);
    return " cState=" + zivazo::padded(label, 10) + std::string(11, ' ') + "! spin up/dn-up/dn data are :";
}

// Writes the layout read_block expects: a title, then 2l + 1 rows, for each part, spin and orbit
// set. The name after a row's numbers does no harm on reading, where only 2l + 1 values are asked
// for. With format 1 just the real parts are written.
void write_block(std::vector<std::string>& out, const std::vector<cplx>& work, int n1, int l, int yharm, int format, int nspin,
                 int norbs) {
    const int n = 2 * l + 1;
    for (int k = 1; k <= norbs; ++k)
        for (int s = 1; s <= nspin; ++s)
            for (int part = 1; part <= format; ++part) {
                std::string title = " ";
                for (int c = 0; c < n; ++c) title += harmonic_name(l, c, yharm) + "  ";
                title += std::string("  ") + (part == 1 ? "REAL" : "IMAG") + "," + kBlockNames[at(2 * (k - 1) + s - 1)];
                out.push_back(title);
                for (int r = 0; r < n; ++r) {
                    std::string line = " ";
                    for (int c = 0; c < n; ++c) {
                        const cplx v = work[work_index(n1, lblock_element(l, r, c), s, k)];
                        line += zivazo::RELL_TO_CHAR(part == 1 ? v.real() : v.imag(), 1e-7) + "  ";
                    }
                    out.push_back(line + "  " + harmonic_name(l, r, yharm));
                }
            }
}

// Gives 0 when there are no sorts, so packed_length is then 1.
int OlderHubInputs::lmax() const {
    int m = 0;
    for (int l : lmaxb) m = std::max(m, l);
    return m;
}

int OlderHubInputs::lmaxb_of(int atom) const { return lmaxb[at(sort_of_atom[at(atom - 1)])]; }

// For lmax = 2 this is 1 + 9 + 25 = 35, which equals lblock_start(3), the place where the next
// block would begin.
int OlderHubInputs::packed_length() const {
    int n = 0;
    for (int l = 0; l <= lmax(); ++l) n += (2 * l + 1) * (2 * l + 1);
    return n;
}

void LocalSet::allocate(int n1_, int natom_, int nspin_, int norbs_) {
    n1 = n1_;
    natom = natom_;
    nspin = nspin_;
    norbs = norbs_;
    // assign also clears a set that was in use, so allocating again drops the old contents and any
    // reference obtained from at().
    v.assign(static_cast<std::size_t>(n1) * static_cast<std::size_t>(natom) * static_cast<std::size_t>(nspin) *
                 static_cast<std::size_t>(norbs),
             cplx{});
}

cplx& LocalSet::at(int e, int atom, int s, int k) {
    // The element runs fastest, then atom, spin slot and orbit set. With n1 = 35, natom = 2 and
    // nspin = 2, at(3, 2, 1, 2) is 3 + 35 * 5 = 178. Indices are not checked.
    return v[static_cast<std::size_t>(e + n1 * ((atom - 1) + natom * ((s - 1) + nspin * (k - 1))))];
}
const cplx& LocalSet::at(int e, int atom, int s, int k) const {
    return v[static_cast<std::size_t>(e + n1 * ((atom - 1) + natom * ((s - 1) + nspin * (k - 1))))];
}

std::vector<Shell> correlated_shells(const OlderHubInputs& in, const OlderHubState& st) {
    std::vector<Shell> out;
    // Without a shell table there is nothing to list, and coratom need not be filled in that case.
    if (st.slots.empty()) return out;
    for (int a = 1; a <= in.natom; ++a) {
        if (st.coratom[at(a - 1)] != 1) continue;
        // The cap at st.lmax matters because slots are stored atom after atom: a larger l would
        // land in the next atom's slots.
        for (int l = 0; l <= std::min(in.lmaxb_of(a), st.lmax); ++l)
            if (st.slot(a, l).nprinc != 0) out.push_back({a, l});
    }
    return out;
}

namespace {

// The text after the "=" that follows `key` on the record folded to lower case.
bool item_text(const Record& rec, std::string_view key, std::string& low, std::size_t& from) {
    // The folded copy goes back to the caller because from is a position in it. The key must be
    // given in lower case; its first occurrence counts, even inside a longer word, and the equals
    // sign may follow at a distance.
    low = rec;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto k = low.find(key);
    if (k == std::string::npos) return false;
    const auto eq = low.find('=', k + key.size());
    if (eq == std::string::npos) return false;
    from = eq + 1;
    return true;
}

}  // namespace

bool real_item(const Record& rec, std::string_view key, double& value) {
    std::string low;
    std::size_t from = 0;
    // If the key or its equals sign is missing, the number reader is not called and value keeps
    // what the caller put there, so a preset survives. int_item works the same way.
    return item_text(rec, key, low, from) && kernels::read_first_double(std::string_view(low).substr(from), value);
}

bool int_item(const Record& rec, std::string_view key, int& value) {
    std::string low;
    std::size_t from = 0;
    return item_text(rec, key, low, from) && kernels::read_first_int(std::string_view(low).substr(from), value);
}

}  // namespace devuzu6::hub
