#include "cli/StitchRun.h"

#include "cli/ConsoleProgress.h"
#include "cli/ExitStatus.h"
#include "cli/PhotoList.h"
#include "cli/StitchReport.h"
#include "cli/TourPublish.h"
#include "panodata/Panorama.h"
#include "photos/OriginalImage.h"
#include "platform/process_memory.h"
#include "publish/CConvertJob.h"
#include "publish/CPublishThread.h"
#include "publish/TourFolders.h"
#include "publish/TourParts.h"
#include "publish/CubeFaceSize.h"
#include "publish/CubeSource.h"
#include "settings/SavePanoConf.h"
#include "shell/AppPaths.h"
#include "shell/FileIdentity.h"
#include "shell/FileNameText.h"
#include "shell/FolderWriteCheck.h"
#include "shell/OutputTarget.h"
#include "shell/OutputsApart.h"
#include "shell/SafeFileWrite.h"
#include "shell/UiNotifier.h"
#include "stitch/LmqData.h"
#include "stitch/PanoramaSizes.h"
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
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The widest picture a JPEG file can hold.
constexpr long long kMaxJpegWidth = 65500;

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

// What the run will write, each looked at before any work.
struct RunOutputs {
  OutputTarget panorama;
  std::optional<OutputTarget> report;
  fs::path tourDir;                 // empty without --publish
  std::vector<fs::path> tourParts;  // what a publish replaces in it
  std::vector<fs::path> earlier;    // what an earlier run's report says it wrote
};

// A name the run writes to: text the tour and the toolkit can hold, and no folder.
OutputTarget CheckOutputName(const std::string& name, const std::string& what) {
  if (!IsUtf8(name)) throw BadInput(what + " " + name + " is not named in UTF-8, which its files cannot be named by");
  const OutputTarget target = ExamineOutput(name);
  if (target.kind == OutputTarget::Kind::Refused) throw BadInput(what + " " + name + " " + target.problem);
  if (target.kind == OutputTarget::Kind::File) CheckWritableFolder(target.path.parent_path(), what);
  return target;
}

// The files an earlier report of this run's name lists as written; none for any other file.
std::vector<fs::path> EarlierOutputs(const OutputTarget& report) {
  std::vector<fs::path> outputs;
  if (report.kind != OutputTarget::Kind::File) return outputs;
  std::error_code ec;
  if (!fs::is_regular_file(report.path, ec)) return outputs;
  try {
    for (const std::string& name : ReportedOutputs(ReadWholeFile(report.path, 1 << 24)))
      outputs.emplace_back(name);
  } catch (const std::exception&) {
    // Not a report of ours, or not readable: it names nothing to leave out.
  }
  return outputs;
}

void CheckTourFolder(const StitchOptions& options, RunOutputs& outputs) {
  if (!IsUtf8(options.publishDir))
    throw BadInput("the tour folder " + options.publishDir + " is not named in UTF-8, which a tour cannot be named by");
  const fs::path dir = fs::absolute(options.publishDir).lexically_normal();
  // "tours/" names the folder tours.
  outputs.tourDir = dir.filename().empty() ? dir.parent_path() : dir;
  if (!CPublishThread::IsValidTourName(wxString::FromUTF8(outputs.tourDir.filename().string())))
    throw BadInput("the tour folder's name cannot name a tour: " + options.publishDir);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(outputs.tourDir, ec);
  if (fs::is_symlink(status))
    throw BadInput("the tour folder " + options.publishDir + " is a link; a tour goes into a folder of its own");
  if (fs::exists(status) && !fs::is_directory(status))
    throw BadInput("the tour folder " + options.publishDir + " is a file, not a folder");
  // The tour folder itself is made, or an earlier tour there replaced, by the publishing.
  CheckWritableFolder(outputs.tourDir.parent_path(), "the tour");
  outputs.tourParts = TourReplacedParts(outputs.tourDir);
  for (const fs::path& part : outputs.tourParts) {
    if (part.filename() != "index.html" && fs::exists(fs::symlink_status(part, ec))) {
      const std::string problem = tour_folders::FolderProblem(part);
      if (!problem.empty()) throw BadInput("the tour cannot be published: " + problem);
    }
  }
  if (fs::is_directory(status)) {
    const std::string problem = FolderWriteProblem(outputs.tourDir);
    if (!problem.empty()) throw BadInput("the tour folder " + options.publishDir + " cannot be written (" + problem + ")");
  }
}

// What can be checked from the command line alone, before a photo is read.
RunOutputs CheckOptions(const StitchOptions& options) {
  if (FormatCode(options.output) < 0)
    throw BadInput("the output's extension names no format: " + options.output +
                   " (use .jpg, .jpeg, .png, .tif, .tiff or .bmp)");
  if (options.hfov) {
    const std::string problem =
        hfovStitchProblem(*options.hfov, options.lensType.value_or(ImageType::FullFrameFisheye));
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
    // The encoder would refuse the strip only once it is blended.
    if (FormatCode(options.output) == 0 && w > kMaxJpegWidth)
      throw BadInput("--width " + std::to_string(w) + " is wider than JPEG's " + std::to_string(kMaxJpegWidth) +
                     " pixels; a .tif (BigTIFF) holds it");
  }
  RunOutputs outputs;
  outputs.panorama = CheckOutputName(options.output, "the output");
  if (!options.reportFile.empty()) {
    outputs.report = CheckOutputName(options.reportFile, "the report");
    outputs.earlier = EarlierOutputs(*outputs.report);
  }
  if (!options.publishDir.empty()) {
    if (outputs.panorama.kind != OutputTarget::Kind::File)
      throw BadInput("a tour is made from the panorama's file: with --publish, -o names a file, not " +
                     options.output);
    CheckTourFolder(options, outputs);
  }
  return outputs;
}

// No file the run writes is one it reads, or another it writes: the photo would be lost, or
// one output written over by the next.
void CheckApart(const std::vector<std::string>& photos, const StitchOptions& options, const RunOutputs& outputs) {
  std::vector<WrittenPlace> written;
  if (outputs.panorama.kind == OutputTarget::Kind::File)
    written.push_back({"the output " + options.output, options.output, false});
  if (outputs.report && outputs.report->kind == OutputTarget::Kind::File)
    written.push_back({"the report " + options.reportFile, options.reportFile, false});
  for (const fs::path& part : outputs.tourParts)
    written.push_back({"the tour's " + part.string(), part, true});
  const std::string problem = OutputsApartProblem(written, std::vector<fs::path>(photos.begin(), photos.end()));
  if (!problem.empty()) throw BadInput(problem);
}

// The photos as the window's loader reads them; the project takes them in path order.
boost::shared_ptr<LmqData> LoadPhotos(const std::vector<std::string>& files) {
  auto project = boost::make_shared<LmqData>();
  for (const std::string& file : files) {
    auto image = std::make_unique<OriginalImage>();
    image->setFileName(FileNameToText(file));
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
      sizes += "\n  " + FileNameBytes(entry.first) + ": " + std::to_string(entry.second->getWidth()) +
               " x " + std::to_string(entry.second->getHeight());
    throw BadInput("the photos are not all of one size:" + sizes);
  }
  // Every photo takes the first one's lens, as the loaded batch does in the window.
  for (const auto& entry : project->Images()) project->GetFirstImageLensSettings(entry.second);
  return project;
}

// The lens as the window decides it: the first photo's EXIF data or picture, else the
// image-type question, which --lens answers, or --hfov alone with the kind the picture shows;
// --hfov then as typed into the lens panel.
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
    type = options.lensType.value_or(type < 0 ? ImageType::Normal : type);
    defaultLensAngles(type, hfov, vfov);
    return true;
  });
  LensSettings settings;
  if (!DetectPhotoLens(detector, *first, nullptr, settings))
    throw BadInput("the photo " + FileNameBytes(first->GetFileName()) + " cannot be read");
  if (!unanswered.empty())
    throw BadInput(unanswered + "\nGive the lens with --lens and --hfov.");
  // A kind the EXIF data decided otherwise is the user's choice in the lens panel.
  if (options.lensType && settings.imageType != *options.lensType &&
      !DetectPhotoLens(detector, *first, &*options.lensType, settings))
    throw BadInput("the photo " + FileNameBytes(first->GetFileName()) + " cannot be read");
  if (options.hfov) {
    // Known only now where the photos decided the kind.
    const std::string problem = hfovStitchProblem(*options.hfov, settings.imageType);
    if (!problem.empty()) throw BadInput("--hfov " + problem);
  }
  project.ApplyLensSettingsToAll(settings);
  if (options.hfov) project.SetHfovOnAll(*options.hfov);
  report.lens = LensName(first->getImageType());
  report.hfov = first->getHFOV();
}

std::string FileOf(const LmqData& project, unsigned number) {
  unsigned i = 0;
  for (const auto& entry : project.Images())
    if (i++ == number) return FileNameBytes(entry.first);
  return {};
}

// placed: whether the optimiser placed the photos; a run that stopped before lists none.
void ReportPlacement(const LmqData& project, StitchDocument& document, bool placed,
                     StitchReport& report) {
  const std::vector<std::set<unsigned>> groups = document.GetImageGroups();
  const std::set<unsigned> leftOut = LeftOutImages(groups);
  if (!groups.empty()) {
    report.leftOut.emplace();
    for (unsigned i : leftOut)
      report.leftOut->push_back({FileOf(project, i), "no control points join it to the largest group of photos"});
  }
  if (placed) {
    report.placed.emplace();
    for (unsigned i = 0; i < project.ImageCount(); ++i)
      if (!leftOut.count(i)) report.placed->push_back(FileOf(project, i));
    if (const ZerivBase::Panorama* pano = document.Available() ? document.GetPanorama() : nullptr) {
      report.poses.emplace();
      for (unsigned i : pano->getActiveImageSet()) {
        const auto& image = pano->imageAt(i);
        report.poses->push_back({FileOf(project, i), image.getYaw(), image.getPitch(), image.getRoll()});
      }
    }
  }
  const ZerivBase::CPVector points = document.GetControlPoints();
  if (!points.empty()) {
    StitchReport::Residuals& residuals = report.residuals.emplace();
    residuals.points = points.size();
    double sum = 0;
    for (const auto& point : points) {
      sum += point.error;
      residuals.maxPx = std::max(residuals.maxPx, point.error);
    }
    residuals.meanPx = sum / static_cast<double>(points.size());
    residuals.typicalPairPx = document.TypicalPairMiss();
    residuals.worstPairPx = document.WorstPairMiss();
  }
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
  const pano_size::SphereSize full = pano_size::fullSphere(document);
  const pano_size::SphereSize sphere = options.fullSize ? full : pano_size::proposedSphere(SavePanoConf(), full.height);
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
  ConsoleProgress progress(err, !options.quiet);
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

  boost::shared_ptr<LmqData> project;
  RunOutputs outputs;
  const auto finish = [&](int status, const std::string& message) {
    progress.EndStep();
    report.exitStatus = status;
    // Names in the jobs' texts as the bytes they are, as a shell shows them.
    report.message = TextWithNameBytes(message);
    {
      std::lock_guard<std::mutex> lock(messagesLock);
      report.notices.insert(report.notices.end(), messages.begin(), messages.end());
    }
    for (std::string& notice : report.notices) notice = TextWithNameBytes(notice);
    report.steps = progress.Steps();
    report.totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.peakMemoryKb = platform::peakResidentKb();
    for (const std::string& notice : report.notices) err << "velmora-stitch: notice: " << notice << std::endl;
    if (!report.message.empty()) err << "velmora-stitch: error: " << report.message << std::endl;
    return status;
  };
  const auto cancelled = [&] { return progress.IsCancelled(); };

  try {
    progress.BeginStep("check input");
    outputs = CheckOptions(options);
    PhotoScan scan;
    scan.outputs = {options.output};
    if (!options.reportFile.empty()) scan.outputs.push_back(options.reportFile);
    scan.outputs.insert(scan.outputs.end(), outputs.tourParts.begin(), outputs.tourParts.end());
    scan.outputs.insert(scan.outputs.end(), outputs.earlier.begin(), outputs.earlier.end());
    scan.maxPhotos = options.maxPhotos;
    scan.standardInput = &std::cin;
    const std::vector<std::string> files = CollectPhotos(options.inputs, scan);
    report.photos = files;
    CheckApart(files, options, outputs);
    report.checkedApart = true;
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
  report.seed = project->matchSeed;
  report.memoryBeforeJobsKb = platform::residentKb();
  PreViewPano preview(project);
  preview.SetLeaveOutMarks(!options.keepMarks);
  preview.SetMovedFromOnePhoto(!options.crossFadeAll);
  preview.SetOutputPath(wxString::FromUTF8((AppPaths::TempDir() / "lmq_tmp_pano.jpg").string()));
  progress.BeginJob(ConsoleProgress::Job::Preview);
  int rc = preview.Run(&progress, nullptr);
  if (preview.GetPanorama() && rc != stitch_result::kRefused)
    ReportPlacement(*project, *preview.GetPanorama(),
                    rc == stitch_result::kOk || progress.Began("remap preview"), report);
  if (rc != stitch_result::kOk) return finish(exit_status::OfStitchResult(rc), preview.GetFailureReason());

  const Sizes sizes = ChooseSize(options, *preview.GetPanorama());
  // A link's target is replaced; a device or a pipe takes the finished file through.
  const bool stream = outputs.panorama.kind == OutputTarget::Kind::Stream;
  const fs::path savedAt =
      stream ? AppPaths::TempDir() / ("panorama" + fs::path(options.output).extension().string())
             : outputs.panorama.path;
  const wxString output = wxString::FromUTF8(savedAt.string());
  const wxString blended = sizes.type == 2 ? CubeSourcePath(output) : output;
  SavePano save(project, preview.GetPanorama(), blended, sizes.type, sizes.width, sizes.height,
                options.quality, FormatCode(options.output));
  save.SetOutputPath(output);
  save.SetMovedFromOnePhoto(!options.crossFadeAll);
  if (ZerivBase::Panorama* document = preview.GetPanorama()->GetPanorama())
    save.SetCropToPhotos(options.crop.value_or(IsPartialPanorama(ComputePanoramaSizes(*document))));
  progress.BeginJob(ConsoleProgress::Job::Save);
  rc = save.Run(&progress, nullptr);
  if (rc != stitch_result::kOk) return finish(exit_status::OfStitchResult(rc), save.GetFailureReason());
  report.width = sizes.width;
  report.height = sizes.height;
  if (save.SavedPlacement().IsCut()) {
    const SpherePlacement& cut = save.SavedPlacement();
    report.width = cut.width, report.height = cut.height;
    report.sphereWidth = cut.fullWidth, report.sphereHeight = cut.fullHeight;
    report.left = cut.left, report.top = cut.top;
  }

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
  if (stream) {
    progress.BeginStep("write through");
    try {
      CopyFileReplacing(savedAt, options.output, FileMode::Plain);
    } catch (const std::exception& e) {
      return finish(exit_status::kFailed, e.what());
    }
  }
  report.outputs.push_back(stream ? options.output : fs::absolute(options.output).lexically_normal().string());
  // The panorama is in place: a cancel now stops only a tour still to come.
  if (options.publishDir.empty()) return finish(exit_status::kMade, "");
  if (cancelled()) return finish(exit_status::kFailed, "the stitch was cancelled before the tour was published");
  progress.BeginStep("publish tour");
  std::string why;
  std::vector<std::string> written;
  if (!PublishTour(output, sizes.type, outputs.tourDir, written, why))
    return finish(exit_status::kFailed, "the tour could not be published: " + why);
  report.outputs.insert(report.outputs.end(), written.begin(), written.end());
  return finish(exit_status::kMade, "");
}
