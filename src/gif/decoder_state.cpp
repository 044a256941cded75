#include "gif/decoder_state.h"

namespace qelto::gif {

namespace {
// The decoder's only mutable state outside the caller's work area.
decoder_state g_decoder_state;
}  // namespace

decoder_state& module_state() { return g_decoder_state; }

}  // namespace qelto::gif
