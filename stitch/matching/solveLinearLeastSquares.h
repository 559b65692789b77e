// Least squares by Givens rotations, for the small dense systems of the homography fit.
#pragma once

// a: rows x cols, row after row; b: rows values. Both are overwritten by the rotation.
// solution receives cols values; residual receives rows values (0 in the first cols, the
// rotated right-hand side after). False for rows < cols or a singular system.
bool solveLinearLeastSquares(double* a, double* b, double* solution, double* residual,
                             int rows, int cols);
