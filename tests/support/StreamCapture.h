// Captures what the plug-in writes: std::cout and the framework's warning stream.
#ifndef ORVANE_TEST_STREAMCAPTURE_H
#define ORVANE_TEST_STREAMCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

#include <orvane/Streams.h>

namespace orvane::test {

/// While it lives, std::cout and ovn::warning() write into it; then std::cout
/// gets its buffer back and the warning stream is std::cerr again.
class StreamCapture {
public:
  StreamCapture() : saved(std::cout.rdbuf(outText.rdbuf())) { ovn::setWarningOutput(&warningText); }
  ~StreamCapture() {
    std::cout.rdbuf(saved);
    ovn::setWarningOutput(nullptr);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  /// What went to std::cout.
  std::string out() const { return outText.str(); }
  /// What went to the warning stream.
  std::string warnings() const { return warningText.str(); }

private:
  std::ostringstream outText, warningText;
  std::streambuf* saved;
};

} // namespace orvane::test

#endif
