// ImageMagick's convert, as the tests use it to write files of the kinds
// artists and other programs make (BMP variants, PSD). Tests skip without it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qelto::test {

// convert's path found on PATH, or empty.
std::filesystem::path convert_program();

// Runs convert with `args` in `cwd`; its standard error when it fails, else
// empty.
std::string run_convert(const std::filesystem::path& cwd, const std::vector<std::string>& args);

}  // namespace qelto::test
