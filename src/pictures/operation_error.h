// A failed operation of movingdat or its picture pipeline: reported as
// "movingdat: <what>", exit status 1.
#pragma once

#include <stdexcept>

namespace qelto::pictures {

struct operation_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace qelto::pictures
