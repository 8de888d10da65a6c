/*
 * Reads the head of a susceptibility file and the tables a caller needs before asking for a
 * spectrum: counts, frequency range, the orbitals of each atom and the q-vectors. VIZ_CHIINFO and
 * VIZ_CHIDATA both start from read_chi_head, which leaves the file at the first data block, and
 * the counts from the former size the arrays of the latter. VIZ_CHIDATA then goes through every
 * block, because it takes the q-vectors from the block heads.
 */
#include "readers/chi_readers.h"

#include <algorithm>

#include "readers/scf_structure.h"
#include "sort_tables.h"

namespace nalbora::readers {

namespace {

// Bounds the q-point count as well as the frequency count.
constexpr int MAX_FREQUENCIES = 10000000;

}  // namespace

ChiHead read_chi_head(ResultFile& file) {
    seek_section(file, "<section=data");
    ChiHead h;
    peek_atom_count(file);
    {
        // The braces end this statement before the labels, which are read from the file as
        // fixed-width fields and not through the statement.
        Statement st(file);
        read_atom_and_sort_counts(file, st, h.natom, h.nsort);
        h.nspin = checked_count(file, st.line(), st.integer("the spin switch"), 1, 2, "The spin switch");
        h.nspc = checked_count(file, st.line(), st.integer("the spinor switch"), 1, 2, "The spinor switch");
        read_sort_tables(file, st, h.natom, h.nsort, h.sort_of_atom, h.lmax_of_sort);
        h.wmin = st.real("the lowest frequency");
        h.wmax = st.real("the highest frequency");
        // This counts intervals, so the data hold nfreq + 1 frequencies and 0 stands for a single
        // one.
        h.nfreq = checked_count(file, st.line(), st.integer("the frequency count"), 0, MAX_FREQUENCIES,
                                "The number of frequency intervals");
        h.nq = checked_count(file, st.line(), st.integer("the q-point count"), 0, MAX_FREQUENCIES, "The q-point count");
    }
    h.sort_labels = read_fixed_fields(file, static_cast<std::size_t>(h.nsort), 10, 5, "the sort labels");
    h.flags = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the orbital flags");
    h.kinds = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the orbital kinds");
    return h;
}

// Pairs never cross atoms, so each atom adds the square of its orbital count. Flagged s and d
// shells give 1 + 5 = 6 orbitals and 36 pairs; two such atoms give 72, and each matrix in the file
// then has 72 * 72 entries.
std::size_t chi_pairs(const ChiHead& h) {
    std::size_t pairs = 0;
    for (const auto& flags : h.flags) {
        std::size_t n = 0;
        for (std::size_t l = 0; l < flags.size(); ++l)
            if (flags[l] == 1) n += 2 * l + 1;
        pairs += n * n;
    }
    return pairs;
}

void VIZ_CHIINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nq, int& nfreq, double& wmin, double& wmax,
                 int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const ChiHead h = read_chi_head(file);
        natom = h.natom;
        nsort = h.nsort;
        nspin = h.nspin;
        nspc = h.nspc;
        nq = h.nq;
        nfreq = h.nfreq;
        wmin = h.wmin * MEV_PER_RY;
        wmax = h.wmax * MEV_PER_RY;
    });
}

void VIZ_CHIDATA(std::span<int> included, std::span<int> kinds, int lmax, int& natom, int& nq,
                 std::span<double> qvectors, std::span<char> labels, int& error, const std::string& path,
                 std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (lmax < 0) file.fail(0, "the moment limit " + std::to_string(lmax) + " is negative.");
        const ChiHead h = read_chi_head(file);
        const auto na = static_cast<std::size_t>(h.natom), width = static_cast<std::size_t>(lmax) + 1;
        check_capacity(file, included.size(), width * na, "inclusion flags");
        check_capacity(file, kinds.size(), width * na, "orbital kinds");
        check_capacity(file, labels.size() / 10, na, "atom labels");
        check_capacity(file, qvectors.size(), 3 * static_cast<std::size_t>(h.nq), "q-vector components");
        const std::size_t npair = chi_pairs(h);
        std::vector<double> q(3 * static_cast<std::size_t>(h.nq));
        // Each q-point has 16 blocks per frequency, the 4 x 4 codes that VIZ_CHIQW loops over.
        // Every block head repeats the q-vector, and the last one read is kept.
        for (int iq = 0; iq < h.nq; ++iq)
            for (int block = 0; block < (h.nfreq + 1) * 16; ++block) {
                {
                    Statement st(file);
                    st.integer("the block head");
                    st.integer("the block head");
                    st.real("the block head");
                    for (int c = 0; c < 3; ++c) q[3 * static_cast<std::size_t>(iq) + static_cast<std::size_t>(c)] = st.real("the q-vector");
                }
                Statement st(file);
                for (std::size_t k = 0; k < 2 + npair * npair; ++k) st.complex("the susceptibility matrix");
            }
        // The outputs are first touched here, after the last block, so a fault while reading
        // leaves the caller's arrays as they were.
        for (std::size_t a = 0; a < na; ++a) {
            for (std::size_t l = 0; l < width; ++l) {
                const bool in = l < h.flags[a].size() && h.flags[a][l] == 1;
                included[a * width + l] = in ? 1 : 0;
                kinds[a * width + l] = in ? h.kinds[a][l] : 0;
            }
            const std::string& label = h.sort_labels[static_cast<std::size_t>(h.sort_of_atom[a] - 1)];
            std::copy(label.begin(), label.end(), labels.begin() + static_cast<long>(10 * a));
        }
        std::copy(q.begin(), q.end(), qvectors.begin());
        natom = h.natom;
        nq = h.nq;
    });
}

}  // namespace nalbora::readers
