#include "orvane/Streams.h"

#include <iostream>

namespace ovn {

namespace {
std::ostream* errorOutput = nullptr;
std::ostream* warningOutput = nullptr;
} // namespace

std::ostream& error() {
  return errorOutput != nullptr ? *errorOutput : std::cerr;
}
std::ostream& warning() {
  return warningOutput != nullptr ? *warningOutput : std::cerr;
}

void setErrorOutput(std::ostream* os) {
  errorOutput = os;
}
void setWarningOutput(std::ostream* os) {
  warningOutput = os;
}

} // namespace ovn
