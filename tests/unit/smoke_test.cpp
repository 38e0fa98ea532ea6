/*
 * Checks that a new fake world puts the cursor on a blank row 1.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

TEST(FakeWorld, StartsWithABlankConsole) {
  fake::World world;
  EXPECT_EQ(platform::console().CursorRow(), 1);
  EXPECT_EQ(fake::ScreenRow(1), std::string(80, ' '));
}
