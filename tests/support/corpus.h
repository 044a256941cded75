// The shared GIF corpus lies beside the project (../shared/gif-corpus); a
// user's clone may not have it, and tests that need it skip then.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

namespace qelto::test {

inline std::filesystem::path corpus_dir() { return QELTO_CORPUS_DIR; }

inline bool have_corpus() { return std::filesystem::is_directory(corpus_dir()); }

}  // namespace qelto::test

// Ends the current test as skipped, with a message, when the corpus is absent.
#define QELTO_SKIP_WITHOUT_CORPUS()                                                       \
  do {                                                                                    \
    if (!::qelto::test::have_corpus())                                                    \
      GTEST_SKIP() << "GIF corpus not present at " << ::qelto::test::corpus_dir();       \
  } while (false)
