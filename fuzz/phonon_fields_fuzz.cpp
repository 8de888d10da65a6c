// The q-point label and the upper-frequency field of the phonon mode's
// control line, as its driver reads them (the first half of the input is
// the label, the rest the frequency field).
#include "fuzz_support.h"
#include "phononmode/phonon_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::as_text(data, size);
    const std::size_t half = text.size() / 2;
    fuzzing::run_reader([&] { phononmode::phonon_qpoint_number(text.substr(0, half)); });
    fuzzing::run_reader([&] { phononmode::phonon_omega_hi(text.substr(half)); });
    return 0;
}
