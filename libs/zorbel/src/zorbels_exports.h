/*
 * Declares the functions that the module offers to a program loading it at run time: two that
 * describe the table and one entry for each table row. The table is read first, and its execute
 * strings then name the entries to look up. Definitions that include this header take their
 * linkage and visibility from these declarations.
 */
#pragma once
// The exported entry points of the Zorbels module (see zorbel/zorbels_abi.h).

#include <string>
#include <type_traits>

#include "zorbel/zorbels_abi.h"

// C linkage keeps the plain function name as the symbol, which a lookup by name needs; default
// visibility exports it even when the module is built with hidden symbols.
#define ZORBELS_EXPORT extern "C" __attribute__((visibility("default")))

ZORBELS_EXPORT int GetZorbelInfo();
ZORBELS_EXPORT void GetZorbelData(std::string* titles, std::string* nargs, std::string* execs, std::string* comments);

ZORBELS_EXPORT int HeadSphBes(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadSphNeu(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadSphHan(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadSphYlm(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadCubYlm(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadSphWig(const double* args, int count, double* result, std::string* error);
ZORBELS_EXPORT int HeadCubWig(const double* args, int count, double* result, std::string* error);

// A lookup by name carries no type information, so a signature that differs from the agreed form
// is stopped here, at compile time.
static_assert(std::is_same_v<decltype(GetZorbelInfo), zorbel::GetZorbelInfoFn>);
static_assert(std::is_same_v<decltype(GetZorbelData), zorbel::GetZorbelDataFn>);
static_assert(std::is_same_v<decltype(HeadSphBes), zorbel::ZorbelEntryFn>);
