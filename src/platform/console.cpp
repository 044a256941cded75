/*
 * Joins the error's text, the module name and the formatted address into one line; the name's
 * padding leaves four blanks before "at".
 */
#include "platform/console.h"


namespace qelto::platform {

namespace {

constexpr std::string_view kModuleName = "QELTO   ";  // the 8-character module name field

}  // namespace

std::string error_report_line(int number, error_location where) {
  std::string line(error_text(number));
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += format_location(where);
  return line;
}

}  // namespace qelto::platform
