// Values the set-up bar and its pages derive from what the user typed: the
// Matsubara cut-off and the interaction from Slater integrals.  Texts that
// do not parse leave the derived values as they are.
#pragma once

#include <string>

namespace kestiva {

// (2N + 1) pi T as DblVal_to_CString writes it, when T parses as a number
// and N as a whole number; else `cutoff` stays.
void matsubara_cutoff(const std::string& temperature, const std::string& matsubara_n, std::string& cutoff);

// 1/x of a temperature (or of its reciprocal) as DblVal_to_CString writes
// it, when the text parses and is not 0; else `reciprocal` stays.
void reciprocal_value(const std::string& text, std::string& reciprocal);

// The Interactions page's shell list: 0 s, 1 p, 2 d, 3 f; -1 none.  For s,
// U takes F0's text as it stands and J is "0.0".  Otherwise U takes F0's
// text when it parses; J, once the shell's integrals parse, is F2/5 (p),
// (F2 + F4)/14 (d) or (286 F2 + 195 F4 + 250 F6)/6435 (f).  True when every
// integral the shell needs parsed (or the shell is s): then U and J are
// complete and go on to the set-up bar.
bool slater_interaction(int shell, const std::string& f0, const std::string& f2, const std::string& f4,
                        const std::string& f6, std::string& upar, std::string& jpar);

}  // namespace kestiva
