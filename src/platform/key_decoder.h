// Turns the bytes a terminal sends for key presses into keys.
//
// Internal to the console: it knows nothing of the line editor or the screen.
// Bytes may arrive split anywhere (one read may end inside an escape
// sequence); the decoder holds the unfinished part. A lone Escape cannot be
// told from the start of a sequence by its byte: when pending() is true and no
// byte follows within kEscapeTimeoutMs, the caller calls flush().
//
// Byte forms understood (xterm, VT220, the Linux console, rxvt):
//   0x0D, 0x0A          Enter (a 0x0A directly after 0x0D belongs to it)
//   0x08, 0x7F          Backspace
//   0x09                Tab
//   0x03                Break (Ctrl+C; the terminal's own signal is off)
//   0x20..0x7E, 0x80..  a character, passed on as the byte
//   ESC [ A/B/C/D       Up, Down, Right, Left (also with parameters: ESC [ 1 ; 5 C)
//   ESC O A/B/C/D       the same in application cursor mode
//   ESC [ H, ESC [ F    Home, End        ESC O H, ESC O F   the same
//   ESC [ 1 ~, ESC [ 7 ~   Home          ESC [ 4 ~, ESC [ 8 ~   End
//   ESC [ 2 ~           Insert           ESC [ 3 ~          Delete
//   ESC O M             keypad Enter
// Any other sequence (function keys, Alt+key, mouse reports, bracketed-paste
// markers) and other control bytes give key_kind::other, which editors ignore.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelto::platform {

inline constexpr int kEscapeTimeoutMs = 100;

enum class key_kind : std::uint8_t {
  character,  // `character` holds the byte
  enter,
  backspace,
  delete_key,
  left,
  right,
  up,
  down,
  home,
  end,
  insert,
  escape,
  tab,
  break_key,  // Ctrl+C
  other,      // a key or sequence without a meaning here
};

struct key {
  key_kind kind = key_kind::other;
  std::uint8_t character = 0;  // for key_kind::character: 0x20..0x7E or 0x80..0xFF

  static constexpr key of(key_kind kind) { return key{kind, 0}; }
  static constexpr key printable(std::uint8_t c) { return key{key_kind::character, c}; }
  friend bool operator==(const key&, const key&) = default;
};

// The keys one byte completed: none, one, or two (an Escape followed by a
// second Escape that starts a new sequence, or an aborted sequence followed
// by the byte that aborted it).
struct key_batch {
  std::array<key, 2> keys{};
  int count = 0;  // 0..2

  void add(key k) {
    if (count < 2) keys[static_cast<std::size_t>(count++)] = k;
  }
  const key* begin() const { return keys.data(); }
  const key* end() const { return keys.data() + count; }
};

class key_decoder {
 public:
  key_batch feed(std::uint8_t byte);
  // True while an escape sequence is unfinished.
  bool pending() const { return state_ != state::idle; }
  // Ends an unfinished sequence after the timeout: a lone ESC is Escape, a
  // cut-off sequence is other. Nothing when nothing is pending.
  key_batch flush();

 private:
  enum class state : std::uint8_t { idle, escape, csi, ss3, csi_bracket };

  key_batch feed_idle(std::uint8_t byte);
  key finish_csi(std::uint8_t final_byte) const;

  static constexpr std::size_t kMaxParameterBytes = 16;

  state state_ = state::idle;
  bool after_cr_ = false;  // the previous byte was 0x0D
  // Parameter bytes of the CSI sequence being read; further bytes are counted
  // but not kept.
  std::array<std::uint8_t, kMaxParameterBytes> parameters_{};
  std::size_t parameter_count_ = 0;  // 0..kMaxParameterBytes
  bool parameters_overflowed_ = false;
  bool private_marker_ = false;  // a '<', '=', '>' or '?' first, or an intermediate byte
};

}  // namespace qelto::platform
