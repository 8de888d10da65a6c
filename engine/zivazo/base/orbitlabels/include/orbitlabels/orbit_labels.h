#pragma once
// Orbital-state labels of the engine's files.
//   shell label: n as one digit and the orbital letter ("3d", "4f");
//   state label: sort "@" atom ["-up"|"-dn"] "::" n letter ["{" component "}"],
//                for example "Fe@12::3d" or "Ni@7-dn::3d{xy}".

#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

// The names of the orbital components, 10 characters each, as the label
// routines match them.
//   cubic: 56 entries at kernels::cubnames_index(m, l, IREPR) for IREPR 1
//          (cubic) and 2 (spherical), m = -3..3, l = 0..3;
//   relativistic: 112 entries at relativistic_index(m, spin, l, IREPR - 2) for
//          IREPR 3 (spinor) and 4 (relcub); empty until a caller provides them,
//          which makes every relativistic name blank.
struct ComponentNames {
    std::vector<std::string> cubic;
    std::vector<std::string> relativistic;
};

constexpr int relativistic_index(int m, int spin, int l, int r) {
    return (((r - 1) * 4 + l) * 2 + (spin - 1)) * 7 + (m + 3);
}

// The cubic and spherical names of the shared harmonics kernels, with the
// relativistic names given by the caller: the table of LIB_RELLABELS of the
// harmonics subsystem, whose layout is the one relativistic_index gives.
ComponentNames make_component_names(std::vector<std::string> relativistic = {});

// SET_SPDF: blanks LAB(1:LEN), writes N in column 1 and the letter of L
// ("spdfgh") in column 2.  N outside 0..9 or L outside 0..5 ends the run.
void SET_SPDF(std::string& LAB, int LEN, int N, int L);

// GET_SPDF: folds LAB(1:LEN) to lower case, takes out the last orbital letter
// (its column is blanked; L unchanged when there is none) and reads N as the
// first integer of what remains.  Reads every label SET_SPDF writes.
void GET_SPDF(std::string& LAB, int LEN, int& N, int& L);

// SET_STATE: blanks LAB(1:LEN) and writes the state label.  M = -100 writes
// no component.  An atom number above 999 ends the run.
void SET_STATE(std::string& LAB, int LEN, std::string_view SORT, int IATOM, int ISPIN, int N, int L,
               int M, int IREPR, const ComponentNames& names);

// GET_STATE: parses a state label (lower case, blanks removed) in LAB(1:LEN),
// blanking what it has parsed.  N = L = -1 without a shell part, M = -100
// without a component, M = L + 1 for a component name not in the table (and
// ISPIN = 3 for IREPR 3 and 4).  A missing atom number or spin ends the run.
void GET_STATE(std::string& LAB, int LEN, int& IATOM, int& ISPIN, int& N, int& L, int& M, int IREPR,
               const ComponentNames& names);

}  // namespace zivazo
