// Every escape sequence the program writes to a terminal, in one list
// (ECMA-48 control functions; xterm's private modes, cursor shapes and title
// stack). The fixed ones are constants, usable from a signal handler; the
// ones with parameters are made by the functions after them.
//
// What each sequence does is said here; when it is written, in the header
// of whoever writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelto::platform {

// --- colours and the screen ---
// CSI m: default colours, no attributes.
inline constexpr std::string_view kResetColours = "\x1b[m";
inline constexpr std::string_view kCursorHome = "\x1b[H";  // CSI H: row 1, column 1
// CSI 2 J: every cell blank, in the current background.
inline constexpr std::string_view kClearScreen = "\x1b[2J";

// --- the cursor (shapes: CSI n SP q) ---
inline constexpr std::string_view kHideCursor = "\x1b[?25l";      // CSI ? 25 l
inline constexpr std::string_view kShowCursor = "\x1b[?25h";      // CSI ? 25 h
inline constexpr std::string_view kUnderlineCursor = "\x1b[3 q";  // blinking underline
inline constexpr std::string_view kBlockCursor = "\x1b[1 q";      // blinking block
inline constexpr std::string_view kDefaultCursor = "\x1b[0 q";    // the terminal's own shape

// --- the alternate screen (xterm mode 1049) ---
// CSI ? 1049 h: saves the cursor with its colours (DECSC), then shows the
// alternate screen, cleared.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
// CSI m, CSI ? 1049 l: the normal screen again as it was, the cursor restored
// (DECRC). The colours are reset first: the pen is then the default one
// while the terminal switches, whatever the last frame left (a frame cut
// short by a signal ends inside its colours), so that a terminal that erases
// as it switches, or does not restore colours with the cursor, cannot paint
// the normal screen in a picture's colour.
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[m\x1b[?1049l";

// --- the window title (xterm) ---
// CSI 22 ; 0 t saves the window and icon titles on the title stack, CSI 23 ;
// 0 t gives the saved ones back; OSC 2 ; text ST sets the window title.
inline constexpr std::string_view kPushTitle = "\x1b[22;0t";
inline constexpr std::string_view kPopTitle = "\x1b[23;0t";
inline constexpr std::string_view kSetTitle = "\x1b]2;";         // OSC 2 ;
inline constexpr std::string_view kStringTerminator = "\x1b\\";  // ST

inline constexpr std::string_view kBell = "\a";  // BEL

// CSI row ; column H: the cursor to a 1-based position.
void append_cursor_position(std::string& out, int row, int column);

// How many colours the terminal shows, which decides how SGR names them.
enum class colour_depth {
  direct,     // 24-bit colour: 38;2;r;g;b and 48;2;r;g;b, a colour being 0xRRGGBB
  indexed256  // the xterm 256-colour palette: 38;5;n and 48;5;n, a colour being n
};

// SGR (CSI ... m) setting the foreground, the background or both.
struct colour_change {
  bool foreground = false;  // set the foreground to foreground_colour
  bool background = false;  // set the background to background_colour
  std::uint32_t foreground_colour = 0;
  std::uint32_t background_colour = 0;
};
// Appends nothing when neither colour is set.
void append_colours(std::string& out, const colour_change& change, colour_depth depth);

// OSC 2 ; text ST. `text` must hold no control bytes.
void append_set_title(std::string& out, std::string_view text);

}  // namespace qelto::platform
