// The six cube faces of a sphere that is still being read, each cut on a thread of its own as
// soon as the rows it samples have landed: the read's serial decode hides the cutting, and
// whatever the caller does with a face (scaling, encoding) goes on beside the read as well.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/image.h>

class StreamedCubeFaces {
 public:
  // Runs on the face's thread once it is cut (faces 0..5 as the strip orders them); false, or
  // an exception, marks the face failed.
  using Job = std::function<bool(int face, const wxImage& picture)>;

  // pixels: the sphere's rows, width x height, landing from the top; they must outlive this.
  StreamedCubeFaces(const unsigned char* pixels, int width, int height, int faceSize, Job job);
  ~StreamedCubeFaces();
  StreamedCubeFaces(const StreamedCubeFaces&) = delete;
  StreamedCubeFaces& operator=(const StreamedCubeFaces&) = delete;

  // The rows from the top that have landed so far.
  void Landed(int rows);
  // Once every row has landed: waits for the faces; false when one could not be cut or its job
  // failed.
  bool Finish();
  // The read failed or was given up: faces not yet begun never begin, and those begun are waited for.
  void Abandon();

 private:
  void Cut(int face);

  const unsigned char* m_pixels;
  const int m_width, m_height, m_faceSize;
  const Job m_job;
  std::array<int, 6> m_needed{};
  std::array<bool, 6> m_done{};  // each written by its face's thread only, read after the join
  std::vector<int> m_unstarted;   // faces no thread could be made for: cut in Finish
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  int m_rows = 0;
  bool m_stop = false;
};
