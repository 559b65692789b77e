// Field of view of a photo from its focal length and its camera's crop factor. Focal lengths
// up to 15 mm are taken for fisheye lenses.
#pragma once

class LenCalc {
 public:
  LenCalc(double focalLength, double cropFactor);
  virtual ~LenCalc() = default;

  void SetFocalLength(double focalLength);  // ignored unless > 0; the fisheye flag follows
  void SetCropFactor(double cropFactor);    // ignored unless > 0

  double GetSensorWidth(int w, int h) const;
  double GetSensorHeight(int w, int h) const;
  double GetHFov(int fisheye, int w, int h) const;
  double GetVFov(int fisheye, int w, int h) const;
  void GetFov(int w, int h, double& hfov, double& vfov) const;

  double cropFactor() const { return cropFactor_; }
  double focalLength() const { return focalLength_; }
  int fisheye() const { return fisheye_; }

 private:
  double cropFactor_ = 1.6;
  double focalLength_ = 15.0;
  int fisheye_ = 1;
};

int IsFisheyeFocal(double focalLength);
