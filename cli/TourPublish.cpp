#include "cli/TourPublish.h"

#include "publish/CPublishThread.h"
#include "publish/PublishMessages.h"
#include "publish/TourFolders.h"
#include "shell/AppPaths.h"
#include "settings/PublishConf.h"
#include "shell/UiNotifier.h"

#include <memory>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The thread's body on the caller's thread.
class TourWriter : public CPublishThread {
 public:
  using CPublishThread::CPublishThread;
  void RunHere() { Entry(); }
};

}  // namespace

bool PublishTour(const wxString& panorama, int panoType, const fs::path& tourDir,
                 std::vector<std::string>& written, std::string& why) {
  PublishConf conf;
  conf.PanoFileName = panorama;
  conf.PanoType = panoType;
  conf.PublishDir = wxString::FromUTF8(tourDir.parent_path().string());
  conf.PublishName = wxString::FromUTF8(tourDir.filename().string());
  if (!CPublishThread::IsValidTourName(conf.PublishName)) {
    why = "the tour folder's name cannot name a tour: " + tourDir.string();
    return false;
  }
  // As the window does at its start: the staging folders of runs killed while they published
  // go, wherever they are, and this run's are noted for the next.
  tour_folders::RemoveStagingFoldersOfEndedRuns(AppPaths::DataDir() / "staging");
  std::mutex lock;
  std::vector<std::string> messages;
  UiNotifier::Sink previous;
  previous = UiNotifier::SetSink([&](const std::string& text) {
    // Waiting for another publish that holds the folder is news, not a failure: the run's
    // notices tell it.
    if (text.rfind(PublishMessages::kFolderHeld, 0) == 0) {
      if (previous) previous(text);
      return;
    }
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(text);
  });
  {
    const std::unique_ptr<TourWriter> writer(new TourWriter(conf, nullptr));
    writer->RunHere();
  }
  UiNotifier::SetSink(previous);
  for (const std::string& message : messages) why += (why.empty() ? "" : "\n") + message;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tourDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) written.push_back(it->path().string());
  return messages.empty() && !written.empty();
}
