// A program that starts exactly as the program file does, through the start routine and shell_main, and
// opens the backend module as the program file does, with variations chosen by argument:
//   --version=TEXT        the product version literal
//   --dashboard=ADDRESS   the dashboard address literal
//   --report-threads      the context-creation thread writes what the system reports of it and of the
//                         main thread to standard output
//   --report-standard-error  writes where descriptor 2 leads to standard output
//   --report-return       writes "shell_main returned" to standard output once shell_main has returned
//   --backend=FILE        the backend module opened in place of the one beside the program
//   --dialog=FILE         the missing-engine dialog's module opened in place of the one beside the program
//   --engine=FOLDER       the folder of the web engine's helper processes and injected bundle
//   --extensions=FOLDER   the folder of the web process extension
//   --report-dialogs      writes the title, modality, texts and buttons of each dialog that shows to
//                         standard output
//   --click=LABEL         clicks the button labelled LABEL of the first dialog that shows
// An address meant for the desktop's default handler is written to standard output as
// "desktop handler: ADDRESS" instead.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "main/entry.hpp"
#include "platform/fatal.hpp"
#include "shell/gtk/loader/backend_loader.hpp"

namespace {

// What the arguments chose, for the backend hook and the dialog watch.
orvelle::shell::gtk::EnginePieces pieces = orvelle::shell::gtk::installed_engine_pieces(orvelle::shell::program_file());
bool report_dialogs = false;
std::string click_label;

std::string system_name(pid_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void report_threads() {
  pthread_attr_t attributes;
  std::size_t stack = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    (void)pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  // Standard output is a file here, so this stays buffered until the start routine flushes it.
  std::printf("context thread stack: %zu\n", stack);
  std::printf("context thread system name: %s\n", system_name(::gettid()).c_str());
  std::printf("context thread report name: %s\n", orvelle::platform::current_thread_name().c_str());
  std::printf("main thread system name: %s\n", system_name(::getpid()).c_str());
}

void report_standard_error() {
  std::error_code failed;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/2", failed);
  std::printf("standard error: %s\n", failed ? "closed" : target.c_str());
}

void print_widgets(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) {
    std::printf("button: %s\n", gtk_button_get_label(GTK_BUTTON(widget)));
  } else if (GTK_IS_LABEL(widget)) {
    std::printf("text: %s\n", gtk_label_get_text(GTK_LABEL(widget)));
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { print_widgets(child); }, nullptr);
  }
}

GtkButton* button_labelled(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) {
    const char* own = gtk_button_get_label(GTK_BUTTON(widget));
    return own && own == click_label ? GTK_BUTTON(widget) : nullptr;
  }
  GtkButton* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer out) {
          auto* result = static_cast<GtkButton**>(out);
          if (!*result) *result = button_labelled(child);
        },
        &found);
  }
  return found;
}

// Sees every widget that is mapped; only dialogs are reported.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!GTK_IS_DIALOG(widget)) return TRUE;
  if (report_dialogs) {
    std::printf("dialog: %s\nmodal: %s\n", gtk_window_get_title(GTK_WINDOW(widget)),
                gtk_window_get_modal(GTK_WINDOW(widget)) ? "yes" : "no");
    print_widgets(widget);
    std::fflush(stdout);
  }
  if (!click_label.empty()) {
    if (GtkButton* button = button_labelled(widget)) {
      click_label.clear();
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer b) {
            gtk_button_clicked(GTK_BUTTON(b));
            return G_SOURCE_REMOVE;
          },
          g_object_ref(button), g_object_unref);
    }
  }
  return TRUE;
}

void watch_dialogs() {
  // The signal exists once the class does.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &on_map, nullptr, nullptr);
}

}  // namespace

// The probe's backend hook: the loader with the pieces that the arguments chose.
namespace orvelle::shell::detail {
std::expected<void, ShellError> run_backend(Builder&& builder, RunPlan&& plan) {
  return gtk::run_loaded(std::move(builder), std::move(plan), pieces);
}
}  // namespace orvelle::shell::detail

int main(int argc, char** argv) {
  orvelle::entry::StartupSeams seams;
  orvelle::context::ContextLiterals literals = orvelle::context::kProductLiterals;
  bool own_literals = false;
  bool report_return = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    if (argument.starts_with("--version=")) {
      literals.versionText = argument.substr(10);
      own_literals = true;
    } else if (argument.starts_with("--dashboard=")) {
      literals.dashboardAddress = argument.substr(12);
      own_literals = true;
    } else if (argument == "--report-threads") {
      seams.onContextThread = report_threads;
    } else if (argument == "--report-standard-error") {
      seams.onContextThread = report_standard_error;
    } else if (argument == "--report-return") {
      report_return = true;
    } else if (argument.starts_with("--backend=")) {
      pieces.backendModule = argument.substr(10);
    } else if (argument.starts_with("--dialog=")) {
      pieces.dialogModule = argument.substr(9);
    } else if (argument.starts_with("--engine=")) {
      pieces.engineFolder = argument.substr(9);
    } else if (argument.starts_with("--extensions=")) {
      pieces.extensionDirectory = argument.substr(13);
    } else if (argument == "--report-dialogs") {
      report_dialogs = true;
    } else if (argument.starts_with("--click=")) {
      click_label = argument.substr(8);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (own_literals) seams.literals = literals;
  seams.adjustBuilder = [](orvelle::shell::BuilderSettings& settings) {
    settings.openOnDesktop = [](const std::string& address) { std::printf("desktop handler: %s\n", address.c_str()); };
  };
  if (report_dialogs || !click_label.empty()) watch_dialogs();
  return orvelle::entry::start_routine([&] {
    orvelle::entry::shell_main(seams);
    if (report_return) std::printf("shell_main returned\n");
  });
}
