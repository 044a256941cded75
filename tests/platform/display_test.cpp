#include "platform/display.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace qelto::platform {
namespace {

TEST(Display, ReadPixelAfterEnteringGraphicsIsZero) {
  display screen;
  enter_graphics_mode(screen);
  EXPECT_EQ(read_pixel(screen, 319, 199), 0);
  EXPECT_EQ(read_pixel(screen, 320, 0), -1);
}

}  // namespace
}  // namespace qelto::platform
