// The progress object of a stitch job: the steps, the matcher and the external blender report
// through it. Its virtual table holds exactly these two entries, in this order, because the
// blender library calls them through the pointer it is given.
#pragma once

class virProgress {
 public:
  // percent done and a detail value; false asks the caller to stop.
  virtual bool Update(int percent, int detail) { (void)percent; (void)detail; return true; }
  virtual bool IsCancelled() { return false; }

 protected:
  ~virProgress() = default;  // never deleted through this interface
};
