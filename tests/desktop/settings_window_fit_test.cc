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

// The labels in a control; a tab view's pages are checked page by page, when shown.
void CollectLabels(GtkWidget* widget, std::vector<GtkWidget*>& labels) {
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

// Every control placed on one GtkFixed (the window's content or a page).
std::vector<GtkWidget*> Placed(GtkWidget* fixed) {
  std::vector<GtkWidget*> placed;
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  for (GList* l = children; l; l = l->next)
    placed.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return placed;
}

class SettingsWindowFitTest : public SettingsWindowLanguageTest {
 protected:
  // Checks one GtkFixed: its controls apart from each other and inside the window, and every
  // caption in them given its natural width.
  static void ExpectFits(GtkWidget* fixed, GtkWidget* window, const std::string& where) {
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
      gtk_widget_get_preferred_width(label, nullptr, &natural);
      GtkAllocation a;
      gtk_widget_get_allocation(label, &a);
      EXPECT_GE(a.width, natural) << where << ": " << Describe(label) << " is cut";
    }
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
