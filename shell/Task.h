// One work item of a worker (ThreadBase). The worker owns a task from the moment it is posted
// and deletes it after Run, or unrun when it discards its queue.
#pragma once

class Task {
 public:
  virtual ~Task() = default;
  // Runs on the worker's thread; must not post to its own worker's queue and wait for it.
  virtual void Run() = 0;
};
