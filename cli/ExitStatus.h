// What velmora-stitch's exit status tells a script.
#pragma once

#include <stdexcept>

namespace exit_status {

constexpr int kMade = 0;
constexpr int kRefused = 1;   // the photos cannot be stitched
constexpr int kBadInput = 2;  // found before any work was spent
constexpr int kFailed = 3;    // cancelled, or a step failed

// The status of a stitch job's result code.
int OfStitchResult(int result);

// "made", "refused", "bad input" or "cancelled or failed".
const char* Name(int status);

}  // namespace exit_status

// Input that the run refuses before it starts work; the text is for the user.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};
