#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/platform.h"

namespace tiloma::testing {

// Where a widget lies in the window's coordinates.
GdkRectangle InWindow(GtkWidget* widget, GtkWidget* window);
bool Inside(const GdkRectangle& inner, const GdkRectangle& outer);
// A frame with nothing in it is a group box: the controls it frames lie over it by design.
bool IsGroupBox(GtkWidget* widget);
std::string Describe(GtkWidget* widget);
std::string Describe(const GdkRectangle& r);
// Every control placed on one GtkFixed (a window's content or a page).
std::vector<GtkWidget*> Placed(GtkWidget* fixed);
// Checks one GtkFixed: its controls apart from each other and inside the window, and every
// caption in them given its natural width.
void ExpectControlsFit(GtkWidget* fixed, GtkWidget* window, const std::string& where);

// The real settings window of the desktop module, once per language of the parameter: one
// platform for the suite, the window closed after each test.
class SettingsWindowLanguageTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens the window of `app` in the parameter's language, with the built-in scripts; null
  // when it did not show.
  GtkWidget* OpenWindow(App& app);
  // Waits until GTK has laid the window out anew and painted it: two frames after the resize
  // request, counted by the frame clock.
  static void Settle(GtkWidget* window);

  static Platform& platform() { return **platform_; }
  static bool HasPlatform() { return platform_ && *platform_; }

 private:
  static std::shared_ptr<Platform>* platform_;
};

}  // namespace tiloma::testing
