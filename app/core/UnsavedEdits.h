#pragma once
// Whether the user's edits of the settings form and of the calibration table have reached the
// sensor or a file. Each part counts its edits; a save remembers the count it began with and,
// when it succeeds, marks only those edits as saved, so typing on while a save runs keeps the
// later edits unsaved.
#include <cstdint>

namespace naru::app {

class UnsavedEdits {
 public:
  /// The parts, as bits that can be combined.
  enum Part : unsigned { kForm = 1u, kTable = 2u, kAll = kForm | kTable };

  /// Where the edits of some parts stood when a save began.
  struct Mark {
    unsigned parts = 0;
    std::uint64_t form = 0;
    std::uint64_t table = 0;
  };

  /// The user changed the parts.
  void Edited(unsigned parts) noexcept;
  /// The parts were written to a file or replaced by a load: nothing of them is unsaved now.
  void Clean(unsigned parts) noexcept;
  /// Taken when a save of the parts begins that ends later.
  [[nodiscard]] Mark Begin(unsigned parts) const noexcept;
  /// That save succeeded: the edits made before it began are saved, later ones are not.
  void Saved(const Mark& mark) noexcept;

  /// True while any of the parts holds an edit that is not saved.
  [[nodiscard]] bool Unsaved(unsigned parts = kAll) const noexcept;

 private:
  struct Counts {
    std::uint64_t edited = 0;
    std::uint64_t saved = 0;
  };
  Counts form_;
  Counts table_;
};

}  // namespace naru::app
