#include "kestiva_readers/spectral_readers.h"

#include <algorithm>
#include <array>

#include "wbshared/result_file.h"

namespace kestiva::readers {

namespace {

using wbshared::ReadFault;
using wbshared::ResultFile;
using wbshared::Statement;

enum class Axis { imaginary, real };

// Bounds on the header's counts: far above any model the workbench can set
// up, low enough that a damaged count cannot ask for gigabytes.
constexpr int MAX_REPRESENTATIONS = 1000;
constexpr int MAX_POINTS = 100000000;

struct Header {
    int nrep = 0, nspin = 0, nlast = 0;
    double first = 0, last = 0, bandwidth = 0;
    std::vector<int> lrep;
};

// Places the file behind its marker and reads the header and the
// degeneracies, each starting on a fresh line.
Header read_header(ResultFile& file, Axis axis) {
    wbshared::seek_section(file, "<section=data");
    Header h;
    {
        Statement s(file);
        h.nrep = wbshared::checked_count(file, s.line(), s.integer("nrep"), 1, MAX_REPRESENTATIONS, "nrep");
        h.nspin = wbshared::checked_count(file, s.line(), s.integer("nspin"), 1, 2, "nspin");
        h.nlast = wbshared::checked_count(file, s.line(), s.integer("the last point index"), 0, MAX_POINTS,
                                                  "the last point index");
        h.first = s.real("the first frequency");
        h.last = s.real("the last frequency");
        if (axis == Axis::imaginary) h.bandwidth = s.real("the band-width value");
    }
    Statement s(file);
    s.integers(static_cast<std::size_t>(h.nrep), h.lrep, "the degeneracies lrep");
    return h;
}

void size_pass(Axis axis, int& nlast, double& wfrom, double& wto, const std::string& path, std::string* why) {
    try {
        ResultFile file(path);
        const Header h = read_header(file, axis);
        nlast = h.nlast;
        if (axis == Axis::imaginary) {
            wfrom = 0.0;
            wto = 5.0 * h.bandwidth;
        } else {
            wfrom = h.first;
            wto = h.last;
        }
    } catch (const ReadFault& fault) {
        if (why != nullptr) *why = fault.what();
    }
}

void data_pass(Axis axis, int& nlast, int representation_selector, int spin_selector, SpectralSums& sums,
               int& error, const std::string& path, std::string* why) {
    error = 0;
    try {
        ResultFile file(path);
        const Header h = read_header(file, axis);
        nlast = h.nlast;
        const std::size_t points = static_cast<std::size_t>(h.nlast) + 1;
        if (points > sums.capacity())
            file.fail(0, "the file holds " + std::to_string(points) + " points, more than the " +
                             std::to_string(sums.capacity()) + " it had when it was loaded; load the result again.");
        const std::size_t pairs = static_cast<std::size_t>(h.nrep) * static_cast<std::size_t>(h.nspin);
        std::vector<double> values;
        values.reserve(8 * pairs);
        // The weight of a (spin, representation) pair; 0 for one not selected.
        // A level's degeneracy lrep counts its states within one spin channel
        // (the engine holds nspin x the sum of lrep = ndeg), so the sum over
        // every level and spin is the sum over the model's states; each spin
        // enters once, and a second factor nspin would count the spins twice.
        const auto weight = [&](int spin, int rep) {
            if (representation_selector != ALL && rep != representation_selector) return 0.0;
            if (spin_selector != ALL && spin != spin_selector) return 0.0;
            return representation_selector == ALL ? static_cast<double>(h.lrep[rep - 1]) : 1.0;
        };
        sums.states = 0.0;
        for (int spin = 1; spin <= h.nspin; ++spin)
            for (int rep = 1; rep <= h.nrep; ++rep) sums.states += weight(spin, rep);
        for (std::size_t p = 0; p < points; ++p) {
            Statement s(file);
            sums.frequency[p] = s.real("the frequency of a point");
            values.clear();
            s.reals(8 * pairs, values, "the functions of a point");
            std::array<double, 8> sum{};
            for (int spin = 1; spin <= h.nspin; ++spin)
                for (int rep = 1; rep <= h.nrep; ++rep) {
                    const double w = weight(spin, rep);
                    if (w == 0.0) continue;
                    const double* v = &values[8 * ((spin - 1) * static_cast<std::size_t>(h.nrep) + (rep - 1))];
                    for (int k = 0; k < 8; ++k) sum[k] += w * v[k];
                }
            // The file has Re before Im; the arrays hold Im before Re.  The
            // Green functions add up over the states; the hybridisation and
            // the self-energy belong to one orbital each, so a sum of them
            // would multiply them by the degeneracy: they are the mean over
            // the states summed, the per-state value of a degenerate level.
            const double per_state = sums.states > 0.0 ? 1.0 / sums.states : 0.0;
            sums.re_gff[p] = sum[0];
            sums.im_gff[p] = sum[1];
            sums.re_gcc[p] = sum[2];
            sums.im_gcc[p] = sum[3];
            sums.re_del[p] = per_state * sum[4];
            sums.im_del[p] = per_state * sum[5];
            sums.re_sig[p] = per_state * sum[6];
            sums.im_sig[p] = per_state * sum[7];
        }
    } catch (const ReadFault& fault) {
        error = 1;
        if (why != nullptr) *why = fault.what();
    }
}

}  // namespace

void SpectralSums::allocate(int nlast) {
    const std::size_t n = nlast < 0 ? 0 : static_cast<std::size_t>(nlast) + 1;
    for (std::vector<double>* a : {&frequency, &im_gff, &re_gff, &im_gcc, &re_gcc, &im_del, &re_del, &im_sig, &re_sig})
        a->assign(n, 0.0);
}

std::size_t SpectralSums::capacity() const {
    std::size_t n = frequency.size();
    for (const std::vector<double>* a : {&im_gff, &re_gff, &im_gcc, &re_gcc, &im_del, &re_del, &im_sig, &re_sig})
        n = std::min(n, a->size());
    return n;
}

std::vector<const std::vector<double>*> SpectralSums::columns() const {
    return {&frequency, &im_gff, &re_gff, &im_gcc, &re_gcc, &im_del, &re_del, &im_sig, &re_sig};
}

void VIZ_IMWINFO(int& nlast, double& wfrom, double& wto, const std::string& path, std::string* why) {
    size_pass(Axis::imaginary, nlast, wfrom, wto, path, why);
}

void VIZ_REWINFO(int& nlast, double& wfrom, double& wto, const std::string& path, std::string* why) {
    size_pass(Axis::real, nlast, wfrom, wto, path, why);
}

void VIZ_IMWDATA(int& nlast, double, double, int representation_selector, int spin_selector, SpectralSums& sums,
                 int& error, const std::string& path, std::string* why) {
    data_pass(Axis::imaginary, nlast, representation_selector, spin_selector, sums, error, path, why);
}

void VIZ_REWDATA(int& nlast, double, double, int representation_selector, int spin_selector, SpectralSums& sums,
                 int& error, const std::string& path, std::string* why) {
    data_pass(Axis::real, nlast, representation_selector, spin_selector, sums, error, path, why);
}

}  // namespace kestiva::readers
