/*
 * Builds the page panel's WebKitGTK view. It adds the no-scroll-bar style sheet, adds the
 * window.external script from ExternalObject, sets the view's settings and connects handlers that
 * refuse page actions and count each refusal in CBrowser's public fields. OnDecidePolicy sorts
 * decisions into new windows, responses and navigations. WebPanel owns one CBrowser and the
 * PageSignals built around it, and Start loads the home page the signals give.
 */
#include "webpanel/web_panel.h"

#include "webpanel/external_object.h"

namespace quorvix {
namespace {

// No scroll bars or scroll indicators, whatever the page's size.
constexpr char kNoScrollBars[] =
    "html, body { overflow: hidden !important; }\n"
    "::-webkit-scrollbar { display: none !important; width: 0 !important; height: 0 !important; }\n";

// A null URI is refused. Otherwise a URI passes only when IsShellLink accepts it or it is exactly
// "about:blank".
bool IsWebScheme(const char* uri) { return uri && (IsShellLink(uri) || g_str_equal(uri, "about:blank")); }

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* self = static_cast<CBrowser*>(data);
  // Returning TRUE marks the decision as handled, so WebKit does not apply its default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    ++self->refusedWindows;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What the engine cannot show would become a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      ++self->refusedDownloads;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // FALSE leaves a supported response to WebKit's default handling.
    return FALSE;
  }
  // Only navigation actions reach here, because the other two decision types returned above.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request =
      webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  // The panel shows the web, never a local file or another scheme's handler.
  if (!IsWebScheme(webkit_uri_request_get_uri(request))) {
    ++self->refusedNavigations;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

CBrowser::CBrowser() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  // The content manager keeps its own reference, so this one is dropped.
  webkit_user_style_sheet_unref(sheet);
  const std::string external = ExternalObject::PageScript();
  // The script runs in the top frame at document start, so window.external exists before the
  // page's own scripts.
  WebKitUserScript* script = webkit_user_script_new(external.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  // The sink takes ownership of the floating view, so it outlives removal from a container until
  // the destructor's unref.
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const GdkRGBA navy = {0, 3 / 255.0, 30 / 255.0, 1};
  webkit_web_view_set_background_color(view_, &navy);

  // Returning TRUE suppresses the menu.
  g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                          WebKitHitTestResult*, gpointer self) -> gboolean {
    ++static_cast<CBrowser*>(self)->refusedMenus;
    return TRUE;
  }), this);
  // Returning null opens no window. This is counted in addition to any new-window policy refusal.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer self) -> GtkWidget* {
    ++static_cast<CBrowser*>(self)->refusedWindows;
    return nullptr;
  }), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer self) -> gboolean {
    ++static_cast<CBrowser*>(self)->refusedDialogs;
    return TRUE;  // handled: nothing is shown, confirm and prompt answer no
  }), this);
  // Every permission request is denied. Unlike the other refusals, this one is not counted.
  g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request,
                                                                gpointer) -> gboolean {
    webkit_permission_request_deny(request);
    return TRUE;
  }), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  // Downloads are reported on the web context, not the view, so the handler is connected there and
  // the download is cancelled.
  g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     ++static_cast<CBrowser*>(self)->refusedDownloads;
                     webkit_download_cancel(download);
                   }), this);
}

CBrowser::~CBrowser() {
  // The handlers on both the context and the view carry `this`, so both are disconnected before
  // the view is released.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

void CBrowser::Navigate(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

std::string CBrowser::LocationURL() {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

int CBrowser::ReadyState() {
  if (!webkit_web_view_get_uri(view_)) return 0;
  // Returns 0 before any URI is set, 3 while loading, and kReadyStateComplete otherwise.
  return webkit_web_view_is_loading(view_) ? 3 : kReadyStateComplete;
}

void CBrowser::MoveTo(int x) {
  x_ = x;
  GtkWidget* parent = gtk_widget_get_parent(widget());
  // The widget moves only inside a GtkFixed parent, but x_ is recorded either way, so X() reports
  // the last requested position.
  if (parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), widget(), x, 0);
  gtk_widget_queue_draw(widget());
}

// browser_ is declared before signals_, so the signals receive an already constructed browser.
WebPanel::WebPanel(Desktop& desktop, const std::string& pageBase, PageSignals::Clock clock)
    : signals_(browser_, desktop, pageBase, std::move(clock)) {}

void WebPanel::Start() { browser_.Navigate(signals_.HomePageUrl()); }

}  // namespace quorvix
