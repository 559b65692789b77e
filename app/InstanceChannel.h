// Photos opened while the program runs go to the running window: a second start hands their
// names over a local socket to the instance that holds the lock of the same data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The socket's name for the user and the data folder. It lives in the kernel's abstract
// namespace, so a killed run leaves nothing behind; both ends check that the other is the
// same user.
std::string InstanceSocketName(const std::filesystem::path& dataDir);

// Sends the photos to the instance listening at the name and waits for it to take them.
// False, with error set, when no instance of this user took them.
bool HandPhotosToRunningInstance(const std::string& name, const std::vector<std::string>& photos,
                                 std::string& error);

// Listens at the name while it lives. onPhotos runs on the listening thread.
class InstanceListener {
 public:
  using PhotosHandler = std::function<void(std::vector<std::string>)>;
  InstanceListener() = default;
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // False, with error set, when the name cannot be had (another process listens there).
  bool Start(const std::string& name, PhotosHandler onPhotos, std::string& error);
  void Stop();

 private:
  void Serve();
  void ServeOne(int fd);

  PhotosHandler m_onPhotos;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::thread m_thread;
};
