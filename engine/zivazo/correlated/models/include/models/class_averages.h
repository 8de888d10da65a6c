#pragma once
// Averages over classes of equivalent orbitals.  classes(a), a = 1..n, holds
// the class number of orbital a; orbitals of one class c (1 <= c <= n) get
// the mean of their entries; entries 0 or above n are left alone.

#include <complex>
#include <span>

namespace models {

// F is complex m x n x n, first index fastest: for every first index j the
// diagonal elements F(j, a, a) of each class are replaced by their mean,
// for each of nsets consecutive rows of n class numbers.
void VUR_DEGAVR(std::span<std::complex<double>> F, std::span<const int> classes, int n, int m, int nsets);

// The same for F complex n x n x m: the diagonal of each of the m matrices.
void VUR_DEGAVR2(std::span<std::complex<double>> F, std::span<const int> classes, int n, int m, int nsets);

// H (n x n) replaced by (H + H^dagger)/2.
void LIB_HERMIT(std::span<std::complex<double>> H, int n);

// v is a real vector of n.
void QMC_DEGAVR(std::span<double> v, std::span<const int> classes, int n);

// M is real n x n: the diagonal entries of each class by their mean, the
// entries between two different members of one class by the mean of those.
void QMC_DEGAVR2(std::span<double> M, std::span<const int> classes, int n);

}  // namespace models
