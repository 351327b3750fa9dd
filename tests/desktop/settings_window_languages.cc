/*
 * Opens the settings window in a test's language and checks its layout by measuring the widgets
 * GTK allocated. All rectangles are brought into window coordinates first, so controls from
 * different containers can be compared. The fixture keeps one platform for the whole suite, and
 * each test closes its window and empties the event queue after itself. Measurements mean
 * something only after Settle, because allocations are stale until GTK has run a layout.
 */
#include "desktop/settings_window_languages.h"

#include <sstream>
#include <string>
#include <vector>

#include "context/script_ops.h"
#include "desktop/desktop_test_environment.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "platform/desktop_loader.h"
#include "settingswindow/settings_window.h"

namespace tiloma::testing {
namespace {

// The labels in a control; a tab view's pages are checked page by page, when shown.
void CollectLabels(GtkWidget* widget, std::vector<GtkWidget*>& labels) {
  // Hidden pages may have no current allocation, so measuring their labels here could report false
  // cuts.
  if (GTK_IS_NOTEBOOK(widget))
    return;
  if (GTK_IS_LABEL(widget)) {
    labels.push_back(widget);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next)
      CollectLabels(GTK_WIDGET(l->data), labels);
    g_list_free(children);
  }
}

}  // namespace

std::string Describe(GtkWidget* widget) {
  std::ostringstream out;
  out << G_OBJECT_TYPE_NAME(widget);
  if (GTK_IS_LABEL(widget))
    out << " \"" << gtk_label_get_text(GTK_LABEL(widget)) << "\"";
  else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
    out << " \"" << gtk_button_get_label(GTK_BUTTON(widget)) << "\"";
  return out.str();
}

std::string Describe(const GdkRectangle& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
         "x" + std::to_string(r.height) + ")";
}

// Every control placed on one GtkFixed (the window's content or a page).
std::vector<GtkWidget*> Placed(GtkWidget* fixed) {
  std::vector<GtkWidget*> placed;
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  for (GList* l = children; l; l = l->next)
    placed.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return placed;
}

GdkRectangle InWindow(GtkWidget* widget, GtkWidget* window) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // Only the size comes from the allocation. Its x and y are relative to the GdkWindow the widget
  // draws in, so the origin is translated to the toplevel instead; both widgets must be realized
  // for that.
  GdkRectangle r{0, 0, a.width, a.height};
  gtk_widget_translate_coordinates(widget, window, 0, 0, &r.x, &r.y);
  return r;
}

// Shared edges count as inside: a control ending at x 110 fits a frame that ends at 110.
bool Inside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool IsGroupBox(GtkWidget* widget) {
  return GTK_IS_FRAME(widget) && !gtk_bin_get_child(GTK_BIN(widget));
}

void ExpectControlsFit(GtkWidget* fixed, GtkWidget* window, const std::string& where) {
  GdkRectangle bounds = InWindow(window, window);
  std::vector<GtkWidget*> controls = Placed(fixed);
  std::vector<GtkWidget*> boxes;
  for (GtkWidget* control : controls) {
    if (!gtk_widget_get_visible(control))
      continue;
    GdkRectangle r = InWindow(control, window);
    EXPECT_TRUE(Inside(r, bounds)) << where << ": " << Describe(control) << " " << Describe(r)
                                   << " leaves the window " << Describe(bounds);
    if (IsGroupBox(control))
      boxes.push_back(control);
  }
  // Each pair is compared once, as j starts after i. Controls that only touch pass: one at x 10
  // with width 20 and one at x 30 share no area, so the intersection is empty.
  for (size_t i = 0; i < controls.size(); ++i) {
    if (IsGroupBox(controls[i]) || !gtk_widget_get_visible(controls[i]))
      continue;
    GdkRectangle a = InWindow(controls[i], window);
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (IsGroupBox(controls[j]) || !gtk_widget_get_visible(controls[j]))
        continue;
      GdkRectangle b = InWindow(controls[j], window);
      EXPECT_FALSE(gdk_rectangle_intersect(&a, &b, nullptr))
          << where << ": " << Describe(controls[i]) << " " << Describe(a) << " overlaps "
          << Describe(controls[j]) << " " << Describe(b);
    }
    for (GtkWidget* box : boxes) {
      GdkRectangle frame = InWindow(box, window);
      // A control wholly outside the box is fine, and so is one wholly inside; only one that
      // straddles the edge fails. With a box from x 10 to 110, a control from 100 to 120
      // intersects it but is not inside.
      if (gdk_rectangle_intersect(&a, &frame, nullptr)) {
        EXPECT_TRUE(Inside(a, frame))
            << where << ": " << Describe(controls[i]) << " " << Describe(a)
            << " crosses its group box's edge " << Describe(frame);
      }
    }
  }
  std::vector<GtkWidget*> labels;
  for (GtkWidget* control : controls)
    CollectLabels(control, labels);
  for (GtkWidget* label : labels) {
    if (!gtk_widget_get_visible(label) || gtk_label_get_text(GTK_LABEL(label))[0] == '\0')
      continue;
    // The summary wraps its lines by design.
    if (gtk_label_get_line_wrap(GTK_LABEL(label)))
      continue;
    int natural = 0;
    // The natural width is what the full text asks for: a label that wants 80 px and was given 72
    // is reported as cut.
    gtk_widget_get_preferred_width(label, nullptr, &natural);
    GtkAllocation a;
    gtk_widget_get_allocation(label, &a);
    EXPECT_GE(a.width, natural) << where << ": " << Describe(label) << " is cut";
  }
}

// A pointer to the shared_ptr, so that the suite's reference is dropped in TearDownTestSuite and
// not by a static destructor at exit.
std::shared_ptr<Platform>* SettingsWindowLanguageTest::platform_ = nullptr;

void SettingsWindowLanguageTest::SetUpTestSuite() {
  if (!DesktopSessionAvailable())
    return;
  std::string error;
  platform_ = new std::shared_ptr<Platform>(LoadDesktopPlatform(&error));
}

void SettingsWindowLanguageTest::TearDownTestSuite() {
  delete platform_;
  platform_ = nullptr;
}

void SettingsWindowLanguageTest::SetUp() {
  if (!DesktopSessionAvailable())
    GTEST_SKIP() << "run through scripts/desktop-tests.sh";
  // SetUpTestSuite allocated platform_ under the same session check, so it can be dereferenced
  // here; what is asserted is that the load gave a platform.
  ASSERT_TRUE(*platform_);
}

void SettingsWindowLanguageTest::TearDown() {
  // GoogleTest calls TearDown after a skipped or failed SetUp too, so both the outer pointer and
  // the platform in it may be null.
  if (platform_ && *platform_) {
    (*platform_)->CloseWindow(kSettingsWindow);
    // Drains the queue, so that events left over from this window do not reach the next test on
    // the shared platform.
    while ((*platform_)->FetchEvent()) {
    }
  }
}

GtkWidget* SettingsWindowLanguageTest::OpenWindow(App& app) {
  // The strings go in first: the default scripts are installed with them, and the window is found
  // by the title looked up in the same table.
  UseStrings(app, LoadStringTable(GetParam()));
  InstallDefaultScripts(app.state, app.strings);
  BuildIconPresets(app);
  OpenSettingsWindow(app);
  GtkWindow* found = FindToplevel(LookupText(app.strings, "76"));
  return found ? GTK_WIDGET(found) : nullptr;
}

void SettingsWindowLanguageTest::Settle(GtkWidget* window) {
  // The frame clock exists only once the window is realized, and the handler below needs it.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_frame_clock(window) != nullptr; }));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  int painted = 0;
  gulong handler = g_signal_connect(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), &painted);
  gtk_widget_queue_resize(window);
  gtk_widget_queue_draw(window);
  bool settled = PumpUntil([&] {
    // GTK paints only on request, so after the first frame another draw is queued; without it the
    // count could stay at 1 until the timeout.
    if (painted == 1)
      gtk_widget_queue_draw(window);
    return painted >= 2;
  });
  // The handler writes to the local `painted`, so it must be gone before this function returns.
  // The assertion comes after it because a failed one returns at once.
  g_signal_handler_disconnect(clock, handler);
  ASSERT_TRUE(settled);
}

}  // namespace tiloma::testing
