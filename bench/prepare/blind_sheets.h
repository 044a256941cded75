// Contact sheets for a blind look: for each test picture one PNG with the
// source and every result (prepare's default and each peer's, all held to
// the sixteen colours), first whole at 1 x, then a crop of the middle at
// 3 x nearest neighbour, four panels a row (1,312 px wide: a viewer shows the
// sheet at its own size). The results' panels are shuffled (the same order
// on every run of the same picture) and labelled A, B, C...; the source is
// labelled "source". Which label is which method goes to key.tsv beside the
// sheets (sheet, label, method), never onto a sheet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "blurred_distance.h"

namespace qelto::bench {

struct sheet_panel {
  std::string method;
  const rgb_picture* picture = nullptr;
};

class blind_sheets {
 public:
  // Sheets go to `dir` (created); `scratch` holds the panels meanwhile.
  blind_sheets(std::filesystem::path dir, std::filesystem::path scratch);

  // One sheet, `name`.png; `source` is the 320 x 200 source picture.
  void add(const std::string& name, const std::filesystem::path& source,
           const std::vector<sheet_panel>& results);

  // Writes key.tsv; throws std::runtime_error when it cannot.
  void write_key() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path scratch_;
  std::vector<std::string> key_;  // lines of key.tsv
};

}  // namespace qelto::bench
