// Colour-code markup: the expansion and the plain copy, byte for byte.
#include <gtest/gtest.h>

#include "framework/output/markup.h"
#include "framework/state/door_state.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Runs the markup expander the way the text writer does and compares both results. Expand()
// prefixes the coloured copy, strips modifiers from the plain copy, then lets ExpandMarkup rewrite
// both. In the expected bytes a paired span is a reset, the span's colour, its text, another reset
// and the writer's own prefix again. The prefixes depend on door.colour_mode, shared state that
// the fixture turns on before each test and one test turns off.
const std::string E = "\x1b";

// As the text writer builds them: base prefix + text, then the two steps.
MarkedUpText Expand(const std::string& text, int fg, int bg, int blink) {
  // The prefix goes to the coloured copy alone. The plain copy starts as the raw text, so its
  // length can end up as the visible length.
  MarkedUpText out{(blink ? BlinkPrefix(fg, bg) : ColourPrefix(fg, bg)) + text, text};
  if (out.plain.find_first_of("*%") != std::string::npos) StripMarkupModifiers(out.plain, 1);
  ExpandMarkup(out, {.fg = fg, .bg = bg, .blink = blink != 0});
  return out;
}

class Markup : public ::testing::Test {
 protected:
  // With colour mode off the prefixes come out as white on black, so the colour expectations below
  // need it on.
  void SetUp() override { door.colour_mode = true; }
  fake::World world;
};

TEST_F(Markup, ColourTable) {
  // Colours are PC numbers, so 4 on 1 is red on blue and becomes 31;44. From 8 up the intensity
  // digit is 1. A foreground outside 0 to 15 falls back to bright white, a background outside 0 to
  // 7 to black.
  struct Case {
    int fg, bg;
    std::string prefix;
  } cases[] = {
      {0, 0, E + "[0;30;40m"},  {4, 1, E + "[0;31;44m"},  {6, 6, E + "[0;33;43m"},  {7, 7, E + "[0;37;47m"},
      {8, 2, E + "[1;30;42m"},  {9, 3, E + "[1;34;46m"},  {12, 4, E + "[1;31;41m"}, {15, 5, E + "[1;37;45m"},
      {16, 0, E + "[1;37;40m"}, {-1, 8, E + "[1;37;40m"}, {3, -2, E + "[0;36;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourPrefix(c.fg, c.bg), c.prefix) << c.fg << " on " << c.bg;
}

TEST_F(Markup, ColourOffIsAlwaysWhiteOnBlack) {
  door.colour_mode = false;
  // The two halves join into one complete sequence; the foreground half ends in a semicolon for
  // that reason.
  EXPECT_EQ(AnsiColour(4, 3).first, E + "[1;37;");
  EXPECT_EQ(AnsiColour(4, 3).second, "40m");
  // The blink form still chooses by the colour asked for.
  EXPECT_EQ(BlinkPrefix(4, 3), E + "[5;37;40m");
  EXPECT_EQ(BlinkPrefix(12, 3), E + "[1;37;40m" + E + "[5;37;40m");
}

TEST_F(Markup, BlinkFormsForBrightAndDarkColours) {
  // The blink sequence has no leading 0, so for colours from 8 up the bold set just before it
  // stays in force. Colours below 8 get the blink sequence alone.
  EXPECT_EQ(BlinkPrefix(12, 0), E + "[1;31;40m" + E + "[5;31;40m");
  EXPECT_EQ(BlinkPrefix(4, 0), E + "[5;31;40m");
  EXPECT_EQ(BlinkPrefix(7, 1), E + "[5;37;44m");
  EXPECT_EQ(BlinkPrefix(8, 1), E + "[1;30;44m" + E + "[5;30;44m");
}

TEST_F(Markup, PausePromptExpandsByteForByte) {
  MarkedUpText out = Expand(" Press (%}ENTER}) to Continue ", 12, 0, 0);
  EXPECT_EQ(out.coloured, E + "[1;31;40m Press (" + E + "[0m" + E + "[1;37;40m" + E + "[5;37;40mENTER" + E + "[0m" + E +
                              "[1;31;40m) to Continue ");
  EXPECT_EQ(out.plain, " Press (ENTER) to Continue ");
  EXPECT_EQ(out.plain.size(), 27u);
}

TEST_F(Markup, DarkAndBlinkModifiers) {
  EXPECT_EQ(Expand("*@x@", 15, 0, 0).coloured,
            E + "[1;37;40m" + E + "[0m" + E + "[0;36;40mx" + E + "[0m" + E + "[1;37;40m");
  EXPECT_EQ(Expand("%*@x@", 15, 0, 0).coloured,
            E + "[1;37;40m" + E + "[0m" + E + "[5;36;40mx" + E + "[0m" + E + "[1;37;40m");
  EXPECT_EQ(Expand("*%@x@", 15, 0, 0).plain, "x");
}

TEST_F(Markup, EmptySpan) {
  // Nothing stands between the two codes, yet the span's full set of sequences is still sent.
  MarkedUpText out = Expand("a~~b", 7, 0, 0);
  EXPECT_EQ(out.coloured, E + "[0;37;40ma" + E + "[0m" + E + "[1;34;40m" + E + "[0m" + E + "[0;37;40mb");
  EXPECT_EQ(out.plain, "ab");
}

TEST_F(Markup, RestOfTextKeepsTheWritersBlink) {
  MarkedUpText out = Expand("a^b^c", 4, 0, 1);
  EXPECT_EQ(out.coloured, E + "[5;31;40ma" + E + "[0m" + E + "[1;31;40mb" + E + "[0m" + E + "[5;31;40mc");
}

TEST_F(Markup, SpansDoNotNest) {
  // The inner span ends in the base colour, not the outer span's.
  MarkedUpText out = Expand("~a{b{c~", 7, 0, 0);
  EXPECT_EQ(out.plain, "abc");
  EXPECT_EQ(out.coloured, E + "[0;37;40m" + E + "[0m" + E + "[1;34;40ma" + E + "[0m" + E + "[1;33;40mb" + E + "[0m" +
                              E + "[0;37;40mc" + E + "[0m" + E + "[0;37;40m");
}

TEST_F(Markup, LoneCodeCharacterStaysLiteral) {
  MarkedUpText out = Expand("@x@ y @", 15, 0, 0);
  // The lone third "@" stays in the coloured text; the plain copy loses the
  // first two "@" wherever they stand.
  EXPECT_EQ(out.coloured, E + "[1;37;40m" + E + "[0m" + E + "[1;36;40mx" + E + "[0m" + E + "[1;37;40m y @");
  EXPECT_EQ(out.plain, "x y @");
}

TEST_F(Markup, ModifierBeforeALoneCodeStaysVisibleButLeavesThePlainCopy) {
  // The strip step takes a modifier together with the code after it, paired or not, so "*{" leaves
  // the plain copy while the coloured one keeps it.
  MarkedUpText out = Expand("50*{ off", 15, 0, 0);
  EXPECT_EQ(out.coloured, E + "[1;37;40m50*{ off");
  EXPECT_EQ(out.plain, "50 off");
}

TEST_F(Markup, StripKeepsItsFixedLoopBound) {
  // clang-format off
  struct Case {
    // A modifier goes only with a code behind it: "a*b%c" is unchanged. The "%" left over from
    // "%*@%*@" is part of the expected result.
    std::string in, out;
  } cases[] = {
      {"%*@%*@", "%"},
      {"*{a*{", "a"},
      {"a*b%c", "a*b%c"},
      {"100% sure", "100% sure"},
      {"%*}x", "x"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string text = c.in;
    StripMarkupModifiers(text, 1);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
