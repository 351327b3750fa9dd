// The settings window's real widget tree in each language: every shown widget lies inside the
// widget that holds it and overlaps none of its siblings. A control pushed past its page's edge
// is clipped by the tab view even while it stays inside the window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "context/script_ops.h"
#include "desktop/desktop_test_environment.h"
#include "desktop/settings_window_languages.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "platform/desktop_loader.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

namespace tiloma::testing {
namespace {

std::string Describe(GtkWidget* widget, GtkWidget* window) {
  std::ostringstream out;
  out << G_OBJECT_TYPE_NAME(widget);
  if (GTK_IS_LABEL(widget))
    out << " \"" << gtk_label_get_text(GTK_LABEL(widget)) << "\"";
  else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
    out << " \"" << gtk_button_get_label(GTK_BUTTON(widget)) << "\"";
  GdkRectangle r = InWindow(widget, window);
  out << " (" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
  return out.str();
}

std::vector<GtkWidget*> ShownChildren(GtkWidget* widget) {
  std::vector<GtkWidget*> shown;
  if (!GTK_IS_CONTAINER(widget))
    return shown;
  // Internal children too: a notebook's tab labels, a button's caption.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      +[](GtkWidget* child, gpointer data) {
        if (gtk_widget_get_mapped(child) && gtk_widget_get_child_visible(child))
          static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
      },
      &shown);
  return shown;
}

// Walks the shown tree under `parent`. A scrolled window's content is larger than its view by
// design, so its inside is not walked; but the window's own, which holds the whole layout and is
// its exact size on a screen that has room, is. Returns how many widgets it looked at.
size_t ExpectNested(GtkWidget* parent, GtkWidget* window, const std::string& where) {
  if (GTK_IS_SCROLLED_WINDOW(parent) && gtk_widget_get_parent(parent) != window)
    return 1;
  const GdkRectangle outer = InWindow(parent, window);
  const std::vector<GtkWidget*> children = ShownChildren(parent);
  for (GtkWidget* child : children) {
    GdkRectangle r = InWindow(child, window);
    EXPECT_TRUE(Inside(r, outer)) << where << ": " << Describe(child, window) << " leaves "
                                  << Describe(parent, window);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    GdkRectangle a = InWindow(children[i], window);
    for (size_t j = i + 1; j < children.size(); ++j) {
      GdkRectangle b = InWindow(children[j], window);
      if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 ||
          !gdk_rectangle_intersect(&a, &b, nullptr))
        continue;
      const bool a_box = IsGroupBox(children[i]);
      const bool b_box = IsGroupBox(children[j]);
      if (a_box != b_box) {
        GtkWidget* box = a_box ? children[i] : children[j];
        GtkWidget* inner = a_box ? children[j] : children[i];
        EXPECT_TRUE(Inside(InWindow(inner, window), InWindow(box, window)))
            << where << ": " << Describe(inner, window) << " crosses the edge of its group box "
            << Describe(box, window);
      } else {
        ADD_FAILURE() << where << ": " << Describe(children[i], window) << " overlaps "
                      << Describe(children[j], window);
      }
    }
  }
  size_t walked = 1;
  for (GtkWidget* child : children)
    walked += ExpectNested(child, window, where);
  return walked;
}

class SettingsWindowNestingTest : public SettingsWindowLanguageTest {
 protected:
};

TEST_P(SettingsWindowNestingTest, EveryWidgetLiesInsideItsParentAndApartFromItsSiblings) {
  App app(platform());
  GtkWidget* window = OpenWindow(app);
  ASSERT_TRUE(window);
  GtkWidget* notebook = FindWidget(window, GTK_TYPE_NOTEBOOK);
  ASSERT_TRUE(notebook);
  const int pages = gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook));
  ASSERT_GT(pages, 0);
  for (int page = 0; page < pages; ++page) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    Settle(window);
    ASSERT_TRUE(gtk_widget_get_mapped(gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), page)));
    const std::string where = std::string(GetParam()) + " tab " + std::to_string(page + 1);
    // The walk reaches every control of the window and of this page.
    size_t controls = 0;
    for (const ControlLayout& row : SettingsWindowLayout()) {
      if (row.Kind != ControlKind::kTabPage && (row.Container < 0 || row.Container == page))
        ++controls;
    }
    EXPECT_GT(ExpectNested(window, window, where), controls) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsWindowNestingTest,
                         ::testing::Values("en", "de", "fr", "es", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& language) {
                           return std::string(language.param);
                         });

}  // namespace
}  // namespace tiloma::testing
