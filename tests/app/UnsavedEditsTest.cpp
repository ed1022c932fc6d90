// Which edits count as unsaved: per part, and a save that succeeds covers only the edits made
// before it began.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/UnsavedEdits.h"

namespace naru::app {
namespace {

using Step = std::function<void(UnsavedEdits&)>;

// One scenario: steps run on a fresh UnsavedEdits, then whether the form and the table should
// count as unsaved.
struct UnsavedCase {
  const char* name;
  std::vector<Step> steps;
  bool form;
  bool table;
};

TEST(UnsavedEdits, FollowsEditsSavesAndLoads) {
  using U = UnsavedEdits;
  const auto edit = [](unsigned parts) { return Step([parts](U& u) { u.Edited(parts); }); };
  const auto clean = [](unsigned parts) { return Step([parts](U& u) { u.Clean(parts); }); };
  // A save that begins now and succeeds after `during` has happened.
  const auto save = [](unsigned parts, std::vector<Step> during) {
    // Begin takes the mark before the steps in during run, and Saved gets it only after them, so
    // anything edited in between stays unsaved.
    return Step([parts, during](U& u) {
      const U::Mark mark = u.Begin(parts);
      for (const Step& s : during) s(u);
      u.Saved(mark);
    });
  };
  // For example, a form edit, then a save of both with another form edit during it, leaves the
  // form unsaved; a load of both during the save clears everything, and the older save's end
  // brings nothing back.
  const UnsavedCase cases[] = {
      {"nothing edited", {}, false, false},
      {"a form edit", {edit(U::kForm)}, true, false},
      {"a table edit", {edit(U::kTable)}, false, true},
      {"a save of both", {edit(U::kAll), save(U::kAll, {})}, false, false},
      {"a table file keeps the form", {edit(U::kAll), clean(U::kTable)}, true, false},
      {"a load of both", {edit(U::kAll), clean(U::kAll)}, false, false},
      {"an edit typed while the save runs", {edit(U::kForm), save(U::kAll, {edit(U::kForm)})}, true, false},
      {"an edit of the other part while it runs", {edit(U::kForm), save(U::kAll, {edit(U::kTable)})}, false, true},
      {"a load while an older save runs",
       {edit(U::kForm), save(U::kAll, {edit(U::kForm), clean(U::kAll)})},
       false,
       false},
      {"an edit after the save", {save(U::kAll, {}), edit(U::kTable)}, false, true},
  };
  for (const UnsavedCase& c : cases) {
    SCOPED_TRACE(c.name);
    UnsavedEdits edits;
    for (const Step& step : c.steps) step(edits);
    EXPECT_EQ(edits.Unsaved(U::kForm), c.form);
    EXPECT_EQ(edits.Unsaved(U::kTable), c.table);
    // Unsaved with no argument must equal the OR of the two parts.
    EXPECT_EQ(edits.Unsaved(), c.form || c.table);
  }
}

}  // namespace
}  // namespace naru::app
