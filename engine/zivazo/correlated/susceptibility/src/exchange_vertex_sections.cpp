/*
 * Runs the vertex step for the tasks javr and juhi and returns one MomentTensors for each ordered
 * pair of shells, filled with zeros unless nspin is 1.
 */
#include "susceptibility/exchange_vertex_sections.h"

namespace susceptibility {

namespace {

void no_source(const ExchangeSetup& setup, MomentTensors& t) {
    if (setup.nspin == 1) return;
    t.TS.fill(cplx(0.0));
    t.TC.fill(cplx(0.0));
}

}  // namespace

void CHI_JEYAVR(const ExchangeSetup& setup, MomentTensors& t) { no_source(setup, t); }
void CHI_JEYUHI(const ExchangeSetup& setup, MomentTensors& t) { no_source(setup, t); }

std::vector<MomentTensors> exchange_vertex_section(const std::string& task, const ExchangeSetup& setup,
                                                   const chiq::InvchiiInputs& vertex, std::span<const cplx> chi0,
                                                   std::span<cplx> wint) {
    const bool average = task == "javr";
    if (!average && task != "juhi") return {};
    // Any other task has returned by now with wint untouched. The span belongs to the caller, and
    // the tensors below do not draw on it.
    chiq::CHI_JEYUMAT(1, vertex, chi0, wint);
    std::vector<MomentTensors> out(setup.shells.size() * setup.shells.size());
    for (MomentTensors& t : out) {
        if (average)
            CHI_JEYAVR(setup, t);
        else
            CHI_JEYUHI(setup, t);
    }
    return out;
}

}  // namespace susceptibility
