// What each number field of a DMFT window takes, by its model-file key: the
// windows mark a text that does not fit as it is typed, the model-file
// writer refuses it, and a run refuses the fields it cannot do without when
// they are blank; every message names the field as the window shows it.
#pragma once

#include <string>
#include <string_view>

#include "kestiva/model_setup.h"
#include "setup/number_fields.h"

namespace kestiva {

// The rule of the field with this model-file key ("temp", "nmsb", ...);
// nullptr for a key without one.
const nalbora::setup::NumberRule* field_rule(std::string_view key);

// The first typed value that does not fit its field, or Wmin not below
// Wmax: "" when every text fits (blank texts fit: the engine's defaults).
std::string field_problem(const ModelSetup& setup);

// What a run of the axis needs beyond that: the model, the solver and the
// fields without a default the engine can run on.  "" when all are set.
std::string run_problem(const ModelSetup& setup, bool real_axis);

}  // namespace kestiva
