// The set-up's files in the engine's keyword format: the model file MDLFILE
// and the grid files of the two frequency axes.
//
// The model file is checked completely before it is written and then
// replaces the old file in one rename, so a set-up the engine cannot take
// never leaves a half-written or emptied file behind.  A set-up whose level
// titles carry "-up" or "-dn" is spin-resolved: each "-up" row is paired with
// its "-dn" twin, nrep counts the pairs, ndeg sums the degeneracies of all
// rows, and the corr sections go spin by spin in one level order (all "-up"
// rows, then their twins in the same order), which is how the engine assigns
// the k-th corr section to level ((k - 1) mod nrep) + 1.
//
// Errors and notices go through the prompt with the texts the users know.
#pragma once

#include <filesystem>
#include <string>

#include "kestiva/model_setup.h"

namespace kestiva {

// Why the set-up cannot be written as a model file ("" when it can), in
// the writer's texts ("Levels not Set!", "Level not set.", ...), then the
// first number field whose text does not fit (field_problem).
std::string mdl_problem(const ModelSetup& setup);

// The model file's text; the set-up must have passed mdl_problem.
std::string mdl_text(const ModelSetup& setup);

// WriteMdlFile: 1 when written, 0 after "Error! " + the problem (warning)
// or a message naming the file that could not be written; the old file then
// stays as it was.
int WriteMdlFile(const ModelSetup& setup, const std::filesystem::path& path);

// ReadMdlFile: fills the set-up from a model file, 1 or 0 after the message.
// Values read so far stay in the set-up when a corr section is incomplete.
int ReadMdlFile(const std::filesystem::path& path, ModelSetup& setup);

// The grid files the engine's run replaces by its results.
void WriteImwFile(const ModelSetup& setup, const std::filesystem::path& path);
void WriteRewFile(const ModelSetup& setup, const std::filesystem::path& path);

// Take the grid values of a grid or result file: nOmgImw into nmsb, or
// nOmgRew, WminRew and WmaxRew into nmse, wmin and wmax.  A missing key
// leaves its value.  1 or 0 after the message.
int ReadImwFile(const std::filesystem::path& path, ModelSetup& setup);
int ReadRewFile(const std::filesystem::path& path, ModelSetup& setup);

// The spin channels of a set-up: 2 when any title holds "-up" or "-dn".
int spin_count(const ModelSetup& setup);

}  // namespace kestiva
