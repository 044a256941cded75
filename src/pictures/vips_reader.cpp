/*
 * Finds the shared object that wraps libvips, loads it and hands out its table of calls. The first
 * use searches the fixed places and keeps the outcome, table or error, for later callers.
 */
#include "pictures/vips_reader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

constexpr const char* kFileName = "qelto-vips-reader.so";

// The folder of the running executable, from the kernel (not argv[0]).
std::string executable_folder() {
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from its result.
  std::string folder(path.data(), std::size_t(n));
  // Keeps the slash, so names can be appended directly: "/opt/bin/tool" becomes "/opt/bin/".
  folder.resize(folder.rfind('/') + 1);
  return folder;
}

struct loaded {
  const vips_reader_api* api = nullptr;
  std::string error;
};

loaded load() {
  const std::string beside = executable_folder();
  std::vector<std::string> places;
  if (!beside.empty()) {
    places.push_back(beside + kFileName);
    places.push_back(beside + "../lib/qelto/" + kFileName);
  }
  places.push_back(std::string(QELTO_VIPS_READER_BUILD_FOLDER "/") + kFileName);
  std::string why;
  for (const std::string& place : places) {
    // Only a missing file moves the search on; the first one present decides, even if it fails to
    // load or has the wrong abi.
    if (::access(place.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at a
    // later call.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, ::dlerror()};
    using entry = const vips_reader_api* (*)();
    const auto get = reinterpret_cast<entry>(::dlsym(handle, "qelto_vips_reader_api"));
    const vips_reader_api* api = get != nullptr ? get() : nullptr;
    if (api == nullptr || api->abi != kVipsReaderAbi) return {nullptr, place + " is of another build"};
    return {api, {}};  // kept loaded for the rest of the run
  }
  return {nullptr, "not found beside " + (beside.empty() ? std::string("the program") : beside) +
                       " nor in its ../lib/qelto"};
}

}  // namespace

const vips_reader_api& vips_reader() {
  static std::once_flag once;
  static loaded reader;
  // A failed load is kept as well, so later calls throw the same error without searching again.
  std::call_once(once, [] { reader = load(); });
  if (reader.api == nullptr)
    throw operation_error(std::string("cannot load the libvips reader ") + kFileName + ": " + reader.error);
  return *reader.api;
}

void vips_image_closer::operator()(vips_opened* image) const {
  if (image != nullptr) vips_reader().close(image);
}

}  // namespace qelto::pictures
