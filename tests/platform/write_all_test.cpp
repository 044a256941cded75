#include "platform/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace qelto::platform {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> g_stop{false};

// A write into a pipe that fills up: write_all goes on after each short
// write unless stop_early says otherwise, and then leaves the rest unwritten
// without an error. Every byte it counts as written is in the pipe.
TEST(WriteAll, GoesOnAfterShortWritesUnlessToldToStop) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "told to stop" : "not told to stop");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);  // short writes, then EAGAIN and poll
    const std::vector<char> bytes(1 << 20, 'x');
    g_stop = false;
    write_all_result result;
    std::thread writer([&] {
      result = write_all(ends[1], bytes.data(), bytes.size(), [] { return g_stop.load(); });
    });
    std::this_thread::sleep_for(50ms);  // the pipe is full: the writer waits
    g_stop = stop;
    std::size_t read_total = 0;
    std::vector<char> buffer(1 << 16);
    auto drain_until = [&](const std::function<bool()>& done) {
      while (!done()) {
        const ssize_t n = ::read(ends[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        read_total += static_cast<std::size_t>(n);
      }
    };
    std::atomic<bool> finished{false};
    std::thread reader([&] { drain_until([&] { return finished.load(); }); });
    writer.join();
    ::close(ends[1]);
    finished = true;
    reader.join();
    drain_until([] { return false; });  // what is left, up to the end
    ::close(ends[0]);

    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(read_total, result.written);
    if (stop) {
      EXPECT_LT(result.written, bytes.size()) << "the rest was written after all";
    } else {
      EXPECT_EQ(result.written, bytes.size());
    }
  }
}

}  // namespace
}  // namespace qelto::platform
