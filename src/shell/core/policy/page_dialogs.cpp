/*
 * Gates page dialogs by kind with two flags, on show and shut. Each ticket carries the document
 * counter, so a close reported after document_replaced finds a different counter and leaves the
 * new document's flags alone.
 */
#include "shell/core/policy/page_dialogs.hpp"

namespace orvelle::shell::policy {

std::optional<DialogGate::Ticket> DialogGate::open(PageDialog kind) {
  const auto k = static_cast<std::size_t>(kind);
  if (shut_[k] || showing_[k]) return std::nullopt;
  showing_[k] = true;
  return Ticket{kind, document_};
}

void DialogGate::closed(const Ticket& ticket, bool dismissed) {
  const auto k = static_cast<std::size_t>(ticket.kind);
  if (ticket.document != document_) return;
  showing_[k] = false;
  if (dismissed) shut_[k] = true;
}

void DialogGate::user_interacted() { shut_.fill(false); }

void DialogGate::document_replaced() {
  ++document_;
  shut_.fill(false);
  showing_.fill(false);
}

}  // namespace orvelle::shell::policy
