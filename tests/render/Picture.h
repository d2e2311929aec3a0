// A PNG picture read back for the renderer's tests.
#ifndef ORVANE_TESTS_RENDER_PICTURE_H
#define ORVANE_TESTS_RENDER_PICTURE_H

#include <png.h>

#include <string>
#include <vector>

namespace orvane::test {

// A PNG read back as packed RGB rows.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;

  // Returns false if the file cannot be opened or decoded. Width and height are set only after a
  // full read, so a failed first load leaves them 0.
  bool load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
      return false;
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: three bytes per
    // pixel.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    width = image.width;
    height = image.height;
    return true;
  }
  // Does no bounds check; in a picture 400 wide, pixel (10, 2) starts at byte 2430.
  const unsigned char* at(unsigned x, unsigned y) const { return &rgb[(y * width + x) * 3]; }
  // Any colour other than pure white counts, however faint.
  bool inked(unsigned x, unsigned y) const {
    const unsigned char* p = at(x, y);
    return p[0] != 255 || p[1] != 255 || p[2] != 255;
  }
  unsigned brightness(unsigned x, unsigned y) const {
    const unsigned char* p = at(x, y);
    return p[0] + p[1] + p[2];
  }
  unsigned inkedInRow(unsigned y) const {
    unsigned n = 0;
    for (unsigned x = 0; x < width; ++x)
      n += inked(x, y);
    return n;
  }
  unsigned inkedTotal() const {
    unsigned n = 0;
    for (unsigned y = 0; y < height; ++y)
      n += inkedInRow(y);
    return n;
  }
};

} // namespace orvane::test

#endif
