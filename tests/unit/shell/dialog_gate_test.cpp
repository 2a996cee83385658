/*
 * Checks DialogGate, which lets a page have one dialog of a kind open at a time. Once the user
 * dismisses one, the gate refuses that kind until the user interacts or the document is replaced.
 * Accepted dialogs never shut their kind. A late close from a previous document does not shut
 * anything, and an interaction that came before the dismissal does not reopen the kind.
 */
#include <gtest/gtest.h>

#include "shell/core/policy/page_dialogs.hpp"

namespace orvelle::shell::policy {
namespace {

TEST(DialogGate, ADismissalShutsItsKindUntilTheUserInteractsOrTheDocumentChanges) {
  DialogGate gate;
  auto alert = gate.open(PageDialog::Alert);
  ASSERT_TRUE(alert);
  EXPECT_FALSE(gate.open(PageDialog::Alert)) << "one at a time";
  // A second argument of true marks the close as a dismissal, which shuts the Alert kind.
  gate.closed(*alert, true);
  EXPECT_FALSE(gate.open(PageDialog::Alert));
  EXPECT_TRUE(gate.open(PageDialog::Confirm)) << "other kinds stay open";
  gate.user_interacted();
  EXPECT_TRUE(gate.open(PageDialog::Alert));

  DialogGate accepted;
  for (int i = 0; i < 3; ++i) {
    auto print = accepted.open(PageDialog::Print);
    ASSERT_TRUE(print) << "an accepted dialog does not shut its kind";
    accepted.closed(*print, false);
  }

  DialogGate replaced;
  auto prompt = replaced.open(PageDialog::Prompt);
  replaced.closed(*prompt, true);
  EXPECT_FALSE(replaced.open(PageDialog::Prompt));
  replaced.document_replaced();
  auto again = replaced.open(PageDialog::Prompt);
  ASSERT_TRUE(again);

  // A dialog of the document before that closes late does not shut the new document's.
  DialogGate late;
  auto old = late.open(PageDialog::Print);
  late.document_replaced();
  auto fresh = late.open(PageDialog::Print);
  ASSERT_TRUE(fresh);
  // This dismissal belongs to the replaced document, so it shuts nothing for the new one.
  late.closed(*old, true);
  late.closed(*fresh, false);
  EXPECT_TRUE(late.open(PageDialog::Print));

  // An interaction before the dismissal does not open the kind again.
  DialogGate early;
  auto confirm = early.open(PageDialog::Confirm);
  early.user_interacted();
  early.closed(*confirm, true);
  EXPECT_FALSE(early.open(PageDialog::Confirm));
}

}  // namespace
}  // namespace orvelle::shell::policy
