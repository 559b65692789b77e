// Stand-ins for the stitch pipeline's tests: photos with or without pixels, a progress object
// and an event sink that record, a stitch document that records, and a blender hook that keeps
// its nine arguments.
#pragma once

#include "photos/OriginalImage.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/qvStitchEvent.h"
#include "platform/run_temp_dir.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/steps/Blend.h"
#include "stitch/steps/StitchDocument.h"
#include "zeriv_utils/StitchParam.h"
#include "zeriv_utils/virProgress.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pipeline_test {

inline void initToolkit() {
  static wxInitializer* init = nullptr;
  if (!init) {
    // The run's temp folder and the data folder stay inside the test's private folder.
    if (!std::getenv("VELMORA_HOME"))
      setenv("VELMORA_HOME", (platform::runTempDir() / "home").c_str(), 1);
    init = new wxInitializer();  // lives to the end of the process
    wxInitAllImageHandlers();
  }
}

// A photo with a path and a size, taken with a normal lens of 50 degrees (the lens question's
// default); pixels only when given.
class FakePhoto : public OriginalImage {
 public:
  FakePhoto(const std::string& path, int w, int h) {
    setFileName(wxString::FromUTF8(path));
    m_width = w;
    m_height = h;
    m_hfov = 50;
  }
  FakePhoto(const std::string& path, const wxImage& pixels) : FakePhoto(path, pixels.GetWidth(), pixels.GetHeight()) {
    registerImage(pixels);
  }
};

class RecordingProgress : public virProgress {
 public:
  bool Update(int percent, int) override {
    values.push_back(percent);
    return percent != refuseAt;
  }
  std::vector<int> values;
  int refuseAt = -1000;
};

class EventSink : public wxEvtHandler {
 public:
  EventSink() {
    Bind(qvEVT_COMMON, [this](qvCommonEvent& e) {
      codes.push_back(e.GetCode());
      values.push_back(e.GetValue());
      texts.push_back(e.GetString().utf8_string());
      steps.push_back(static_cast<int>(e.GetExtraLong()));
    });
    Bind(qvEVT_STITCH, [this](qvStitchEvent& e) {
      doneKinds.push_back(e.GetDoneKind());
      panoTypes.push_back(e.GetPanoType());
      doneTexts.push_back(e.GetText().utf8_string());
    });
  }
  // The toolkit asserts when asked to process an empty queue (slowly, with a call stack).
  void drain() {
    bool pending;
    {
      wxCriticalSectionLocker lock(m_pendingEventsLock);
      pending = m_pendingEvents && !m_pendingEvents->IsEmpty();
    }
    if (pending) ProcessPendingEvents();
  }
  std::vector<int> codes, values;
  std::vector<int> steps;  // of failures: the stitch_step the job ended in
  std::vector<std::string> texts;
  std::vector<int> doneKinds, panoTypes;
  std::vector<std::string> doneTexts;
};

// Collects the toolkit's warnings and messages while it lives.
class LogCapture : public wxLog {
 public:
  LogCapture() : previous_(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(previous_); }
  std::vector<std::string> warnings, messages;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level == wxLOG_Warning) warnings.push_back(msg.utf8_string());
    if (level == wxLOG_Message) messages.push_back(msg.utf8_string());
  }

 private:
  wxLog* previous_;
};

// Records what the steps ask of the document; remapping calls onRemap.
class RecordingDocument : public StitchDocument {
 public:
  bool Available() const override { return true; }
  ZerivBase::Panorama* GetPanorama() override { return nullptr; }
  void SetImageRotation(const std::string& name, int degrees) override { rotations.emplace_back(name, degrees); }
  void LoadImagesAndPoints(const std::vector<std::string>& n, const CropBlock&, int, int, float, int,
                           const ZerivBase::CPVector& points) override {
    names = n;
    loadedPoints = points;
    ++loads;
  }
  void Optimize() override {
    ++optimizations;
    optimised = loadedPoints;
    for (auto& cp : optimised) cp.error = 0.5;
  }
  void GroupImagesByPoints() override { ++groupings; }
  bool ApplyStitchParam(const StitchParam& p) override {
    applied = p.positions.size();
    return true;
  }
  bool GetStitchParam(StitchParam&) const override { return !names.empty(); }
  unsigned ImageCount() const override { return static_cast<unsigned>(names.size()); }
  ZerivBase::CPVector GetControlPoints() const override { return optimised; }
  std::vector<std::set<unsigned>> GetImageGroups() const override { return groups; }
  std::vector<std::vector<std::string>> GetNeighbourNameLists() const override { return neighbours; }
  int RemapImages(virProgress* progress, std::string&) override {
    remapWidths.push_back(outputWidth);
    if (onRemap) onRemap();
    if (progress) {
      progress->Update(46, 1);
      progress->Update(71, 1);
    }
    return 0;
  }

  std::vector<std::pair<std::string, int>> rotations;
  std::vector<std::string> names;
  ZerivBase::CPVector loadedPoints, optimised;
  std::vector<std::set<unsigned>> groups;
  std::vector<std::vector<std::string>> neighbours{{"a", "b"}, {"b", "a"}};
  std::vector<int> remapWidths;
  std::function<void()> onRemap;
  int loads = 0, optimizations = 0, groupings = 0;
  std::size_t applied = 0;
};

// The nine arguments of the last blender call; the blender answers `result`.
struct BlendCall {
  int calls = 0;
  int flags = 0;
  std::string output;
  std::vector<std::string> inputs;
  int count = 0, jpeg = 0, start = 0, end = 0, memory = 0;
  virProgress* progress = nullptr;
  int result = 1;
  // The call with options: the quality asked and whether the layers' removal was.
  bool withOptions = false;
  int quality = 0;
  bool removesLayers = false;
  // Whether the recording blender reports every layer as read, as the real one does.
  bool reportLayers = false;
};

inline BlendCall& lastBlend() {
  static BlendCall call;
  return call;
}

inline int recordBlend(int flags, const char* output, const char* const* inputs, int count, int jpeg,
                       int start, int end, virProgress* progress, int memory) {
  BlendCall& c = lastBlend();
  ++c.calls;
  c.flags = flags;
  c.output = output;
  c.inputs.assign(inputs, inputs + count);
  c.count = count;
  c.jpeg = jpeg;
  c.start = start;
  c.end = end;
  c.progress = progress;
  c.memory = memory;
  if (progress) {
    progress->Update(start, 1);
    progress->Update(end, 1);
  }
  return c.result;
}

inline int recordBlendWithOptions(int flags, const char* output, const char* const* inputs, int count,
                                  int jpeg, int start, int end, virProgress* progress, int memory,
                                  const KjblendOptions* options) {
  const int result = recordBlend(flags, output, inputs, count, jpeg, start, end, progress, memory);
  BlendCall& c = lastBlend();
  c.withOptions = true;
  c.quality = options ? options->jpegQuality : 0;
  c.removesLayers = options && options->layerRead;
  if (c.reportLayers && c.removesLayers)
    for (int i = 0; i < count; ++i) options->layerRead(options->context, i);
  return result;
}

// Installs the recording blender, both entries, for one test.
class BlendHook {
 public:
  explicit BlendHook(int result = 1) {
    lastBlend() = BlendCall{};
    lastBlend().result = result;
    previous_ = SetBlendFunction(&recordBlend);
    previousWithOptions_ = SetBlendWithOptionsFunction(&recordBlendWithOptions);
  }
  ~BlendHook() {
    SetBlendFunction(previous_);
    SetBlendWithOptionsFunction(previousWithOptions_);
  }

 private:
  kjblendmain_fn previous_;
  kjblendmainex_fn previousWithOptions_;
};

inline boost::shared_ptr<LmqData> projectOf(int count, int w = 400, int h = 300) {
  auto project = boost::make_shared<LmqData>();
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/photos/img%02d.jpg", i);
    project->AddImage(new FakePhoto(name, w, h));
  }
  return project;
}

// Real photos (absolute paths) with the lens settings lens detection gives a normal lens.
// clockwiseTurns: how often the user turns each photo a quarter clockwise before the lens is set.
inline boost::shared_ptr<LmqData> loadPhotos(const std::vector<std::string>& paths, double hfov,
                                             const std::vector<int>& clockwiseTurns = {}) {
  auto project = boost::make_shared<LmqData>();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(path));
    EXPECT_TRUE(photo->loadFromFile()) << path;
    for (int turn = 0; i < clockwiseTurns.size() && turn < clockwiseTurns[i]; ++turn) photo->rotate(90, true);
    if (!project->AddImage(photo)) {
      ADD_FAILURE() << path << " is in the project already";
      delete photo;
    }
  }
  OriginalImage* first = project->GetFirstImage();
  if (!first) return project;
  LensSettings lens;
  lens.hfov = hfov;
  lens.imageType = 0;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = first->getWidth();
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = first->getHeight();
  project->ApplyLensSettingsToAll(lens);
  return project;
}

// Runs the job as the stitch thread does; the text of its failure, empty when it made its
// panorama.
inline std::string failureOf(Pano& job) {
  RecordingProgress progress;
  EventSink sink;
  VelmoraJob(&job).Run(&progress, &sink);
  sink.drain();
  return sink.codes.empty() ? std::string() : sink.texts[0];
}

inline ZerivBase::ControlPoint point(unsigned a, unsigned b, bool byMatcher) {
  ZerivBase::ControlPoint cp(a, 10, 20, b, 30, 40);
  cp.autoMatched = byMatcher ? 1 : 0;
  return cp;
}

// A file's bytes, and the names in a folder (sorted), for checking what a save left on disk.
inline std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pipeline_test
