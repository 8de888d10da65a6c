/*
 * Writes the atoms, lattice and basis of a run as text: a header line, then number groups and sort
 * labels in a fixed order. The values carry no names, so their order is the format, and the counts
 * in the first group give the lengths of later ones. Each Group lives in its own scope because its
 * destructor ends the last line.
 */
#include "scfsetup/atmfile.h"

#include "keyinput/records.h"
#include "kernels/list_directed.h"
#include "platform/atomic_file.h"

#include <sstream>

namespace scfsetup {
namespace {

// One list-directed group: values after one blank each, four to a line.
class Group {
public:
    explicit Group(std::ostringstream& out) : out_(out) {}
    ~Group() { out_ << "\n"; }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    void item(const std::string& t) {
        // The break comes before the fifth value rather than after the fourth, so a group of
        // exactly four leaves no blank line.
        if (n_ > 0 && n_ % 4 == 0) out_ << "\n";
        out_ << " " << t;
        ++n_;
    }
    void real(double v) { item(kernels::list_directed_real(v)); }
    void integer(int v) { item(kernels::list_directed_int(v)); }

private:
    std::ostringstream& out_;
    int n_ = 0;
};

}  // namespace

std::string atmfile_text(const AtmFileInput& in) {
    std::ostringstream out;
    out << "<FILE=ATMFILE,INPUT=MODERN>\n";
    {
        Group g(out);
        for (int v : {in.natom, in.nsort, in.nspin, in.norbs}) g.integer(v);
    }
    {
        Group g(out);
        for (int s : in.is) g.integer(s);
    }
    {
        Group g(out);
        for (double v : in.tran) g.real(v);
        for (double v : in.gbas) g.real(v);
        g.real(in.par);
        g.real(in.btoa);
        g.real(in.ctoa);
        for (const auto* arr : {&in.strain, &in.strain_inv})
            for (double v : *arr) g.real(v);
        for (const auto* v : {&in.tau0, &in.tau, &in.znuc, &in.smts, &in.axmag})
            for (double x : *v) g.real(x);
    }
    for (std::size_t s = 0; s < in.namein.size(); ++s) {
        // The labels are 10-character fields, left-aligned and blank-padded:
        // an A10 output of a shorter text would right-align it.
        out << zivazo::padded(in.namein[s], 10);
        // Five labels to a line, and the last label closes its line: seven labels give lines of
        // five and two.
        if (s % 5 == 4 || s + 1 == in.namein.size()) out << "\n";
    }
    {
        Group g(out);
        for (int l : in.lmaxb) g.integer(l);
    }
    std::vector<std::vector<int>> flag(static_cast<std::size_t>(in.natom)), pqn(flag.size());
    for (int a = 1; a <= in.natom; ++a) {
        const int sort = in.is[static_cast<std::size_t>(a - 1)];
        const int lmax = in.lmaxb[static_cast<std::size_t>(sort - 1)];
        auto& f = flag[static_cast<std::size_t>(a - 1)];
        auto& q = pqn[static_cast<std::size_t>(a - 1)];
        // A sort with lmaxb = -1 gets an empty row and adds nothing to either table.
        f.assign(static_cast<std::size_t>(std::max(lmax + 1, 0)), 0);
        q = f;
        for (int l = 0; l <= lmax; ++l)
            for (int k = 1; k <= in.nkap; ++k)
                if (in.basat(l, a, k)) {
                    f[static_cast<std::size_t>(l)] = 1;
                    // The quantum number is l + 1 plus the stored offset, so l = 2 with mqn = 1
                    // gives 4. Shells outside the basis keep 0.
                    q[static_cast<std::size_t>(l)] = l + 1 + in.mqn(l, sort, k);  // the last tail energy wins
                }
    }
    // The flags of all atoms come first, then the quantum numbers of all atoms, as two separate
    // groups.
    for (const auto* table : {&flag, &pqn}) {
        Group g(out);
        for (const auto& row : *table)
            for (int v : row) g.integer(v);
    }
    return out.str();
}

void MAKEATM(int atmmode, const std::string& path, const AtmFileInput& in) {
    if (atmmode <= 0) return;
    platform::replace_file_atomically(path, atmfile_text(in));
}

}  // namespace scfsetup
