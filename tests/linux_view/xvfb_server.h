// A private X server for tests: Xvfb on a display number it picks itself, stopped with the
// object. DISPLAY points at it while it runs.
#pragma once

#include <string>
#include <sys/types.h>

namespace nivora::test {

class XvfbServer {
  public:
    // Starts Xvfb and waits until it accepts clients. Returns false with the reason in `why`
    // (no Xvfb installed, or it did not come up).
    bool start(std::string& why);
    ~XvfbServer();

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace nivora::test
