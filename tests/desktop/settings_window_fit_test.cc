// The settings window in each language, as GTK lays it out: every tab reachable, no control on
// top of another, no caption cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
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

class SettingsWindowFitTest : public SettingsWindowLanguageTest {
 protected:
  static void ExpectFits(GtkWidget* fixed, GtkWidget* window, const std::string& where) {
    ExpectControlsFit(fixed, window, where);
  }
};

TEST_P(SettingsWindowFitTest, EveryTabShowsAndNoControlOverlapsOrIsCut) {
  App app(platform());
  GtkWidget* window = OpenWindow(app);
  ASSERT_TRUE(window);
  // The content lies in a scroller (it scrolls on a screen smaller than the window).
  GtkWidget* content = FindWidget(window, GTK_TYPE_FIXED);
  ASSERT_TRUE(content);
  GtkWidget* notebook = FindWidget(content, GTK_TYPE_NOTEBOOK);
  ASSERT_TRUE(notebook);
  ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)), 4);
  Settle(window);

  // The window keeps its size unless a language needs more.
  GtkAllocation size;
  gtk_widget_get_allocation(content, &size);
  EXPECT_GE(size.width, kSettingsContentWidth);
  EXPECT_GE(size.height, kSettingsContentHeight);
  ExpectFits(content, window, "window");

  const GdkRectangle strip = InWindow(notebook, window);
  for (int page = 0; page < 4; ++page) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    Settle(window);
    GtkWidget* child = gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), page);
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook), child);
    const std::string where = std::string(GetParam()) + " tab " + std::to_string(page + 1);
    // All four tabs in the strip at once: none hidden behind a scroll arrow.
    for (int other = 0; other < 4; ++other) {
      GtkWidget* other_tab = gtk_notebook_get_tab_label(
          GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), other));
      EXPECT_TRUE(gtk_widget_get_child_visible(other_tab) && gtk_widget_get_mapped(other_tab))
          << where << ": tab " << other + 1 << " is not in the strip";
      EXPECT_TRUE(Inside(InWindow(other_tab, window), strip)) << where;
      int natural = 0;
      gtk_widget_get_preferred_width(other_tab, nullptr, &natural);
      GtkAllocation a;
      gtk_widget_get_allocation(other_tab, &a);
      EXPECT_GE(a.width, natural) << where << ": " << Describe(other_tab) << " is cut";
    }
    ASSERT_TRUE(gtk_widget_get_mapped(tab)) << where;
    ExpectFits(child, window, where);
    // The table's column headers get their natural widths too.
    if (GtkWidget* view = FindWidget(child, GTK_TYPE_TREE_VIEW)) {
      for (guint c = 0; c < gtk_tree_view_get_n_columns(GTK_TREE_VIEW(view)); ++c) {
        GtkTreeViewColumn* column =
            gtk_tree_view_get_column(GTK_TREE_VIEW(view), static_cast<gint>(c));
        GtkWidget* header = gtk_tree_view_column_get_button(column);
        int natural = 0;
        gtk_widget_get_preferred_width(header, nullptr, &natural);
        EXPECT_GE(gtk_tree_view_column_get_width(column), natural)
            << where << ": column \"" << gtk_tree_view_column_get_title(column) << "\" is cut";
      }
    }
  }
}

// The tab view, the status summary and the button row end at one x, and nothing comes closer to
// the window's right edge than the layout's own margin (the tab view's, on the left).
TEST_P(SettingsWindowFitTest, RightEdgesLineUpAndKeepTheMargin) {
  App app(platform());
  GtkWidget* window = OpenWindow(app);
  ASSERT_TRUE(window);
  GtkWidget* content = FindWidget(window, GTK_TYPE_FIXED);
  ASSERT_TRUE(content);
  Settle(window);

  const int margin = 16;  // the tab view's left edge in the layout
  const int width = InWindow(window, window).width;
  GtkWidget* notebook = nullptr;
  GtkWidget* summary = nullptr;
  GtkWidget* last_button = nullptr;
  int last_button_right = -1;
  for (GtkWidget* control : Placed(content)) {
    GdkRectangle r = InWindow(control, window);
    EXPECT_LE(r.x + r.width, width - margin)
        << GetParam() << ": " << Describe(control) << " " << Describe(r) << " is closer than "
        << margin << " px to the window's edge at " << width;
    if (GTK_IS_NOTEBOOK(control))
      notebook = control;
    else if (GTK_IS_FRAME(control) && gtk_bin_get_child(GTK_BIN(control)))
      summary = control;
    else if (GTK_IS_BUTTON(control) && r.x + r.width > last_button_right) {
      last_button = control;
      last_button_right = r.x + r.width;
    }
  }
  ASSERT_TRUE(notebook && summary && last_button);
  const GdkRectangle tabs = InWindow(notebook, window);
  const GdkRectangle box = InWindow(summary, window);
  const int edge = tabs.x + tabs.width;
  EXPECT_EQ(box.x + box.width, edge)
      << GetParam() << ": the summary " << Describe(box) << " and the tab view " << Describe(tabs);
  EXPECT_EQ(last_button_right, edge)
      << GetParam() << ": " << Describe(last_button) << " "
      << Describe(InWindow(last_button, window)) << " and the tab view " << Describe(tabs);
  EXPECT_EQ(width - edge, margin) << GetParam() << ": the window is " << width << " wide";
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsWindowFitTest,
                         ::testing::Values("en", "de", "fr", "es", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& language) {
                           return std::string(language.param);
                         });

}  // namespace
}  // namespace tiloma::testing
