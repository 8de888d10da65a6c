#pragma once
// The "javr" and "juhi" sections of the exchange output: once per q-point
// the second-order vertex products V_A chi0 V_B^T of all correlated shell
// pairs go into wint (CHI_JEYUMAT), then each shell pair gets its moment
// tensors from CHI_JEYAVR ("javr") or CHI_JEYUHI ("juhi").  Neither has a
// source of its own: with two spin channels both tensors are zero, with one
// they are left as they were.

#include "chiq/chi_jeyumat.h"
#include "susceptibility/exchange_files.h"

#include <span>
#include <string>
#include <vector>

namespace susceptibility {

void CHI_JEYAVR(const ExchangeSetup& setup, MomentTensors& t);
void CHI_JEYUHI(const ExchangeSetup& setup, MomentTensors& t);

// The section `task` ("javr" or "juhi"; another word does nothing and gives
// no tensors): wint from chi0 of the point's record, then the tensors of
// every shell pair (first shell outer, both over setup.shells).
std::vector<MomentTensors> exchange_vertex_section(const std::string& task, const ExchangeSetup& setup,
                                                   const chiq::InvchiiInputs& vertex, std::span<const cplx> chi0,
                                                   std::span<cplx> wint);

}  // namespace susceptibility
