/*
 * Works out which atomic displacements symmetry ties together and groups them into tasks. A
 * displacement is an atom together with a component mu of -1, 0 or 1, so the tables here have
 * 3*natom entries a side. SYMNUC marks coupled pairs with 1.0 in a matrix, prints it, and stops
 * the run when the requested tasks split a coupled pair. QVECTOR takes such a matrix and numbers
 * the tasks from 1, so the matrix has to come first.
 */
#include "phonon_ptb/displacement_tasks.h"

#include "pair_heading.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <cstddef>

namespace phonon_ptb {

using kernels::format_I;

// An operation that carries atom i to atom j couples component mu of i with component nu of j
// wherever its 3x3 matrix has an entry above 1e-10 in size. The result holds only 0.0 and 1.0,
// stored column by column with the first displacement running fastest.
std::vector<double> SYMNUC(int natom, std::span<const int> ISORT, std::span<const std::string> SORTLABEL,
                           std::span<const QGroupOperation> group, std::span<const int> TASK) {
    const auto n = static_cast<std::size_t>(3 * natom);
    std::vector<double> cpl(n * n, 0.0);
    auto c = [&](int mu, int i, int nu, int j) -> double& { return cpl[displacement(mu, i) + n * displacement(nu, j)]; };
    for (int j = 1; j <= natom; ++j)
        for (int nu = -1; nu <= 1; ++nu)
            for (const QGroupOperation& g : group)
                for (int i = 1; i <= natom; ++i) {
                    if (g.image[static_cast<std::size_t>(i - 1)] != j) continue;
                    for (int mu = -1; mu <= 1; ++mu)
                        if (std::abs(g.wigner1[static_cast<std::size_t>((mu + 1) + 3 * (nu + 1))]) > 1e-10) c(mu, i, nu, j) = 1.0;
                }

    if (natom > 0) engine::write_line(" *** Displacements coupled by symmetry ----->>");
    for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b) {
            engine::write_line(pair_heading(a, b, ISORT, SORTLABEL));
            engine::write_line(" mu1/mu      -1         0         1");
            for (int mu1 = -1; mu1 <= 1; ++mu1) {
                std::string row = "   " + format_I(mu1, 2) + "    |";
                for (int mu = -1; mu <= 1; ++mu)
                    row += std::string("    ") + (std::abs(c(mu1, a, mu, b)) > 1e-6 ? 'Y' : 'N') + "    |";
                engine::write_line(row);
            }
        }

    // Both checks only raise this flag, so every offending pair is listed before the run ends.
    bool stop = false;
    auto task = [&](int mu, int atom) { return TASK[displacement(mu, atom)]; };
    using kernels::list_directed_int;
    for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    if (std::abs(c(mu, a, nu, b)) > 1e-6 && task(mu, a) != task(nu, b)) {
                        engine::write_line(" Atoms:" + list_directed_int(a) + list_directed_int(b) + " and polarzations:" +
                                           list_directed_int(mu) + list_directed_int(nu) +
                                           " are coupled by symmetry, specify another RUNTASK mode");
                        stop = true;
                    }
                    // Exact comparison is enough here because the entries are either 0.0 or 1.0.
                    if (c(mu, a, nu, b) != c(nu, b, mu, a)) {
                        engine::write_line(" Error in hermitianness, element " + list_directed_int(nu) + list_directed_int(b) +
                                           list_directed_int(mu) + list_directed_int(a));
                        stop = true;
                    }
                }
    if (stop) engine::TERMINATE("stop in SYMNUC");
    return cpl;
}

std::vector<int> QVECTOR(int natom, std::span<const double> SYMCPL) {
    if (natom > 99) engine::TERMINATE("<QVECTOR>:: INUC>99 NOT ASSUMED");
    const auto n = static_cast<std::size_t>(3 * natom);
    std::vector<std::string> labels(n);
    static constexpr char letter[] = "mzp";
    for (int i = 1; i <= natom; ++i)
        for (int mu = -1; mu <= 1; ++mu) {
            std::string l = "a" + std::to_string(i) + letter[mu + 1];
            l.resize(5, ' ');
            labels[displacement(mu, i)] = l;
        }
    std::vector<int> lt(n, 0);
    int ntask = 0;
    // Each displacement without a task opens a new one and draws in the unassigned displacements
    // coupled to it. If 0 couples to 0 and 2, both get task 1; 1 then opens task 2, and 2 is
    // skipped when its turn comes.
    for (std::size_t d = 0; d < n; ++d) {
        if (lt[d] != 0) continue;
        ++ntask;
        for (std::size_t e = 0; e < n; ++e)
            if (std::abs(SYMCPL[d + n * e]) > 1e-6 && lt[e] == 0) lt[d] = lt[e] = ntask;
    }
    engine::write_line(" Sorting displacements over tasks, TOTAL # =" + format_I(ntask, 3));
    for (int t = 1; t <= ntask; ++t) {
        if (t > 99) engine::TERMINATE("<QVECTOR>:: ITSK>99 NOT ASSUMED");
        std::string line = " <tsk" + std::to_string(t) + ">" + std::string(4, ' ');
        int count = 0;
        for (std::size_t d = 0; d < n; ++d) {
            if (lt[d] != t) continue;
            // The break comes before the eleventh label, so a task of exactly ten fills one line
            // and leaves no empty one.
            if (count > 0 && count % 10 == 0) {
                engine::write_line(line);
                line.clear();
            }
            line += " " + labels[d];
            ++count;
        }
        engine::write_line(line);
    }
    return lt;
}

}  // namespace phonon_ptb
