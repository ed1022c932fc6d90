#pragma once
// Edit boxes that take digits only, and say so when a character is refused.
class QLabel;
class QLineEdit;

namespace naru::app {

/// Lets `edit` take digits only, typed or pasted. A refused key or paste leaves the text as it
/// was and is not silent: the program beeps and shows a note under the field ("Unacceptable
/// Character" / "You can only type a number here."), as digits-only edits do on other desktops.
/// The note goes when the field loses the focus, when its window moves or hides, or after a while.
void AcceptDigitsOnly(QLineEdit* edit);

/// The note of a digits-only edit; null until something was refused.
[[nodiscard]] QLabel* RefusedInputNote(const QLineEdit* edit);

}  // namespace naru::app
