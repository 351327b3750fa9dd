/*
 * Keeps what a plugin's last result asks for in the view's Face, then tries to draw the image from
 * there. SetPluginFace only stores, so ShowPluginImage must run after it to act on a new result.
 * Both work on NoticeGiven, which limits the message on stderr to one per run of broken images.
 */
#include "menubar/plugin_face.h"

#include <cstdio>

#include "context/app_context.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"

namespace tiloma {

void SetPluginFace(ItemView& view, const PluginMenu& plugin, std::string_view script_name) {
  PluginFace& face = view.Face;
  face.ScriptName = std::string(script_name);
  face.Image = plugin.TitleImage;
  face.TemplateImage = plugin.TitleTemplateImage;
  face.ImageRefused = plugin.TitleImageRefused;
  face.ToolTip = plugin.TitleToolTip;
  if (face.Image.empty() && !face.ImageRefused)
    face.NoticeGiven = false;  // a later broken image is news again
}

bool ShowPluginImage(AppContext& app, ItemView& view) {
  PluginFace& face = view.Face;
  // An item that shows no images leaves here, before the notice, so nothing is reported for it.
  if (!view.Item || !view.Item->ShowsImages() || (face.Image.empty() && !face.ImageRefused))
    return false;
  bool shown = false;
  // A refused image without bytes skips the drawing and goes on to the notice with shown still
  // false.
  if (!face.Image.empty())
    shown = view.Item->SetImage(StatusImage{face.Image, face.TemplateImage, IsDarkAppearance(app)});
  if (shown) {
    face.NoticeGiven = false;
    return true;
  }
  if (!face.NoticeGiven) {
    // Once, not at every refresh: a plugin that prints a broken image keeps printing it.
    face.NoticeGiven = true;
    std::fprintf(stderr,
                 "tiloma: the title image of \"%s\" cannot be shown (it must be a base64 PNG, "
                 "JPEG or GIF of at most %d pixels a side): its item shows the script's symbol\n",
                 face.ScriptName.c_str(), kMaxPluginImageSide);
    std::fflush(stderr);
  }
  return false;
}

}  // namespace tiloma
