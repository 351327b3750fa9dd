// Fits a window's controls to what GTK needs to draw them. The layout gives every control a
// frame; captions in another language or font can need more room than the frame has. Each
// control gets its natural size; in a row that grew, controls move right and the row is pulled
// back inside the edge it keeps (a label that still has no room wraps); a row moves down by
// what the rows above it grew; group boxes grow to hold their contents. When the tab strip
// needs more than the layout's width, everything that reaches the right edge grows or moves
// with it, so the window keeps its margins. On the window itself, what reaches the right edge
// (the tab view, the summary, the last button of a row) ends at one x, the widest one's.
#include <algorithm>

#include "platform/desktop/desktop_platform.h"

namespace tiloma {
namespace {

// The least room between two controls side by side.
constexpr int kRowGap = 8;
// The least room between a group box's contents and its bottom edge.
constexpr int kBoxBottomPadding = 10;
// How close to an edge a control's frame ends to count as reaching it.
constexpr int kNearEdge = 16;

struct Slot {
  GtkWidget* Widget = nullptr;
  ControlKind Kind = ControlKind::kLabel;
  Rect Layout;   // the frame the layout gives
  Rect Fitted;   // where it goes
  int Box = -1;  // index of the group box it lies in, or -1
};

int Right(const Rect& r) {
  return r.X + r.Width;
}
int Bottom(const Rect& r) {
  return r.Y + r.Height;
}
bool Contains(const Rect& outer, const Rect& inner) {
  return inner.X >= outer.X && inner.Y >= outer.Y && Right(inner) <= Right(outer) &&
         Bottom(inner) <= Bottom(outer);
}
bool OverlapsAcross(const Rect& a, const Rect& b) {
  return a.X < Right(b) && b.X < Right(a);
}
bool OverlapsDown(const Rect& a, const Rect& b) {
  return a.Y < Bottom(b) && b.Y < Bottom(a);
}

// Captions take their natural width: a label exactly that (its frame may be wider than its
// text and would cover its neighbour), buttons and check boxes at least that.
void FitSize(Slot& slot) {
  // Measured without the size an earlier fitting asked for.
  gtk_widget_set_size_request(slot.Widget, -1, -1);
  if (slot.Kind == ControlKind::kLabel)
    gtk_label_set_line_wrap(GTK_LABEL(slot.Widget), FALSE);
  int min_w = 0, nat_w = 0, min_h = 0, nat_h = 0;
  gtk_widget_get_preferred_width(slot.Widget, &min_w, &nat_w);
  gtk_widget_get_preferred_height(slot.Widget, &min_h, &nat_h);
  Rect& r = slot.Fitted;
  r = slot.Layout;
  switch (slot.Kind) {
    case ControlKind::kLabel:
      r.Width = std::max(nat_w, 1);
      r.Height = std::max(r.Height, nat_h);
      break;
    case ControlKind::kPushButton:
    case ControlKind::kCheckBox:
      r.Width = std::max(r.Width, nat_w);
      r.Height = std::max(r.Height, min_h);
      break;
    case ControlKind::kBox:
      break;
    default:
      r.Width = std::max(r.Width, min_w);
      r.Height = std::max(r.Height, min_h);
      break;
  }
}

// Moves each row down by what the controls above it (in its columns) grew, keeping the
// layout's spacing; controls the layout puts on one line stay on one line.
void FitDown(std::vector<Slot>& slots) {
  std::vector<size_t> order;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].Kind != ControlKind::kBox)
      order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return slots[a].Layout.Y < slots[b].Layout.Y; });
  for (size_t k = 0; k < order.size();) {
    size_t end = k;
    while (end < order.size() && slots[order[end]].Layout.Y == slots[order[k]].Layout.Y)
      ++end;
    int line_y = slots[order[k]].Fitted.Y;
    for (size_t m = k; m < end; ++m) {
      const Slot& c = slots[order[m]];
      for (size_t j = 0; j < k; ++j) {
        const Slot& p = slots[order[j]];
        if (Bottom(p.Layout) > c.Layout.Y || !OverlapsAcross(p.Layout, c.Layout))
          continue;
        line_y = std::max(line_y, Bottom(p.Fitted) + (c.Layout.Y - Bottom(p.Layout)));
      }
    }
    for (size_t m = k; m < end; ++m)
      slots[order[m]].Fitted.Y = line_y;
    k = end;
  }
}

// The right edge a control keeps: its group box's inner edge, else the container's.
int EdgeFor(const std::vector<Slot>& slots, const Slot& slot, int container_right) {
  if (slot.Box < 0)
    return container_right;
  const Slot& box = slots[static_cast<size_t>(slot.Box)];
  int margin = slot.Layout.X - box.Layout.X;
  for (const Slot& s : slots) {
    if (s.Box == slot.Box)
      margin = std::min(margin, s.Layout.X - box.Layout.X);
  }
  return Right(box.Fitted) - std::max(margin, 0);
}

// A container that grows by `extra` takes along what reaches its right edge: boxes, tables,
// fields and the summary grow, a button at the end of a row on the right half moves.
void Stretch(std::vector<Slot>& slots, int container_right, int extra) {
  if (extra <= 0)
    return;
  for (Slot& s : slots) {
    if (s.Kind == ControlKind::kBox && Right(s.Layout) >= container_right - kNearEdge)
      s.Fitted.Width += extra;
  }
  for (Slot& s : slots) {
    if (s.Kind == ControlKind::kBox)
      continue;
    const int edge = s.Box >= 0 ? EdgeFor(slots, s, container_right) - extra : container_right;
    const bool reaches = Right(s.Layout) >= edge - kNearEdge;
    switch (s.Kind) {
      case ControlKind::kTable:
      case ControlKind::kTextField:
      case ControlKind::kSummaryText:
      case ControlKind::kTabView:
        if (reaches)
          s.Fitted.Width += extra;
        break;
      case ControlKind::kPushButton: {
        bool last = true;
        for (const Slot& o : slots) {
          if (&o != &s && o.Kind != ControlKind::kBox && OverlapsDown(o.Layout, s.Layout) &&
              o.Layout.X > s.Layout.X)
            last = false;
        }
        if (last && s.Layout.X > container_right / 2)
          s.Fitted.X += extra;
        break;
      }
      default:
        break;
    }
  }
}

// Within each row of the layout: left to right without touching, then back inside the right
// edge. A row that has no room even so wraps its widest label.
void FitAcross(std::vector<Slot>& slots, int container_right) {
  std::vector<size_t> members;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].Kind != ControlKind::kBox)
      members.push_back(i);
  }
  // Rows: controls whose layout heights overlap, joined transitively.
  std::vector<int> row(slots.size(), -1);
  int rows = 0;
  for (size_t i : members) {
    if (row[i] < 0)
      row[i] = rows++;
    for (size_t j : members) {
      if (j == i || !OverlapsDown(slots[i].Layout, slots[j].Layout))
        continue;
      if (row[j] < 0) {
        row[j] = row[i];
      } else if (row[j] != row[i]) {
        int from = row[j];
        for (int& r : row) {
          if (r == from)
            r = row[i];
        }
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    std::vector<Slot*> line;
    for (size_t i : members) {
      if (row[i] == r)
        line.push_back(&slots[i]);
    }
    std::stable_sort(line.begin(), line.end(),
                     [](const Slot* a, const Slot* b) { return a->Layout.X < b->Layout.X; });
    auto push = [&] {
      for (size_t k = 1; k < line.size(); ++k)
        line[k]->Fitted.X = std::max(line[k]->Fitted.X, Right(line[k - 1]->Fitted) + kRowGap);
    };
    push();
    if (line.empty())
      continue;
    const int limit = EdgeFor(slots, *line.back(), container_right);
    const int left = line.front()->Fitted.X;
    if (Right(line.back()->Fitted) <= limit)
      continue;
    std::vector<int> pushed;
    for (Slot* s : line)
      pushed.push_back(s->Fitted.X);
    line.back()->Fitted.X = std::min(line.back()->Fitted.X, limit - line.back()->Fitted.Width);
    for (size_t k = line.size() - 1; k > 0; --k) {
      Slot* s = line[k - 1];
      s->Fitted.X = std::min(s->Fitted.X, line[k]->Fitted.X - kRowGap - s->Fitted.Width);
    }
    if (line.front()->Fitted.X >= left)
      continue;
    // No room: back to the pushed places, and the widest label wraps to what is left for it.
    for (size_t k = 0; k < line.size(); ++k)
      line[k]->Fitted.X = pushed[k];
    Slot* widest = nullptr;
    for (Slot* s : line) {
      if (s->Kind == ControlKind::kLabel && (!widest || s->Fitted.Width > widest->Fitted.Width))
        widest = s;
    }
    if (!widest)
      continue;
    int overflow = Right(line.back()->Fitted) - limit;
    int width = std::max(widest->Fitted.Width - overflow, widest->Layout.Width / 2);
    gtk_label_set_line_wrap(GTK_LABEL(widest->Widget), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(widest->Widget), PANGO_WRAP_WORD_CHAR);
    widest->Fitted.Width = width;
    int height = 0;
    gtk_widget_get_preferred_height_for_width(widest->Widget, width, nullptr, &height);
    widest->Fitted.Height = std::max(widest->Fitted.Height, height);
    for (Slot* s : line)
      s->Fitted.X = s->Layout.X;
    push();
  }
}

// Frames that take the container's width: their right edge is the one the container keeps.
bool SpansWidth(ControlKind kind) {
  switch (kind) {
    case ControlKind::kTabView:
    case ControlKind::kTable:
    case ControlKind::kTextField:
    case ControlKind::kSummaryText:
    case ControlKind::kBox:
      return true;
    default:
      return false;
  }
}

// The right edge of the layout: its widest frames' (a caption's frame may reach a little past
// them, and is pulled back inside).
int LayoutEdge(const std::vector<Slot>& slots) {
  int spanning = 0, any = 0;
  for (const Slot& s : slots) {
    any = std::max(any, Right(s.Layout));
    if (SpansWidth(s.Kind))
      spanning = std::max(spanning, Right(s.Layout));
  }
  return spanning > 0 ? spanning : any;
}

// Whatever reaches the layout's right edge ends where the one that needs the most room ends:
// wide frames grow to it, the last button of a row moves to it. Returns that edge.
int AlignRightEdges(std::vector<Slot>& slots, int layout_edge) {
  auto reaches = [&](const Slot& s) {
    return s.Box < 0 && Right(s.Layout) >= layout_edge - kNearEdge &&
           (SpansWidth(s.Kind) || s.Kind == ControlKind::kPushButton);
  };
  int edge = layout_edge;
  for (const Slot& s : slots) {
    if (reaches(s))
      edge = std::max(edge, Right(s.Fitted));
  }
  for (Slot& s : slots) {
    if (!reaches(s))
      continue;
    if (s.Kind == ControlKind::kPushButton)
      s.Fitted.X = edge - s.Fitted.Width;
    else
      s.Fitted.Width = edge - s.Fitted.X;
  }
  return edge;
}

// A group box grows by what its contents grew past the room the layout gives them.
void FitBoxes(std::vector<Slot>& slots) {
  for (size_t b = 0; b < slots.size(); ++b) {
    Slot& box = slots[b];
    if (box.Kind != ControlKind::kBox)
      continue;
    int bottom = Bottom(box.Fitted);
    int right = Right(box.Fitted);
    int margin = box.Layout.Width;
    for (const Slot& s : slots) {
      if (s.Box == static_cast<int>(b))
        margin = std::min(margin, s.Layout.X - box.Layout.X);
    }
    const int inner_edge = right - margin;
    for (const Slot& s : slots) {
      if (s.Box != static_cast<int>(b))
        continue;
      int padding = std::min(kBoxBottomPadding, Bottom(box.Layout) - Bottom(s.Layout));
      bottom = std::max(bottom, Bottom(s.Fitted) + std::max(padding, 0));
      int allowed = std::max(inner_edge, Right(s.Layout) + (Right(box.Fitted) - Right(box.Layout)));
      right = std::max(right, Right(box.Fitted) + Right(s.Fitted) - allowed);
    }
    box.Fitted.Height = bottom - box.Fitted.Y;
    box.Fitted.Width = right - box.Fitted.X;
  }
}

// The table's columns: a header that needs more room takes it from the widest column.
void FitColumns(GtkTreeView* view) {
  const guint count = gtk_tree_view_get_n_columns(view);
  std::vector<int> widths, needs;
  for (guint c = 0; c < count; ++c) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, static_cast<gint>(c));
    int need = 0;
    if (GtkWidget* header = gtk_tree_view_column_get_button(column))
      gtk_widget_get_preferred_width(header, nullptr, &need);
    int* layout = static_cast<int*>(g_object_get_data(G_OBJECT(column), "tiloma-width"));
    widths.push_back(layout ? *layout : gtk_tree_view_column_get_fixed_width(column));
    needs.push_back(need);
  }
  for (guint c = 0; c < count; ++c) {
    int short_by = needs[c] - widths[c];
    if (short_by <= 0 || widths[c] <= 0)
      continue;
    widths[c] += short_by;
    size_t widest = c == 0 ? 1 : 0;
    for (size_t k = 0; k < widths.size(); ++k) {
      if (k != c && widths[k] > widths[widest])
        widest = k;
    }
    if (widest < widths.size() && widest != c)
      widths[widest] = std::max(needs[widest], widths[widest] - short_by);
  }
  for (guint c = 0; c < count; ++c) {
    if (widths[c] > 0)
      gtk_tree_view_column_set_fixed_width(gtk_tree_view_get_column(view, static_cast<gint>(c)),
                                           widths[c]);
  }
}

void Apply(GtkWidget* container, const Slot& slot) {
  gtk_widget_set_size_request(slot.Widget, std::max(slot.Fitted.Width, 1),
                              std::max(slot.Fitted.Height, 1));
  gtk_fixed_move(GTK_FIXED(container), slot.Widget, slot.Fitted.X, slot.Fitted.Y);
}

}  // namespace

// Fits one container's controls; returns how far right and down they reach.
Rect DesktopPlatform::FitContainer(int window, GtkWidget* container, int page, int extra) {
  std::vector<Slot> slots;
  for (auto& [number, control] : controls_) {
    if (control.Window != window || control.Spec.Container != page || !control.Outer)
      continue;
    if (gtk_widget_get_parent(control.Outer) != container)
      continue;
    Slot slot;
    slot.Widget = control.Outer;
    slot.Kind = control.Kind;
    slot.Layout = control.Spec.Frame;
    if (control.Kind == ControlKind::kTable)
      FitColumns(GTK_TREE_VIEW(control.Inner));
    slots.push_back(slot);
  }
  for (Slot& slot : slots)
    FitSize(slot);
  const int layout_right = LayoutEdge(slots);
  for (size_t i = 0; i < slots.size(); ++i) {
    for (size_t b = 0; b < slots.size(); ++b) {
      if (b != i && slots[b].Kind == ControlKind::kBox && slots[i].Kind != ControlKind::kBox &&
          Contains(slots[b].Layout, slots[i].Layout))
        slots[i].Box = static_cast<int>(b);
    }
  }
  // The tab view's pages were fitted first; it is as large as they need.
  for (Slot& slot : slots) {
    if (slot.Kind != ControlKind::kTabView)
      continue;
    int min_w = 0, min_h = 0;
    gtk_widget_get_preferred_width(slot.Widget, &min_w, nullptr);
    gtk_widget_get_preferred_height(slot.Widget, &min_h, nullptr);
    slot.Fitted.Width = std::max(slot.Layout.Width, min_w - extra);
    slot.Fitted.Height = std::max(slot.Layout.Height, min_h);
  }
  Stretch(slots, layout_right, extra);
  FitAcross(slots, layout_right + extra);
  FitDown(slots);
  FitBoxes(slots);
  // A page's own edges follow from the tab view's width; the window's are lined up here.
  if (page < 0)
    AlignRightEdges(slots, layout_right);
  Rect reach;
  for (const Slot& slot : slots) {
    Apply(container, slot);
    reach.Width = std::max(reach.Width, Right(slot.Fitted));
    reach.Height = std::max(reach.Height, Bottom(slot.Fitted));
  }
  return reach;
}

void DesktopPlatform::FitWindow(int window) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  // Pages first, as the layout has them; the tab view then says how wide its strip needs to
  // be, and when that is wider than the layout, the pages are fitted again to that width.
  int extra = 0;
  ControlRecord* tabs = nullptr;
  auto fit_pages = [&] {
    for (size_t page = 0; page < tabs->Pages.size(); ++page)
      FitContainer(window, tabs->Pages[page], static_cast<int>(page), extra);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& [number, control] : controls_) {
      if (control.Window != window || control.Kind != ControlKind::kTabView)
        continue;
      tabs = &control;
      fit_pages();
      if (pass > 0)
        continue;
      // The strip alone: the pages' own sizes are known, the tabs' only from the notebook.
      gtk_widget_set_size_request(control.Outer, -1, -1);
      int strip = 0;
      gtk_widget_get_preferred_width(control.Outer, &strip, nullptr);
      extra = std::max(extra, strip - control.Spec.Frame.Width);
    }
    if (extra <= 0)
      break;
  }
  Rect reach = FitContainer(window, it->second.Content, -1, extra);
  // A wider page or button row took the tab view along: its pages follow to the new width.
  if (tabs) {
    int width = 0;
    gtk_widget_get_size_request(tabs->Outer, &width, nullptr);
    if (width - tabs->Spec.Frame.Width > extra) {
      extra = width - tabs->Spec.Frame.Width;
      fit_pages();
      reach = FitContainer(window, it->second.Content, -1, extra);
    }
  }
  // The window keeps its size, or grows by what its contents need, keeping its margins.
  int layout_right = 0, any_right = 0, layout_bottom = 0;
  for (const auto& [number, control] : controls_) {
    if (control.Window == window && control.Spec.Container < 0) {
      any_right = std::max(any_right, Right(control.Spec.Frame));
      if (SpansWidth(control.Kind))
        layout_right = std::max(layout_right, Right(control.Spec.Frame));
      layout_bottom = std::max(layout_bottom, Bottom(control.Spec.Frame));
    }
  }
  if (layout_right == 0)
    layout_right = any_right;
  const WindowSpec& spec = it->second.Spec;
  int width = std::max(spec.Width, reach.Width + std::max(spec.Width - layout_right, 0));
  int height = std::max(spec.Height, reach.Height + std::max(spec.Height - layout_bottom, 0));
  gtk_widget_set_size_request(it->second.Content, std::max(width, 1), std::max(height, 1));
  FitWindowToScreen(window);
}

}  // namespace tiloma
