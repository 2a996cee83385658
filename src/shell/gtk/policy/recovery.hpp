#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/policy/load_failure.hpp"
#include "shell/gtk/glib/signal_connection.hpp"
#include "shell/gtk/glib/source.hpp"

namespace orvelle::shell::gtk {

class ShellWindow;

// A window's failed main-frame loads: the shell's failure page in the place of the page, tried again when
// the desktop's network monitor reports the network back and on a period while the page shows, until a
// document of the address replaces it.
class Recovery {
 public:
  explicit Recovery(ShellWindow& window);
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // A server error without a page, which the response decision turned away: its failed load shows the page.
  void refuse_answer(std::string address, unsigned status);
  // Whether a navigation is the failure page's "Try again", which the window leaves to try_again().
  bool is_try_again(std::string_view address, WebKitNavigationType type) const;
  void try_again() { retry(); }
  // A document of the web view was committed.
  void committed();
  // The network is back.
  void network_back();
  // Where a bridge call of the document on show comes from, when it is not where the extension says: the
  // failure page is no page of the address it tells of.
  std::optional<std::string_view> sender_instead() const;

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError* failure, gpointer self);
  static gboolean on_tls_failed(WebKitWebView*, const char* address, GTlsCertificate*, GTlsCertificateFlags problems,
                                gpointer self);
  bool load_failed(const std::string& address, const GError* failure);
  void show(const std::string& address, policy::FailurePage page);
  void retry();

  // The failure page that the window shows, or is about to.
  struct Failure {
    // The address whose failure the page tells of.
    std::string address;
    // The page has been asked for, and its document has not replaced the one before yet.
    bool pending = true;
    // The document on show is the failure page.
    bool shown = false;
    Source retries;
  };
  // A server error without a page that the response decision turned away.
  struct RefusedAnswer {
    std::string address;
    unsigned status;
  };

  ShellWindow& window_;
  std::optional<Failure> failure_;
  std::optional<RefusedAnswer> refused_;
  SignalConnection failed_;
  SignalConnection tlsFailed_;
};

}  // namespace orvelle::shell::gtk
