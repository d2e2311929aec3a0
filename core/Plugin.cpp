/*
 * Supplies default answers for plug-in metadata and cuts the major and minor numbers out of the
 * release texts that a plug-in declares.
 */
#include "orvane/Plugin.h"

namespace ovn {

namespace {

// Part k (0 major, 1 minor) of a "major.minor[.patch]" text; "0" when absent or empty.
std::string releasePart(const std::string& release, unsigned int k) {
  std::string::size_type begin = 0;
  for (unsigned int i = 0; i < k; ++i) {
    begin = release.find('.', begin);
    if (begin == std::string::npos)
      return "0";
    ++begin;
  }
  // For "5.7.1" and k = 1, begin is 2 and the next dot is at 3, giving "7". Without a further dot
  // the length is huge and substr stops at the end of the text.
  const std::string part = release.substr(begin, release.find('.', begin) - begin);
  return part.empty() ? "0" : part;
}

} // namespace

Plugin::~Plugin() {}

std::string Plugin::icon() const {
  return ":/orvane/gui/icons/32/plugin.png";
}

std::string Plugin::major() const {
  return releasePart(release(), 0);
}
std::string Plugin::minor() const {
  return releasePart(release(), 1);
}
std::string Plugin::orvaneMajor() const {
  return releasePart(orvaneRelease(), 0);
}
std::string Plugin::orvaneMinor() const {
  return releasePart(orvaneRelease(), 1);
}

int Plugin::id() const {
  return 0;
}

std::string Plugin::programmingLanguage() const {
  return "C++";
}

} // namespace ovn
