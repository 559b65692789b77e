// The image-loading worker of the main frame: a plain worker, held until a batch of loading
// tasks has been queued.
#pragma once

#include "shell/ThreadBase.h"

class CLoadImageThread : public ThreadBase {
 public:
  ~CLoadImageThread() override;
};
