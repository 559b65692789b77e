#include "cli/StitchRun.h"

#include "cli/ConsoleProgress.h"
#include "cli/ExitStatus.h"
#include "cli/PhotoList.h"
#include "cli/TourPublish.h"
#include "panodata/Panorama.h"
#include "photos/OriginalImage.h"
#include "platform/process_memory.h"
#include "publish/CConvertJob.h"
#include "publish/CubeFaceSize.h"
#include "publish/CubeSource.h"
#include "settings/SavePanoConf.h"
#include "shell/AppPaths.h"
#include "shell/FolderWriteCheck.h"
#include "shell/UiNotifier.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/PanoramaSize.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/lens/LensTypeDetector.h"
#include "stitch/lens/ProjectLens.h"
#include "stitch/lens/StitchableFieldOfView.h"
#include "stitch/steps/LeftOutImages.h"
#include "stitch/steps/OptimizeStep.h"
#include "stitch/steps/StitchDocument.h"

#include <boost/make_shared.hpp>
#include <wx/image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The save job's format codes, as the save dialog gives them for each extension.
int FormatCode(const fs::path& output) {
  std::string ext = output.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".jpg" || ext == ".jpeg") return 0;
  if (ext == ".png") return 2;
  if (ext == ".tif" || ext == ".tiff") return 3;
  if (ext == ".bmp") return 4;
  return -1;
}

// A folder a file is to be written into: made when missing, as the save dialog offers, and
// tried for a new file.
void CheckWritableFolder(const fs::path& folder, const std::string& what) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) throw BadInput("the folder " + folder.string() + " for " + what + " cannot be made: " + ec.message());
  }
  if (!fs::is_directory(folder, ec)) throw BadInput(folder.string() + " (for " + what + ") is no folder");
  const std::string problem = FolderWriteProblem(folder);
  if (!problem.empty())
    throw BadInput("the folder " + folder.string() + " for " + what + " cannot be written (" + problem + ")");
}

fs::path FolderOf(const fs::path& file) {
  const fs::path folder = fs::absolute(file).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// What can be checked from the command line alone, before a photo is read.
void CheckOptions(const StitchOptions& options) {
  if (FormatCode(options.output) < 0)
    throw BadInput("the output's extension names no format: " + options.output +
                   " (use .jpg, .jpeg, .png, .tif, .tiff or .bmp)");
  std::error_code ec;
  if (fs::is_directory(options.output, ec)) throw BadInput("the output " + options.output + " is a folder");
  if (options.hfov) {
    const std::string problem =
        hfovStitchProblem(*options.hfov, options.lensType.value_or(ImageType::Normal));
    if (!problem.empty()) throw BadInput("--hfov " + problem);
  }
  if (options.quality < 1 || options.quality > 100)
    throw BadInput("--quality is 1 to 100, not " + std::to_string(options.quality));
  if (options.width) {
    const long long w = *options.width;
    if (options.cube) {
      if (w % 6 != 0 || w / 6 < pano_size::kMinHeight || w / 6 > pano_size::kMaxCubeFace)
        throw BadInput("--width of a cube strip is six faces of " + std::to_string(pano_size::kMinHeight) +
                       " to " + std::to_string(pano_size::kMaxCubeFace) + " pixels, not " + std::to_string(w));
    } else if (!pano_size::isSphereWidth(w)) {
      throw BadInput("--width of a sphere is an even number from " + std::to_string(2 * pano_size::kMinHeight) +
                     " to " + std::to_string(2 * pano_size::kMaxSphereHeight) + ", not " + std::to_string(w));
    }
  }
  CheckWritableFolder(FolderOf(options.output), "the panorama");
  if (!options.reportFile.empty()) CheckWritableFolder(FolderOf(options.reportFile), "the report");
  // The tour folder itself is made, or an earlier tour there replaced, by the publishing.
  if (!options.publishDir.empty())
    CheckWritableFolder(fs::absolute(options.publishDir).lexically_normal().parent_path(), "the tour");
}

// The photos as the window's loader reads them; the project takes them in path order.
boost::shared_ptr<LmqData> LoadPhotos(const std::vector<std::string>& files) {
  auto project = boost::make_shared<LmqData>();
  for (const std::string& file : files) {
    auto image = std::make_unique<OriginalImage>();
    image->setFileName(wxString::FromUTF8(file));
    if (!image->loadFromFile() || image->getWidth() <= 0 || image->getHeight() <= 0) {
      const std::string why = image->loadFailure();
      throw BadInput(why.empty() ? "not an image: " + file : why);
    }
    if (project->AddImage(image.get())) image.release();
  }
  if (project->ImageCount() < 2) throw BadInput("a panorama needs at least two photos");
  if (!project->AllImagesSameSize()) {
    std::string sizes;
    for (const auto& entry : project->Images())
      sizes += "\n  " + entry.first.utf8_string() + ": " + std::to_string(entry.second->getWidth()) +
               " x " + std::to_string(entry.second->getHeight());
    throw BadInput("the photos are not all of one size:" + sizes);
  }
  // Every photo takes the first one's lens, as the loaded batch does in the window.
  for (const auto& entry : project->Images()) project->GetFirstImageLensSettings(entry.second);
  return project;
}

// The lens as the window decides it: the first photo's EXIF data, else the image-type
// question, which --lens answers; --hfov then as typed into the lens panel.
void DecideLens(LmqData& project, const StitchOptions& options, StitchReport& report) {
  OriginalImage* first = project.GetFirstImage();
  LensTypeDetector detector(nullptr, wxString::FromUTF8(AppPaths::LensDatabaseFile().string()));
  std::string unanswered;
  const bool canAnswer = options.lensType || options.hfov;
  detector.SetOwnQuestion([&](wxWindow*, const wxString& reason, int& type, double& hfov,
                              double& vfov) {
    if (!canAnswer) {
      unanswered = reason.utf8_string();
      return false;
    }
    type = options.lensType.value_or(ImageType::Normal);
    defaultLensAngles(type, hfov, vfov);
    return true;
  });
  LensSettings settings;
  if (!DetectPhotoLens(detector, *first, nullptr, settings))
    throw BadInput("the photo " + first->GetFileName().utf8_string() + " cannot be read");
  if (!unanswered.empty())
    throw BadInput(unanswered + "\nGive the lens with --lens and --hfov.");
  // A kind the EXIF data decided otherwise is the user's choice in the lens panel.
  if (options.lensType && settings.imageType != *options.lensType &&
      !DetectPhotoLens(detector, *first, &*options.lensType, settings))
    throw BadInput("the photo " + first->GetFileName().utf8_string() + " cannot be read");
  project.ApplyLensSettingsToAll(settings);
  if (options.hfov) project.SetHfovOnAll(*options.hfov);
  report.lens = LensName(first->getImageType());
  report.hfov = first->getHFOV();
}

std::string FileOf(const LmqData& project, unsigned number) {
  unsigned i = 0;
  for (const auto& entry : project.Images())
    if (i++ == number) return entry.first.utf8_string();
  return {};
}

void ReportPlacement(const LmqData& project, StitchDocument& document, StitchReport& report) {
  const std::set<unsigned> leftOut = LeftOutImages(document.GetImageGroups());
  for (unsigned i = 0; i < project.ImageCount(); ++i) {
    if (leftOut.count(i))
      report.leftOut.push_back({FileOf(project, i), "no control points join it to the largest group of photos"});
    else
      report.placed.push_back(FileOf(project, i));
  }
  if (const ZerivBase::Panorama* pano = document.Available() ? document.GetPanorama() : nullptr) {
    for (unsigned i : pano->getActiveImageSet()) {
      const auto& image = pano->imageAt(i);
      report.poses.push_back({FileOf(project, i), image.getYaw(), image.getPitch(), image.getRoll()});
    }
  }
  const ZerivBase::CPVector points = document.GetControlPoints();
  report.residuals.points = points.size();
  double sum = 0;
  for (const auto& point : points) {
    sum += point.error;
    report.residuals.maxPx = std::max(report.residuals.maxPx, point.error);
  }
  if (!points.empty()) report.residuals.meanPx = sum / static_cast<double>(points.size());
  report.residuals.typicalPairPx = document.TypicalPairMiss();
  report.residuals.worstPairPx = document.WorstPairMiss();
  const std::string notice = StitchNotice(project, document);
  if (!notice.empty()) report.notices.push_back(notice);
}

// The conversion job of the window's cube save, run on this thread.
class CubeConversion : public CConvertJob {
 public:
  using CConvertJob::CConvertJob;
  void RunHere() { Entry(); }
};

struct Sizes {
  int width = 0, height = 0;  // of the sphere the save job blends
  int type = 1;               // 1 sphere, 2 cube
};

Sizes ChooseSize(const StitchOptions& options, StitchDocument& document) {
  const pano_size::SphereSize sphere = options.fullSize ? pano_size::fullSphere(document)
                                                        : pano_size::proposedSphere(SavePanoConf());
  Sizes sizes;
  if (!options.cube) {
    sizes.width = options.width ? static_cast<int>(*options.width) : sphere.width;
    sizes.height = sizes.width / 2;
    return sizes;
  }
  // The sphere a cube's faces are cut from, just high enough for the face asked for.
  const int face = options.width ? static_cast<int>(*options.width / 6) : cube_face_size::faceOfSphere(sphere.height);
  sizes.type = 2;
  sizes.height = cube_face_size::sphereForFace(std::min(face, pano_size::kMaxCubeFace));
  sizes.width = 2 * sizes.height;
  return sizes;
}

}  // namespace

int RunStitch(const StitchOptions& options, std::ostream& err, StitchReport& report) {
  const auto started = std::chrono::steady_clock::now();
  ConsoleProgress progress(err);
  // Messages a job would show in a box are the run's notices; the last failure is its reason.
  std::mutex messagesLock;
  std::vector<std::string> messages;
  const UiNotifier::Sink previous = UiNotifier::SetSink([&](const std::string& text) {
    std::lock_guard<std::mutex> lock(messagesLock);
    messages.push_back(text);
  });
  struct RestoreSink {
    UiNotifier::Sink sink;
    ~RestoreSink() { UiNotifier::SetSink(sink); }
  } restore{previous};

  const auto finish = [&](int status, const std::string& message) {
    progress.EndStep();
    report.exitStatus = status;
    report.message = message;
    {
      std::lock_guard<std::mutex> lock(messagesLock);
      report.notices.insert(report.notices.end(), messages.begin(), messages.end());
    }
    report.steps = progress.Steps();
    report.totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.peakMemoryKb = platform::peakResidentKb();
    for (const std::string& notice : report.notices) err << "velmora-stitch: notice: " << notice << std::endl;
    if (!message.empty()) err << "velmora-stitch: error: " << message << std::endl;
    return status;
  };
  const auto cancelled = [&] { return progress.IsCancelled(); };

  boost::shared_ptr<LmqData> project;
  try {
    progress.BeginStep("check input");
    const std::vector<std::string> files = CollectPhotos(options.inputs);
    report.photos = files;
    CheckOptions(options);
    progress.BeginStep("load photos");
    project = LoadPhotos(files);
    if (cancelled()) return finish(exit_status::kFailed, "the stitch was cancelled");
    progress.BeginStep("decide lens");
    DecideLens(*project, options, report);
  } catch (const BadInput& e) {
    return finish(exit_status::kBadInput, e.what());
  }

  // One seed for the whole run, so that the report's repeats it.
  project->matchSeed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
  report.seed = *project->matchSeed;
  report.memoryBeforeJobsKb = platform::residentKb();
  PreViewPano preview(project);
  preview.SetLeaveOutMarks(!options.keepMarks);
  preview.SetOutputPath(wxString::FromUTF8((AppPaths::TempDir() / "lmq_tmp_pano.jpg").string()));
  progress.BeginJob(ConsoleProgress::Job::Preview);
  int rc = preview.Run(&progress, nullptr);
  if (preview.GetPanorama() && rc != stitch_result::kRefused) ReportPlacement(*project, *preview.GetPanorama(), report);
  if (rc != stitch_result::kOk) return finish(exit_status::OfStitchResult(rc), preview.GetFailureReason());

  const Sizes sizes = ChooseSize(options, *preview.GetPanorama());
  const wxString output = wxString::FromUTF8(fs::absolute(options.output).string());
  const wxString blended = sizes.type == 2 ? CubeSourcePath(output) : output;
  SavePano save(project, preview.GetPanorama(), blended, sizes.type, sizes.width, sizes.height,
                options.quality, FormatCode(options.output));
  save.SetOutputPath(output);
  progress.BeginJob(ConsoleProgress::Job::Save);
  rc = save.Run(&progress, nullptr);
  if (rc != stitch_result::kOk) return finish(exit_status::OfStitchResult(rc), save.GetFailureReason());
  report.width = sizes.width;
  report.height = sizes.height;

  if (sizes.type == 2) {
    progress.BeginStep("cube faces");
    std::size_t before = 0;
    {
      std::lock_guard<std::mutex> lock(messagesLock);
      before = messages.size();
    }
    const std::unique_ptr<CubeConversion> job(
        new CubeConversion(blended, output, nullptr, nullptr, false, true));
    job->RunHere();
    std::lock_guard<std::mutex> lock(messagesLock);
    if (messages.size() > before) {
      const std::string why = messages.back();
      messages.pop_back();
      return finish(exit_status::kFailed, "the cube faces could not be written: " + why);
    }
    report.width = 6 * cube_face_size::faceOfSphere(sizes.height);
    report.height = cube_face_size::faceOfSphere(sizes.height);
  }
  if (cancelled()) return finish(exit_status::kFailed, "the stitch was cancelled");
  report.outputs.push_back(output.utf8_string());

  if (!options.publishDir.empty()) {
    progress.BeginStep("publish tour");
    std::string why;
    std::vector<std::string> written;
    if (!PublishTour(output, sizes.type, fs::absolute(options.publishDir).lexically_normal(), written, why))
      return finish(exit_status::kFailed, "the tour could not be published: " + why);
    report.outputs.insert(report.outputs.end(), written.begin(), written.end());
  }
  return finish(exit_status::kMade, "");
}
