// The password scramble: steps, passes and the properties stored forms rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "password/password.h"

namespace {

// The accepted set, from its table.
bool Accepted(unsigned code) {
  if (code >= 0x21 && code <= 0x7E) return code != 61 && code != 91 && code != 93;
  if (code == 0x91 || code == 0x92) return true;
  return code >= 0xA0 && code <= 0xFF;
}

unsigned Step(unsigned w, unsigned key) {
  unsigned t = (w ^ key) & 0xFFu;
  return Accepted(t) ? t : w;
}

// A second, independent scramble: both passes as one routine over a visiting order.
std::string Reference(const std::string& text) {
  std::vector<unsigned> c(text.begin(), text.end());
  for (auto& v : c) v &= 0xFFu;
  const size_t n = c.size();
  auto pass = [&](bool forward) {
    for (size_t k = 0; k < n; ++k) {
      size_t j = forward ? k : n - 1 - k;
      unsigned w = Step(c[j], static_cast<unsigned>(n));
      if (k == 0) {
        w = Step(w, static_cast<unsigned char>(PASSWORD_START_CHAR));
      } else {
        size_t before = forward ? j - 1 : j + 1;
        w = Step(w, static_cast<unsigned>(j));
        w = Step(w, c[before]);
      }
      c[j] = w;
    }
  };
  if (n >= 1) pass(true);
  if (n >= 2) pass(false);
  return std::string(c.begin(), c.end());
}

std::string Encrypted(std::string text) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  Encrypt(buf.data());
  return std::string(buf.data());
}

std::string Converted(const std::string& text) {
  char buf[64] = {};
  std::strncpy(buf, text.c_str(), sizeof buf - 1);
  ConvertString(buf);
  return buf;
}

TEST(ScrambleTest, StartCharacterIsFixed) {
  // Stored passwords depend on it.
  EXPECT_EQ(PASSWORD_START_CHAR, 'D');
  EXPECT_EQ(Converted("drune"), Reference("DRUNE"));
  EXPECT_EQ(Converted("drune"), "DRUNA");
  EXPECT_EQ(Converted("s3cr3t"), "SB$6BQ");
  EXPECT_EQ(Converted("Hello, World"), "k#f*f)N\\O^LO");
}

TEST(ScrambleTest, TwiddleBitsAppliesOnlyAcceptedResults) {
  for (unsigned x = 0; x < 256; ++x) {
    for (int key = 0; key < 512; ++key) {
      char ch = static_cast<char>(x);
      std::int16_t changed = TwiddleBits(&ch, static_cast<std::int16_t>(key));
      unsigned t = (x ^ static_cast<unsigned>(key)) & 0xFFu;
      ASSERT_EQ(changed, Accepted(t) ? 1 : 0) << x << " " << key;
      ASSERT_EQ(static_cast<unsigned char>(ch), Accepted(t) ? t : x) << x << " " << key;
    }
  }
}

TEST(ScrambleTest, EmptyTextIsNotTouched) {
  char buf[4] = {'\0', 'A', 'B', '\0'};
  Encrypt(buf);
  EXPECT_EQ(std::memcmp(buf, "\0AB\0", 4), 0);
  char empty[1] = {'\0'};
  ConvertString(empty);
  EXPECT_EQ(empty[0], '\0');
}

TEST(ScrambleTest, OneAndTwoCharactersStepByStep) {
  // "z": key 1 gives '{' (0x7B), the start character 'D' then '?' (0x3F).
  EXPECT_EQ(Encrypted("z"), "?");
  // "A": key 1 gives '@'; '@' ^ 'D' = 0x04 is refused, '@' stays.
  EXPECT_EQ(Encrypted("A"), "@");
  // "zz" forward: [0] 'z'^2='x', ^'D'='<'; [1] 'z'^2='x', ^1='y', ^'<'='E'.
  // Backward: [1] 'E'^2='G', ^'D'=0x03 refused; [0] '<'^2='>', ^0, ^'G'='y'.
  EXPECT_EQ(Encrypted("zz"), "yG");
  // Every one- and two-character text agrees with the reference.
  for (unsigned a = 1; a < 256; ++a) {
    std::string one(1, static_cast<char>(a));
    ASSERT_EQ(Encrypted(one), Reference(one)) << a;
    for (unsigned b = 1; b < 256; ++b) {
      std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Encrypted(two), Reference(two)) << a << " " << b;
    }
  }
}

TEST(ScrambleTest, LongerTextsKeepLengthAndStayInTheSet) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> code(1, 255);
  for (int round = 0; round < 2000; ++round) {
    size_t n = 3 + static_cast<size_t>(round % 300);  // lengths past 256 use their low 8 bits
    std::string text;
    for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(code(rng)));
    std::string out = Encrypted(text);
    ASSERT_EQ(out.size(), text.size());
    ASSERT_EQ(out, Reference(text));
    for (size_t i = 0; i < n; ++i) {
      unsigned in = static_cast<unsigned char>(text[i]);
      unsigned got = static_cast<unsigned char>(out[i]);
      // Either the character entered (or stayed in) the set, or it was left as typed.
      ASSERT_TRUE(Accepted(got) || got == in) << round << " at " << i;
      if (Accepted(in)) {
        ASSERT_TRUE(Accepted(got));
      }
      if (got != in) {
        ASSERT_GE(got, 33u);
      }
    }
  }
}

TEST(ScrambleTest, LetterCaseDoesNotMatter) {
  EXPECT_EQ(Converted("secret"), Converted("SECRET"));
  EXPECT_EQ(Converted("secret"), Converted("SeCrEt"));
  EXPECT_EQ(Converted("caf\xE9 \xFF\x9A"), Converted("CAF\xC9 \x9F\x8A"));  // é ÿ š
  EXPECT_NE(Converted("secret"), Converted("secrets"));
}

TEST(ScrambleTest, SameTextSameFormWhateverCameBefore) {
  std::string first = Converted("Password1");
  Converted("something else entirely");
  Converted("x");
  EXPECT_EQ(Converted("Password1"), first);
  EXPECT_EQ(first, Reference("PASSWORD1"));
}

}  // namespace
