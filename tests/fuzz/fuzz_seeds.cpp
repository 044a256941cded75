// Writes the seed corpora of the fuzz targets: fuzz_seeds <directory>
// creates <directory>/decode_gif, <directory>/console and <directory>/name,
// one file per seed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& directory, const std::string& name, std::string_view bytes) {
  std::ofstream out(directory / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write seed " + (directory / name).string());
}

// Key sequences and stream input for the field parser and the line editor.
void console_seeds(const fs::path& directory) {
  const std::vector<std::string> seeds = {
      "out/\r",
      "  gifs/  \n",
      "\"a, b \"\r\n",
      "\"unclosed\r",
      "a,b\rplain\r",
      "\"q\" tail\r",
      "abc\x1b[D\x1b[Dx\r",
      "abc\x1b[H\x1b[2~yz\x1b[F!\r",
      "abcd\x7f\x7f\x1b[3~\x1bOH\x1b[3~\r",
      "x\ty\t\r",
      "gone\x1b\r",
      "typed\x03",
      "\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOD\x1bOC\x1b[1;5C\r",
      std::string(300, 'w') + "\r",
      "first\rsecond\r\nthird\n\nfifth",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) write_seed(directory, "seed-" + std::to_string(i), seeds[i]);
}

// Save paths for the data channel's name forming.
void name_seeds(const fs::path& directory) {
  const std::vector<std::string> seeds = {
      "",
      "out/",
      "C:\\GAME\\",
      "c:x",
      "a\\b/c\\",
      "./../x/",
      "bad*name?",
      "semi;colon+=",
      "quote\"",
      std::string("ctl\x01", 4),
      "\xe4\xf6\xfc/",
      std::string(5000, 'p') + "/",
      "//double//slash\\\\",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) write_seed(directory, "seed-" + std::to_string(i), seeds[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <directory>\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    for (const char* part : {"decode_gif", "console", "name"}) fs::create_directories(root / part);
    console_seeds(root / "console");
    name_seeds(root / "name");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
