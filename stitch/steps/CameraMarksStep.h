// The stitch step that leaves the camera's own marks out of the panorama once the photos are
// placed: it finds them on small copies of the photos and gives each photo's marked pixels a
// mask, so that the blend takes the spot from another photo, or leaves it out where no other
// photo shows it.
#pragma once

#include <string>

class StitchDocument;

// Never stops the stitch: a set without marks is left as it was. Returns the log line.
std::string LeaveOutCameraMarks(StitchDocument& document);
