#pragma once

#include <array>
#include <cstdint>
#include <optional>

// Which dialogs a page may open. A page that reopens a dialog as soon as the user dismisses it would hold
// the user in it; so once dismissed, a kind stays shut for that document until the user has clicked or
// typed in the page.
namespace orvelle::shell::policy {

enum class PageDialog : std::uint8_t { Alert, Confirm, Prompt, Print };

class DialogGate {
 public:
  // A dialog on show, as the gate let it open.
  struct Ticket {
    PageDialog kind;
    std::uint64_t document;
  };

  // The ticket for showing a dialog of `kind`; nothing when the request is to be answered as dismissed,
  // because the kind is shut or one of its dialogs is already on show.
  std::optional<Ticket> open(PageDialog kind);
  // The dialog of `ticket` has closed; a dismissal shuts its kind, unless its document has gone since.
  void closed(const Ticket& ticket, bool dismissed);
  // A click or a key press of the user in the page.
  void user_interacted();
  // Another document replaces the one before: every kind opens again.
  void document_replaced();

 private:
  static constexpr std::size_t kKinds = 4;
  std::uint64_t document_ = 0;
  std::array<bool, kKinds> shut_{};
  std::array<bool, kKinds> showing_{};
};

}  // namespace orvelle::shell::policy
