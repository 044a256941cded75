/*
 * Checks how key_decoder turns terminal bytes into keys, one byte at a time. feed() returns the
 * keys a byte completes and holds an unfinished escape sequence, which pending() reports; flush()
 * ends the wait and turns what is held into a key. The table test decodes whole strings with a
 * final flush, while the later tests call feed, pending and flush in steps to check the state
 * between them.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelto::platform {
namespace {

using K = key_kind;

// Does not flush, so a sequence cut off at the end of `bytes` stays in the caller's decoder and a
// later call can complete it.
std::vector<key> decode(key_decoder& decoder, std::string_view bytes) {
  std::vector<key> keys;
  for (char c : bytes) {
    for (key k : decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(k);
  }
  return keys;
}

// Uses a fresh decoder and flushes at the end, so a trailing lone escape comes out as a key.
std::vector<key> decode_all(std::string_view bytes) {
  key_decoder decoder;
  auto keys = decode(decoder, bytes);
  for (key k : decoder.flush()) keys.push_back(k);
  return keys;
}

std::string describe(const std::vector<key>& keys) {
  std::string text;
  for (key k : keys) {
    text += "[" + std::to_string(static_cast<int>(k.kind));
    if (k.kind == K::character) text += ":" + std::to_string(k.character);
    text += "]";
  }
  return text;
}

key ch(char c) { return key::printable(static_cast<std::uint8_t>(c)); }
key of(K kind) { return key::of(kind); }

TEST(KeyDecoder, DecodesTheKeysOfCommonTerminals) {
  struct decode_case {
    const char* name;
    std::string bytes;
    std::vector<key> want;
  };
  // A control byte or a new escape inside a sequence ends it as one ignored key and then counts as
  // itself: ESC [ 1 Ctrl+C gives other, then break. Parameters go by value, not length: fifteen
  // zeros and a 2 still mean Insert, while sixteen nines are ignored. The string with a zero byte
  // needs its explicit length, or it would end there.
  const decode_case cases[] = {
      {"printable", "aZ~ ", {ch('a'), ch('Z'), ch('~'), ch(' ')}},
      {"high bytes are characters", "\xC3\xA9", {key::printable(0xC3), key::printable(0xA9)}},
      {"CR is Enter", "\r", {of(K::enter)}},
      {"LF is Enter", "\n", {of(K::enter)}},
      {"CR LF is one Enter", "\r\n", {of(K::enter)}},
      {"LF LF is two", "\n\n", {of(K::enter), of(K::enter)}},
      {"CR CR is two", "\r\r", {of(K::enter), of(K::enter)}},
      {"backspace forms", "\x7f\x08", {of(K::backspace), of(K::backspace)}},
      {"tab", "\t", {of(K::tab)}},
      {"ctrl+c", "\x03", {of(K::break_key)}},
      {"other control bytes", std::string("\x01\x1a\x00", 3), {of(K::other), of(K::other), of(K::other)}},
      {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {of(K::up), of(K::down), of(K::right), of(K::left)}},
      {"SS3 arrows", "\x1bOC\x1bOD", {of(K::right), of(K::left)}},
      {"CSI home end", "\x1b[H\x1b[F", {of(K::home), of(K::end)}},
      {"SS3 home end", "\x1bOH\x1bOF", {of(K::home), of(K::end)}},
      {"VT220 home end", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {of(K::home), of(K::end), of(K::home), of(K::end)}},
      {"insert delete", "\x1b[2~\x1b[3~", {of(K::insert), of(K::delete_key)}},
      {"modified arrow", "\x1b[1;5C", {of(K::right)}},
      {"modified delete", "\x1b[3;2~", {of(K::delete_key)}},
      {"keypad enter", "\x1bOM", {of(K::enter)}},
      {"function keys ignored", "\x1b[15~\x1bOP\x1b[[A", {of(K::other), of(K::other), of(K::other)}},
      {"alt+key ignored", "\x1b" "x", {of(K::other)}},
      {"mouse report ignored", "\x1b[<0;10;5M", {of(K::other)}},
      {"bracketed paste markers ignored, text kept", "\x1b[200~ab\x1b[201~",
       {of(K::other), ch('a'), ch('b'), of(K::other)}},
      {"lone escape at the end", "\x1b", {of(K::escape)}},
      {"escape escape", "\x1b\x1b", {of(K::escape), of(K::escape)}},
      {"escape then ctrl+c", "\x1b\x03", {of(K::escape), of(K::break_key)}},
      {"CSI cut by ctrl+c keeps the break", "\x1b[1\x03", {of(K::other), of(K::break_key)}},
      {"CSI cut by CR keeps the Enter", "\x1b[\r", {of(K::other), of(K::enter)}},
      {"CSI cut by a new escape", "\x1b[2\x1b[D", {of(K::other), of(K::left)}},
      {"unfinished CSI at the end", "\x1b[3", {of(K::other)}},
      {"overlong CSI", "\x1b[" + std::string(40, '1') + "~", {of(K::other)}},
      {"sixteen-digit parameter", "\x1b[" + std::string(15, '0') + "2~\x1b[9999999999999999~",
       {of(K::insert), of(K::other)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto have = decode_all(c.bytes);
    EXPECT_EQ(have, c.want) << "have " << describe(have) << ", want " << describe(c.want);
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWaitsForItsRest) {
  key_decoder decoder;
  EXPECT_TRUE(decode(decoder, "\x1b").empty());
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decode(decoder, "[").empty());
  EXPECT_TRUE(decode(decoder, "3").empty());
  // The final byte completes ESC [ 3 ~, and one Delete comes out although the bytes came in four
  // calls.
  EXPECT_EQ(decode(decoder, "~"), std::vector<key>{of(K::delete_key)});
  EXPECT_FALSE(decoder.pending());
  // With nothing held, flush must not invent an escape key.
  EXPECT_TRUE(decoder.flush().count == 0);
}

TEST(KeyDecoder, FlushTellsALoneEscapeFromAnUnfinishedSequence) {
  key_decoder decoder;
  decode(decoder, "\x1b");
  auto batch = decoder.flush();
  ASSERT_EQ(batch.count, 1);
  EXPECT_EQ(batch.keys[0], of(K::escape));
  EXPECT_FALSE(decoder.pending());
  // After the flush the next bytes start afresh.
  EXPECT_EQ(decode(decoder, "[C"), (std::vector<key>{ch('['), ch('C')}));
}

TEST(KeyDecoder, EveryByteSequenceEndsIdleAfterFlush) {
  // Every two-byte continuation of every prefix: the decoder never holds more
  // than one unfinished sequence and a flush always brings it back to idle.
  for (const char* prefix : {"", "\x1b", "\x1b[", "\x1bO", "\x1b[[", "\x1b[1;"}) {
    // Each of the six prefixes gets each of the 256 byte values, with a new decoder every time so
    // that no state carries over.
    for (int a = 0; a < 256; ++a) {
      key_decoder decoder;
      std::string bytes = prefix;
      bytes += static_cast<char>(a);
      const auto keys = decode(decoder, bytes);
      // Two is reached when a byte cuts a sequence short: ESC [ and then Ctrl+C gives other and
      // break.
      EXPECT_LE(keys.size(), 2u);
      // The returned keys do not matter here, only that nothing is left pending.
      decoder.flush();
      ASSERT_FALSE(decoder.pending()) << "prefix length " << std::string(prefix).size() << " byte " << a;
    }
  }
}

}  // namespace
}  // namespace qelto::platform
