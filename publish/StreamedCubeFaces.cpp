/*
 * Each face's thread sleeps until the row count set by Landed reaches what the face samples, then
 * cuts it and runs the job. Finish joins these threads, so the needed rows must have been reported
 * before it is called, or it waits forever.
 */
#include "publish/StreamedCubeFaces.h"

#include <cstdlib>
#include <system_error>

#include "publish/SphereToCubeConverter.h"

StreamedCubeFaces::StreamedCubeFaces(const unsigned char* pixels, int width, int height, int faceSize, Job job)
    : m_pixels(pixels), m_width(width), m_height(height), m_faceSize(faceSize), m_job(std::move(job)) {
  // Complete before the first thread starts, since Cut reads it.
  for (int face = 0; face < 6; ++face) m_needed[face] = SphereToCubeConverter::sourceRowsNeeded(face + 1, width, height);
  for (int face = 0; face < 6; ++face) {
    try {
      m_threads.emplace_back([this, face] { Cut(face); });
    } catch (const std::system_error&) {
      m_unstarted.push_back(face);
    }
  }
}

StreamedCubeFaces::~StreamedCubeFaces() { Abandon(); }

void StreamedCubeFaces::Landed(int rows) {
  bool reached = false;
  {
    // With 500 rows needed, going from 499 to 500 wakes the threads; going on to 501 does not.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Woken only when a face's last row lands, not for every row.
    for (int needed : m_needed) reached |= m_rows < needed && needed <= rows;
    m_rows = rows;
  }
  if (reached) m_wake.notify_all();
}

void StreamedCubeFaces::Cut(int face) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stop || m_rows >= m_needed[face]; });
    if (m_stop) return;
  }
  try {
    SphereToCubeConverter converter(static_cast<unsigned int>(m_faceSize));
    unsigned char* out = nullptr;
    // Returning here leaves m_done false, which Finish reports as a failure.
    if (converter.convert(m_pixels, m_width, m_height, &out, nullptr, 0, 100, face + 1) != 1) return;
    const wxImage picture(m_faceSize, m_faceSize, out);  // takes the buffer over
    m_done[face] = m_job(face, picture);
  } catch (...) {
    // An exception that left the thread's function would end the program.
    m_done[face] = false;
  }
}

bool StreamedCubeFaces::Finish() {
  for (std::thread& thread : m_threads) thread.join();
  // Emptied so that the destructor's Abandon does not join the same threads again.
  m_threads.clear();
  for (int face : m_unstarted) Cut(face);
  m_unstarted.clear();
  for (bool done : m_done)
    if (!done) return false;
  return true;
}

void StreamedCubeFaces::Abandon() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
  m_unstarted.clear();
}
