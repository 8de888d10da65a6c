/*
 * Turns a field, given as component my and plane-wave number iptb, into the two things the
 * response work asks for through callbacks: its applied field and the path of each of its files.
 * Both read tables the set-up has already filled in the run object and change nothing there. A
 * plane wave outside the lists, or a response file without a planned name, ends the run with a
 * message.
 */
#include "magnonmode/magnon_fields.h"

#include "engine/run_stop.h"
#include "lrt_loop/response_file_set.h"
#include "supercond/file_plan.h"

#include <string>

namespace magnonmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string pair_label(const MagnonModeRun& m, int my, int iptb) {
    return "p" + std::to_string(iptb) + m.d.lrt.label(my);
}

}  // namespace

lrt_scf::AppliedField applied_field(const MagnonModeRun& m, int my, int iptb) {
    const supercond::LinearResponseSettings& lrt = m.d.lrt;
    if (iptb < 1 || at(iptb) > m.ptb.V.size() || at(iptb) > m.ptb.P.size())
        engine::TERMINATE("<LRT_EXTPOT>:: perturbation " + std::to_string(iptb) + " is not among the " +
                          std::to_string(m.ptb.V.size()) + " plane waves of the run's q (PLWPTB).");
    lrt_scf::AppliedField f;
    f.pfield = lrt.pfield;
    f.k = m.ptb.V[at(iptb - 1)];
    f.k_index = m.ptb.P[at(iptb - 1)];
    // Column my of the run's polarisation basis: matrix 1 (the basis the
    // task letters chose) when they chose one, the spherical basis (matrix
    // 2, the unit matrix) otherwise.
    const supercond::Basis3& b = lrt.basis[m.control.pol_basis > 0 ? 0 : 1];
    // For my = 2 no column is copied and the vector keeps its initial value. The basis is stored
    // column by column, so my = 0 takes elements 3, 4 and 5.
    if (my >= -1 && my <= 1)
        for (std::size_t k = 0; k < 3; ++k) f.e[k] = b[k + 3 * at(my + 1)];
    f.scale = lrt.scale;
    return f;
}

std::filesystem::path magnon_file(const MagnonModeRun& m, int my, int iptb, int unit) {
    const supercond::MagnonFiles& f = m.files;
    const supercond::LrtIterationTables& it = m.d.lrt.iter;
    using lrt_chi::ResponseFileSet;
    const std::vector<std::string>* plan = unit == ResponseFileSet::kDro   ? &f.dro
                                           : unit == ResponseFileSet::kDps ? &f.dps
                                           : unit == ResponseFileSet::kDsv ? &f.dsv
                                           : unit == ResponseFileSet::kDpv ? &f.dpv
                                                                           : nullptr;
    if (!plan) {
        // Scratch units count from 1, so unit 1 takes scratch[0]; the pair label keeps the files
        // of different fields apart.
        if (unit < 1 || at(unit) > f.scratch.size())
            engine::TERMINATE("<MAGNONS>:: the run has no scratch name of unit " + std::to_string(unit) + ".");
        const std::string& name = f.scratch[at(unit - 1)];
        return supercond::base_of(name) + pair_label(m, my, iptb);
    }
    // The ranges are tested first, so the index is only used for a pair inside the table; an empty
    // name counts as unplanned.
    const bool inside = my >= it.mymin && my < it.mymin + it.ncomp && iptb >= 1 && iptb <= it.nptb;
    if (!inside || it.at(my, iptb) >= plan->size() || (*plan)[it.at(my, iptb)].empty())
        engine::TERMINATE("<MAGNONS>:: the file plan of the run names no response file of unit " + std::to_string(unit) +
                          " for perturbation " + pair_label(m, my, iptb) + ".");
    return (*plan)[it.at(my, iptb)];
}

}  // namespace magnonmode
