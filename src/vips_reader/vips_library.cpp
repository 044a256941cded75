#include "vips_reader/vips_library.h"

#include <gmodule.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "common/image_formats.h"
#include "pictures/operation_error.h"

namespace qelto::pictures {
namespace {

void ignore_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::string start_error;  // set once, under start_once

void start() {
  // libvips looks for its modules under $VIPSHOME/lib: a path that holds none.
  ::setenv("VIPSHOME", "/nonexistent/movingdat-loads-its-modules-itself", 1);
  if (VIPS_INIT("movingdat") != 0) {
    start_error = take_vips_error();
    return;
  }
  vips_operation_block_set("VipsForeignLoad", TRUE);
  // The loaders movingdat opens files with, as the format table names them;
  // every other one stays blocked.
  for (const common::format_row& row : common::kFormatRows)
    if (!row.vips_loader.empty()) vips_operation_block_set(std::string(row.vips_loader).c_str(), FALSE);
  vips_block_untrusted_set(TRUE);
  vips_cache_set_max(0);
  // One worker thread unless VIPS_CONCURRENCY says otherwise: decoding is
  // serial in every loader used, and more threads only cost memory and
  // start-up (bench/prepare/README.md, "Speed and memory").
  if (::getenv("VIPS_CONCURRENCY") == nullptr) vips_concurrency_set(1);
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                        G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                    ignore_message, nullptr);
}

}  // namespace

void start_vips() {
  static std::once_flag start_once;
  std::call_once(start_once, start);
  if (!start_error.empty()) throw operation_error("cannot start libvips: " + start_error);
}

void use_heif_module() {
  start_vips();
  static std::once_flag load_once;
  static std::string load_error;
  std::call_once(load_once, [] {
    GModule* module = g_module_open(QELTO_VIPS_MODULE_DIR "/vips-heif.so", G_MODULE_BIND_LAZY);
    if (module == nullptr) {
      load_error = g_module_error();
      return;
    }
    g_module_make_resident(module);
    // Its loaders came in after the blocking: they took the blocked state of their base.
    vips_operation_block_set("VipsForeignLoadHeif", FALSE);
  });
  if (!load_error.empty()) throw operation_error("cannot load libvips' HEIF module: " + load_error);
}

std::string take_vips_error() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  // "VipsJpeg: Premature end of JPEG file" -> "Premature end of JPEG file"
  if (const auto colon = text.find(": "); colon != std::string::npos && colon < 24 &&
                                          text.find(' ') > colon)
    text.erase(0, colon + 2);
  return text.empty() ? "unknown reason" : text;
}

}  // namespace qelto::pictures
