// Eigenvalues and eigenvectors of a small symmetric matrix by Jacobi rotations, for the
// straightening of a panorama.
#pragma once

namespace ZerivBase {

// n: 1 to 3; a: symmetric, only its leading n x n block above the diagonal is read (and
// changed); v: the eigenvectors as rows; d: the eigenvalues; order: the indices of d, largest
// first. sweeps: in the maximum, out the sweep counter; rotations: out; epsilon: in the
// relative convergence limit, out the last sum of squares off the diagonal.
// False when n is not positive, or when the off-diagonal measure grows (which only rounding
// can cause): the work so far is kept in the outputs and the caller must not trust it.
bool symmetricEigenJacobi(int n, double (&a)[3][3], double (&v)[3][3], double (&d)[3], int (&order)[3],
                          int& sweeps, int& rotations, double& epsilon);

// order := 0 .. n-1 sorted so that values[order[0]] is the largest; ties keep ascending indices.
void sortIndicesDescending(int n, const double* values, int* order);

}  // namespace ZerivBase
