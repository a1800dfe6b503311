/*
 * Passes work from worker threads to the GTK main loop and blocks the worker until it has run.
 * Each request is a shared Call whose state both sides change under callsLock_ and announce
 * through callDone_. Once BeginClosing sets closing_, a worker whose request has not started stops
 * waiting and marks it Abandoned, so the main loop skips it later. Message boxes take that path
 * into a nested dialog loop.
 */
#include "platform/gtk_desktop.h"

#include <unistd.h>

#include <memory>

#include "platform/process.h"

namespace quorvix {

// One piece of work handed to the user-interface thread. The caller's
// closure is only borrowed: once the caller gave up waiting (the window is
// closing) the work is never run.
struct GtkDesktop::Call {
  enum State { Pending, Running, Done, Abandoned };
  GtkDesktop* desktop;
  const std::function<void()>* work;
  State state = Pending;
};

GtkDesktop::GtkDesktop() : uiThread_(std::this_thread::get_id()) {}

void GtkDesktop::RunOnUiThread(const std::function<void()>& work) {
  // On the main thread the work runs directly, because waiting there for the main loop would never
  // end.
  if (std::this_thread::get_id() == uiThread_) {
    work();
    return;
  }
  if (closing_) return;
  auto call = std::make_shared<Call>(Call{this, &work});
  // The heap copy of the shared pointer keeps the Call alive for the callback after the caller has
  // returned. The callback takes it back into a unique_ptr, so it is freed on every path.
  auto* handed = new std::shared_ptr<Call>(call);
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
        Call& c = **held;
        std::unique_lock lock(c.desktop->callsLock_);
        if (c.state == Call::Abandoned) return G_SOURCE_REMOVE;
        c.state = Call::Running;
        // The lock is dropped while the work runs, so a nested dialog loop can dispatch other
        // queued calls, which take the same non-recursive lock.
        lock.unlock();
        (*c.work)();  // the caller waits while it runs, so its closure is alive
        lock.lock();
        c.state = Call::Done;
        c.desktop->callDone_.notify_all();
        return G_SOURCE_REMOVE;
      },
      handed);
  std::unique_lock lock(callsLock_);
  callDone_.wait(lock, [&] {
    return call->state == Call::Done || (closing_ && call->state == Call::Pending);
  });
  // A call already Running is always waited for until Done. Only a Pending one is marked here,
  // under the lock, so the callback never touches the caller's closure once it has gone.
  if (call->state == Call::Pending) call->state = Call::Abandoned;
}

void GtkDesktop::BeginClosing() {
  std::lock_guard lock(callsLock_);
  closing_ = true;
  callDone_.notify_all();
}

void GtkDesktop::ShowMessage(WindowHandle owner, const std::string& text, const std::string& caption,
                             MessageStyle style) {
  ++shown_;
  {
    std::lock_guard lock(lastLock_);
    last_ = caption + ": " + text;
  }
  RunOnUiThread([&] {
    // On the main thread RunOnUiThread runs work even while closing, so this check is what stops
    // dialogs from opening then.
    if (!closing_) ShowDialog(static_cast<GtkWindow*>(owner), text, caption, style);
  });
}

void GtkDesktop::ShowDialog(GtkWindow* owner, const std::string& text, const std::string& caption,
                            MessageStyle style) {
  const GtkMessageType type = style == MessageStyle::PlainTopmost   ? GTK_MESSAGE_OTHER
                              : style == MessageStyle::ErrorTopmost ? GTK_MESSAGE_ERROR
                                                                    : GTK_MESSAGE_WARNING;
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  if (style != MessageStyle::Exclamation) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  if (autoAnswer_.count() > 0) {
    // A weak pointer: the dialog may be gone by the time the answer is due.
    auto** weak = new GtkWidget*(dialog);
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(weak));
    g_timeout_add(static_cast<guint>(autoAnswer_.count()), [](gpointer data) -> gboolean {
      auto** weak = static_cast<GtkWidget**>(data);
      // GObject nulls the pointer when the dialog is finalised, so null means the dialog is
      // already gone; the holder is freed either way.
      if (*weak) {
        g_object_remove_weak_pointer(G_OBJECT(*weak), reinterpret_cast<gpointer*>(weak));
        gtk_dialog_response(GTK_DIALOG(*weak), GTK_RESPONSE_OK);
      }
      delete weak;
      return G_SOURCE_REMOVE;
    }, weak);
  }
  // A nested main loop: the window keeps painting and ticking meanwhile.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

std::string GtkDesktop::LastMessage() const {
  std::lock_guard lock(lastLock_);
  return last_;
}

bool GtkDesktop::StartProgram(const std::string& path, const std::vector<std::string>& args) {
  return SpawnProgram(path, args);
}

bool GtkDesktop::OpenWebLink(const std::string& url) {
  const std::string scheme = url.substr(0, url.find(':'));
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 && g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
    return false;
  if (linkOpener_) return linkOpener_(url);
  return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

void GtkDesktop::EndProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace quorvix
