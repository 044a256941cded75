// The data file channel: the only way the system writes a file.
//
// Channels are named by a file number 1..255 and live in a channel_table.
// create_or_empty opens in output mode (the file is cut at the first
// write-out), open_for_append continues at the end of the file, write_bytes
// buffers 512 bytes per channel, close_channel writes out and closes. Every
// failure raises a numbered platform_error (platform/error.h).
#pragma once

#include <string_view>

namespace qelto::platform {

class channel_table;  // defined in platform/data_channel_table.h (implementation's own)

void create_or_empty(channel_table& channels, std::string_view name, int file_number);
void open_for_append(channel_table& channels, std::string_view name, int file_number);
void write_bytes(channel_table& channels, int file_number, std::string_view bytes);
void close_channel(channel_table& channels, int file_number);

// Closes every open channel as close_channel does; failures while closing are
// swallowed (used on the way out after a fatal error).
void close_all_channels(channel_table& channels) noexcept;

}  // namespace qelto::platform
