// The number of the platform_error that an action raises, or 0 when it
// raises none.
#pragma once

#include "platform/error.h"

namespace qelto::test {

template <class Action>
int error_of(Action&& action) {
  try {
    action();
  } catch (const platform::platform_error& error) {
    return error.number();
  }
  return 0;
}

}  // namespace qelto::test
