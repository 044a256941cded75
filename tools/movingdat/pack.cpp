#include "movingdat/pack.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "driver/conversion.h"
#include "driver/counts.h"
#include "encoder/encode_picture.h"
#include "movingdat/data_file.h"
#include "movingdat/output_file.h"
#include "movingdat/prepare.h"
#include "platform/data_channel.h"
#include "platform/data_channel_names.h"
#include "platform/display.h"
#include "platform/error.h"

namespace qelto::movingdat {
namespace {

namespace fs = std::filesystem;

// A directory of our own under the temporary directory, removed with what it
// holds when it goes.
class scratch_directory {
 public:
  scratch_directory() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // The encoder's channel refuses some bytes in names; /tmp has none.
    if (ec || platform::name_refusal(base.string()) != 0) base = "/tmp";
    std::string name = (base / "movingdat-pack-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr)
      throw operation_error("cannot create a temporary directory in " + base.string() + ": " +
                            std::strerror(errno));
    path_ = name;
  }
  ~scratch_directory() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::vector<std::uint8_t> packed_data_file(const std::array<screen_indices, kPackPictures>& pictures) {
  const scratch_directory scratch;
  const std::string data_path = (scratch.path() / "MOVING.DAT").string();
  try {
    platform::display screen;
    platform::channel_table channels;
    platform::enter_graphics_mode(screen);
    for (const screen_indices& picture : pictures) {
      std::copy(picture.begin(), picture.end(), platform::surface(screen).begin());
      encoder::encode_picture(screen, channels, data_path, driver::kAppendFileNumber);
    }
  } catch (const platform::platform_error& e) {
    throw operation_error("cannot encode the pictures in " + scratch.path().string() + ": " +
                          e.what());
  }
  std::ifstream in(data_path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (bytes.size() != kMaxDataBytes)
    throw operation_error("cannot read back the encoded pictures from " + data_path + ": have " +
                          std::to_string(bytes.size()) + " bytes, want " +
                          std::to_string(kMaxDataBytes));
  return bytes;
}

void run_pack(const options& o, std::ostream& out) {
  std::array<screen_indices, kPackPictures> pictures{};
  for (std::size_t i = 0; i < kPackPictures; ++i)
    pictures[i] = prepare_picture(o.operands.at(i), o.picture).indices;
  write_output_files({{o.output_file, packed_data_file(pictures)}}, o.force);
  out << "wrote " << o.output_file.string() << " (" << driver::with_thousands(kMaxDataBytes) << " bytes: ";
  for (std::size_t i = 0; i < kPackPictures; ++i)
    out << (i == 0 ? "" : ", ") << "picture " << i + 1 << " from " << o.operands[i];
  out << "; " << settings_text(o.picture) << ")\n";
}

}  // namespace qelto::movingdat
