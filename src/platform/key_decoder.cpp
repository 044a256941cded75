#include "platform/key_decoder.h"

namespace qelto::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool is_printable_ascii(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

}  // namespace

key_batch key_decoder::feed_idle(std::uint8_t byte) {
  key_batch out;
  // A line feed straight after a carriage return is the second half of one
  // line end (a pasted CR LF), not a second Enter.
  if (after_cr_ && byte == 0x0A) {
    after_cr_ = false;
    return out;
  }
  after_cr_ = byte == 0x0D;
  switch (byte) {
    case 0x0D:
    case 0x0A:
      out.add(key::of(key_kind::enter));
      break;
    case 0x08:
    case 0x7F:
      out.add(key::of(key_kind::backspace));
      break;
    case 0x09:
      out.add(key::of(key_kind::tab));
      break;
    case 0x03:
      out.add(key::of(key_kind::break_key));
      break;
    case kEsc:
      state_ = state::escape;
      break;
    default:
      out.add(is_printable_ascii(byte) || byte >= 0x80 ? key::printable(byte)
                                                       : key::of(key_kind::other));
  }
  return out;
}

key key_decoder::finish_csi(std::uint8_t final_byte) const {
  if (private_marker_ || parameters_overflowed_) return key::of(key_kind::other);
  switch (final_byte) {
    // Cursor keys ignore their parameters: ESC [ 1 ; 5 C (Ctrl+Right) is Right.
    case 'A': return key::of(key_kind::up);
    case 'B': return key::of(key_kind::down);
    case 'C': return key::of(key_kind::right);
    case 'D': return key::of(key_kind::left);
    case 'H': return key::of(key_kind::home);
    case 'F': return key::of(key_kind::end);
    case '~': break;
    default: return key::of(key_kind::other);
  }
  // ESC [ n ~ and ESC [ n ; m ~: the first parameter names the key. At most
  // kMaxParameterBytes (16) digits, which fit in 64 bits, not in an int.
  std::int64_t number = 0;
  for (std::size_t i = 0; i < parameter_count_; ++i) {
    const std::uint8_t b = parameters_[i];
    if (b < '0' || b > '9') break;
    number = number * 10 + (b - '0');
  }
  switch (number) {
    case 1:
    case 7: return key::of(key_kind::home);
    case 2: return key::of(key_kind::insert);
    case 3: return key::of(key_kind::delete_key);
    case 4:
    case 8: return key::of(key_kind::end);
    default: return key::of(key_kind::other);
  }
}

key_batch key_decoder::feed(std::uint8_t byte) {
  if (state_ == state::idle) return feed_idle(byte);
  after_cr_ = false;

  key_batch out;
  // A control byte (or DEL, or a high byte) inside a sequence cuts it off; the
  // byte then counts on its own, so a Ctrl+C or an Enter is never swallowed.
  const auto abort_with = [&](key first) {
    out.add(first);
    state_ = state::idle;
    for (key k : feed_idle(byte)) out.add(k);
  };
  const bool sequence_byte = is_printable_ascii(byte);

  switch (state_) {
    case state::escape:
      if (byte == '[') {
        state_ = state::csi;
        parameter_count_ = 0;
        parameters_overflowed_ = false;
        private_marker_ = false;
      } else if (byte == 'O') {
        state_ = state::ss3;
      } else if (byte == kEsc) {
        out.add(key::of(key_kind::escape));  // and the new ESC starts over
      } else if (sequence_byte) {
        out.add(key::of(key_kind::other));  // Alt + key
        state_ = state::idle;
      } else {
        abort_with(key::of(key_kind::escape));
      }
      break;

    case state::csi:
      if (!sequence_byte) {
        abort_with(key::of(key_kind::other));
      } else if (byte == '[' && parameter_count_ == 0 && !private_marker_) {
        state_ = state::csi_bracket;  // Linux console F1..F5: ESC [ [ A..E
      } else if (byte >= 0x30 && byte <= 0x3F) {
        if (parameter_count_ == 0 && byte >= '<') private_marker_ = true;
        if (parameter_count_ < kMaxParameterBytes) {
          parameters_[parameter_count_++] = byte;
        } else {
          parameters_overflowed_ = true;
        }
      } else if (byte <= 0x2F) {
        private_marker_ = true;  // an intermediate byte: nothing we know
      } else {
        out.add(finish_csi(byte));
        state_ = state::idle;
      }
      break;

    case state::ss3:
      if (!sequence_byte) {
        abort_with(key::of(key_kind::other));
        break;
      }
      switch (byte) {
        case 'A': out.add(key::of(key_kind::up)); break;
        case 'B': out.add(key::of(key_kind::down)); break;
        case 'C': out.add(key::of(key_kind::right)); break;
        case 'D': out.add(key::of(key_kind::left)); break;
        case 'H': out.add(key::of(key_kind::home)); break;
        case 'F': out.add(key::of(key_kind::end)); break;
        case 'M': out.add(key::of(key_kind::enter)); break;
        default: out.add(key::of(key_kind::other));
      }
      state_ = state::idle;
      break;

    case state::csi_bracket:
      if (!sequence_byte) {
        abort_with(key::of(key_kind::other));
      } else {
        out.add(key::of(key_kind::other));
        state_ = state::idle;
      }
      break;

    case state::idle:
      break;
  }
  return out;
}

key_batch key_decoder::flush() {
  key_batch out;
  if (state_ == state::escape) {
    out.add(key::of(key_kind::escape));
  } else if (state_ != state::idle) {
    out.add(key::of(key_kind::other));
  }
  state_ = state::idle;
  return out;
}

}  // namespace qelto::platform
