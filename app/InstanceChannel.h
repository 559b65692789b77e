// Photos opened while the program runs go to the running window: a second start hands their
// names over a socket beside the instance lock, readable and writable by the user only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The socket of the instance name in the data folder; empty when the path is too long for one.
std::filesystem::path InstanceSocketPath(const std::filesystem::path& dataDir,
                                         const std::string& instanceName);

// Sends the photos to the instance listening at socket and waits for it to take them.
// False, with error set, when no instance took them.
bool HandPhotosToRunningInstance(const std::filesystem::path& socket,
                                 const std::vector<std::string>& photos, std::string& error);

// Listens at the socket while it lives. Only the instance holding the lock may listen, so an
// earlier socket there is a dead run's and is replaced. onPhotos runs on the listening thread.
class InstanceListener {
 public:
  using PhotosHandler = std::function<void(std::vector<std::string>)>;
  InstanceListener() = default;
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // False, with error set, when the socket cannot be made.
  bool Start(const std::filesystem::path& socket, PhotosHandler onPhotos, std::string& error);
  void Stop();

 private:
  void Serve();
  void ServeOne(int fd);

  std::filesystem::path m_socket;
  PhotosHandler m_onPhotos;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::thread m_thread;
};
