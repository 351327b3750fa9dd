/*
 * Keeps windows, controls, status items and dialogs as records in memory, so that an app can run
 * and be inspected without a display. The app's calls change the records. Calls that stand for the
 * user's clicks, row choices, menu choices and close buttons post an event to loop_, and the app
 * meets it through WaitEvent or FetchEvent; user edits of other controls change the record without
 * an event. Dialogs take answers queued beforehand instead of waiting. A window must be open
 * before its controls are created, and closing it drops them.
 */
#include "support/headless_platform.h"

#include <algorithm>
#include <climits>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

// The set is a function-local static, built on the first call and kept until the program ends, so
// the returned reference stays valid.
const std::set<std::string>& PresetSymbols() {
  static const std::set<std::string> names = {"cpu",
                                              "battery.100",
                                              "wifi",
                                              "externaldrive",
                                              "terminal",
                                              "bolt.fill",
                                              "checkmark.circle",
                                              "exclamationmark.triangle",
                                              "clock",
                                              "folder",
                                              "cloud",
                                              "sun.max",
                                              "network"};
  return names;
}

// 32-bit FNV-1a: each byte is XORed in before the multiplication, and the product wraps modulo
// 2^32, which is well defined for unsigned types. Unlike std::hash, it gives a name the same value
// on every platform and run, so drawn symbols are repeatable.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  // Reading the bytes as unsigned char keeps those from 0x80 up from being sign-extended, which
  // would flip the upper 24 bits of the hash as well.
  for (unsigned char c : name)
    hash = (hash ^ c) * 16777619u;
  return hash;
}

}  // namespace

// The defaults path is read from options_, not from the parameter, which has been moved from by
// then. Members are initialised in the order the class declares them, so options_ must stay
// declared before defaults_.
HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : options_(std::move(options)),
      known_symbols_(PresetSymbols()),
      defaults_(options_.Folders.Config + "/Tiloma/defaults") {}

// ---- Event queue and timers ----------------------------------------------------------

Event HeadlessPlatform::WaitEvent() {
  return loop_.Wait();
}

std::optional<Event> HeadlessPlatform::FetchEvent() {
  return loop_.Fetch();
}

void HeadlessPlatform::PostEvent(Event event) {
  loop_.Post(std::move(event));
}

int64_t HeadlessPlatform::WatchReadable(int fd, std::function<void()> on_ready) {
  return loop_.Watch(fd, std::move(on_ready));
}

int64_t HeadlessPlatform::WatchWritable(int fd, std::function<void()> on_ready) {
  return loop_.WatchWritable(fd, std::move(on_ready));
}

void HeadlessPlatform::Unwatch(int64_t watch) {
  loop_.Unwatch(watch);
}

int HeadlessPlatform::StartTimer(int64_t period_ms) {
  return loop_.StartTimer(period_ms);
}

void HeadlessPlatform::StopTimer(int timer) {
  loop_.StopTimer(timer);
}

bool HeadlessPlatform::HasTimer(int timer) const {
  return loop_.HasTimer(timer);
}

int64_t HeadlessPlatform::TimerPeriod(int timer) const {
  return loop_.TimerPeriod(timer);
}

void HeadlessPlatform::FireTimer(int timer) {
  loop_.FireTimer(timer);
}

// ---- Windows and controls ------------------------------------------------------------

bool HeadlessPlatform::OpenWindow(const WindowSpec& spec) {
  // Checked before the lookup below, because operator[] would hand back the existing window and
  // its state would be overwritten.
  if (windows_.count(spec.Number))
    return false;
  HeadlessWindow& window = windows_[spec.Number];
  window.Spec = spec;
  window.Visible = spec.Visible;
  // Centres the window on the first desktop, whose origin need not be zero: at X 100 and 1000
  // wide, a 400 wide window gets X 100 + 600 / 2 = 400. With no desktops the position keeps its
  // initial value.
  if (!desktops_.empty()) {
    window.X = desktops_[0].X + (desktops_[0].Width - spec.Width) / 2;
    window.Y = desktops_[0].Y + (desktops_[0].Height - spec.Height) / 2;
  }
  // Opening visibly counts as the first showing, so a later ShowWindow brings the count to 2.
  if (spec.Visible)
    window.ShowCount = 1;
  return true;
}

void HeadlessPlatform::CloseWindow(int window) {
  windows_.erase(window);
  // Controls sit in one map for all windows, so those of the closed window are picked out by its
  // number. Left behind, they would still answer ControlExists and block the reuse of their
  // numbers.
  std::erase_if(controls_, [&](const auto& entry) { return entry.second.Window == window; });
}

bool HeadlessPlatform::WindowExists(int window) {
  return windows_.count(window) != 0;
}

void HeadlessPlatform::ShowWindow(int window) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  it->second.Visible = true;
  // Counts calls, not changes from hidden to visible: showing a window that is already visible
  // still adds one.
  ++it->second.ShowCount;
}

void HeadlessPlatform::HideWindow(int window) {
  auto it = windows_.find(window);
  if (it != windows_.end())
    it->second.Visible = false;
}

bool HeadlessPlatform::IsWindowVisible(int window) {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.Visible;
}

void HeadlessPlatform::MoveWindow(int window, int x, int y) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  it->second.X = x;
  it->second.Y = y;
}

// The pointer leads to the stored record, so it shows later changes, and it must not be used after
// CloseWindow has erased the window.
const HeadlessWindow* HeadlessPlatform::Window(int window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

bool HeadlessPlatform::CreateControl(int window, const ControlSpec& spec) {
  if (!windows_.count(window))
    return false;
  // A tab page gets no control record of its own: its title is added to the tab view named by
  // Container, which must therefore be created first. ControlExists does not find the page by its
  // number.
  if (spec.Kind == ControlKind::kTabPage) {
    HeadlessControl* tabs = MutableControl(spec.Container);
    if (!tabs || tabs->Spec.Kind != ControlKind::kTabView)
      return false;
    tabs->Pages.push_back(spec.Text);
    return true;
  }
  // Numbers are unique across all windows, since the other calls find a control by its number
  // alone.
  if (controls_.count(spec.Number))
    return false;
  HeadlessControl& control = controls_[spec.Number];
  control.Window = window;
  control.Spec = spec;
  control.Text = spec.Text;
  control.Items = spec.Items;
  switch (spec.Kind) {
    case ControlKind::kSpinField:
      control.Value = spec.Minimum;
      // The field starts at its minimum but shows no text; ControlText stays empty until
      // SetControlValue writes both together.
      control.Text.clear();
      break;
    case ControlKind::kTable:
    case ControlKind::kPopup:
    case ControlKind::kImagePopup:
      // -1 stands for no selection, as it does in SetControlValue.
      control.Value = -1;
      break;
    default:
      break;
  }
  return true;
}

bool HeadlessPlatform::ControlExists(int control) {
  return controls_.count(control) != 0;
}

HeadlessControl* HeadlessPlatform::MutableControl(int control) {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : &it->second;
}

const HeadlessControl* HeadlessPlatform::Control(int control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : &it->second;
}

void HeadlessPlatform::SetControlText(int control, std::string_view text) {
  HeadlessControl* c = MutableControl(control);
  if (!c)
    return;
  // A spin field's text always follows from its number, so the text is parsed and clamped rather
  // than stored. With a range of 5 to 60, "12abc" gives 12, while "abc" parses as 0 and ends up as
  // 5. The copy into a string supplies the terminating null that atoll needs and a string_view may
  // lack.
  if (c->Spec.Kind == ControlKind::kSpinField) {
    SetControlValue(control, std::atoll(std::string(text).c_str()));
    return;
  }
  c->Text = std::string(text);  // texts the program sets are kept whole, past any limit
}

std::string HeadlessPlatform::ControlText(int control) {
  const HeadlessControl* c = Control(control);
  return c ? c->Text : std::string();
}

void HeadlessPlatform::SetControlValue(int control, int64_t value) {
  HeadlessControl* c = MutableControl(control);
  if (!c)
    return;
  switch (c->Spec.Kind) {
    case ControlKind::kSpinField:
      // Value and text change together: with a range of 1 to 100, a value of 150 stores 100 and
      // the text "100". std::clamp requires Minimum not to exceed Maximum.
      c->Value = std::clamp(value, c->Spec.Minimum, c->Spec.Maximum);
      c->Text = std::to_string(c->Value);
      break;
    case ControlKind::kCheckBox:
      c->Value = value != 0 ? 1 : 0;
      break;
    case ControlKind::kPopup:
    case ControlKind::kImagePopup:
      // An index outside the items clears the selection instead of being clamped: with three
      // items, 2 is kept and 3 becomes -1. An empty list thus always yields -1.
      c->Value = value >= 0 && value < static_cast<int64_t>(c->Items.size()) ? value : -1;
      break;
    case ControlKind::kTable:
      c->Value = value >= 0 && value < static_cast<int64_t>(c->Rows.size()) ? value : -1;
      break;
    default:
      c->Value = value;
      break;
  }
}

// A missing control gives -1, the same as a list without a selection; ControlExists tells the two
// apart.
int64_t HeadlessPlatform::ControlValue(int control) {
  const HeadlessControl* c = Control(control);
  return c ? c->Value : -1;
}

void HeadlessPlatform::SetControlEnabled(int control, bool enabled) {
  if (HeadlessControl* c = MutableControl(control))
    c->Enabled = enabled;
}

void HeadlessPlatform::SetPopupItems(int control, const std::vector<PopupItem>& items) {
  HeadlessControl* c = MutableControl(control);
  if (!c)
    return;
  c->Items = items;
  // The old index could name a different item in the new list or lie past its end, so the caller
  // has to select again after each refill.
  c->Value = -1;
}

void HeadlessPlatform::SetTableRows(int control, const std::vector<TableRow>& rows) {
  HeadlessControl* c = MutableControl(control);
  if (!c)
    return;
  c->Rows = rows;
  // As with popup items, the selection is dropped with the old rows and must be set again.
  c->Value = -1;
}

void HeadlessPlatform::FocusControl(int control) {
  if (ControlExists(control))
    focused_control_ = control;
}

// Only asks for the close: the window stays open until the app handles the event and calls
// CloseWindow itself.
void HeadlessPlatform::PressCloseButton(int window) {
  if (WindowExists(window))
    loop_.Post(Event::Close(window));
}

bool HeadlessPlatform::ClickButton(int control) {
  const HeadlessControl* c = Control(control);
  // A user cannot click what is disabled or hidden, so no event is posted and the test learns of
  // it from the false result.
  if (!c || !c->Enabled || !IsWindowVisible(c->Window))
    return false;
  loop_.Post(Event::Control(control));
  return true;
}

bool HeadlessPlatform::EditText(int control, std::string_view text) {
  HeadlessControl* c = MutableControl(control);
  if (!c || !c->Enabled || c->Spec.Kind != ControlKind::kTextField)
    return false;
  // The limit binds only typed text, unlike SetControlText. Text that is too long is refused whole
  // and the old text stays; a MaxLength of zero or less means no limit.
  if (c->Spec.MaxLength > 0 && Utf16Length(text) > static_cast<size_t>(c->Spec.MaxLength)) {
    return false;
  }
  c->Text = std::string(text);
  return true;
}

bool HeadlessPlatform::SelectRow(int control, int64_t row) {
  HeadlessControl* c = MutableControl(control);
  if (!c || c->Spec.Kind != ControlKind::kTable)
    return false;
  // A row outside the table becomes -1 here, so a test can clear the selection with row -1. The
  // event is posted and true returned in that case too.
  SetControlValue(control, row);
  loop_.Post(Event::Control(control));
  return true;
}

bool HeadlessPlatform::SelectPopupItem(int control, int64_t index) {
  HeadlessControl* c = MutableControl(control);
  if (!c || (c->Spec.Kind != ControlKind::kPopup && c->Spec.Kind != ControlKind::kImagePopup)) {
    return false;
  }
  // Unlike SelectRow, an index out of range is refused and the earlier choice stays.
  if (index < 0 || index >= static_cast<int64_t>(c->Items.size()))
    return false;
  c->Value = index;
  return true;
}

bool HeadlessPlatform::SetCheckBox(int control, bool on) {
  HeadlessControl* c = MutableControl(control);
  if (!c || c->Spec.Kind != ControlKind::kCheckBox)
    return false;
  c->Value = on ? 1 : 0;
  return true;
}

bool HeadlessPlatform::SetSpinValue(int control, int64_t value) {
  HeadlessControl* c = MutableControl(control);
  if (!c || c->Spec.Kind != ControlKind::kSpinField)
    return false;
  // A value outside the range is clamped and still counts as success, so a test that cares must
  // read the value back.
  SetControlValue(control, value);
  return true;
}

// ---- Status item and menu -------------------------------------------------------------

class HeadlessPlatform::Item : public StatusItem {
 public:
  // The record is shared with the platform's items_, which is how tests see what the app sets
  // through this object. The platform is held by reference and must outlive the item.
  Item(HeadlessPlatform& platform, std::shared_ptr<ItemRecord> record)
      : platform_(platform), record_(std::move(record)) {}
  // Only marks the item as gone. The record stays in items_, so its title, history and menu can
  // still be read after the app has dropped the item.
  ~Item() override { record_->Status.Exists = false; }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  void SetTitle(std::string_view title) override {
    record_->Status.Title = std::string(title);
    // Each call is recorded, even when the title is unchanged, so tests can count updates as well
    // as compare texts.
    record_->Status.TitleHistory.push_back(record_->Status.Title);
  }
  // An unknown name clears the symbol and returns false; an empty name clears it too but counts as
  // success. The image goes in either case, as an item shows a symbol or an image, not both.
  bool SetSymbol(std::string_view symbol_name) override {
    bool known = platform_.known_symbols_.count(std::string(symbol_name)) != 0;
    record_->Status.Symbol = known ? std::string(symbol_name) : std::string();
    record_->Status.Image.reset();
    return known || symbol_name.empty();
  }
  // Reads no image: bytes that start as a PNG are taken as one.
  bool SetImage(const StatusImage& image) override {
    // A refusal leaves the current symbol or image as it was, unlike SetSymbol with an unknown
    // name.
    if (!image.Encoded.starts_with("\x89PNG"))
      return false;
    record_->Status.Image = image;
    record_->Status.Symbol.clear();
    return true;
  }
  bool ShowsImages() const override { return true; }
  void SetFont(double points) override { record_->Status.FontPoints = points; }
  void SetToolTip(std::string_view text) override { record_->Status.ToolTip = std::string(text); }
  void SetAttention(bool attention) override { record_->Status.Attention = attention; }
  void SetFace(std::string_view short_title, std::string_view color) override {
    record_->Status.ShortTitle = std::string(short_title);
    record_->Status.Color = std::string(color);
  }
  bool SetMenu(const MenuModel& menu) override {
    record_->Menu = menu;
    // Tells a menu that was set but has no entries from one never set; Menu returns null only for
    // the latter or for an unknown item.
    record_->HasMenu = true;
    return true;
  }
  void SetMenuItemText(int64_t id, std::string_view text) override {
    if (MenuItem* item = FindMutableMenuItem(*record_, id))
      item->Text = std::string(text);
  }
  void SetMenuItemChecked(int64_t id, bool checked) override {
    if (MenuItem* item = FindMutableMenuItem(*record_, id))
      item->Checked = checked;
  }

 private:
  HeadlessPlatform& platform_;
  std::shared_ptr<ItemRecord> record_;
};

std::unique_ptr<StatusItem> HeadlessPlatform::CreateStatusItem(const StatusItemSpec& spec) {
  auto record = std::make_shared<ItemRecord>();
  record->Status.Spec = spec;
  record->Status.Exists = true;
  // The list takes its share before the pointer is moved into the Item on the next line; in the
  // other order it would store null.
  items_.push_back(record);
  return std::make_unique<Item>(*this, std::move(record));
}

// Searches from the newest record back, since an item created again under the same number leaves
// its old record in the list. The record found may belong to an item that no longer exists, so
// check Status.Exists.
HeadlessPlatform::ItemRecord* HeadlessPlatform::Latest(int64_t item) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if ((*it)->Status.Spec.Item == item)
      return it->get();
  }
  return nullptr;
}

const HeadlessStatusItem& HeadlessPlatform::Status(int64_t item) const {
  // An unknown item yields this default record, so callers get a valid reference without a null
  // check.
  static const HeadlessStatusItem kNone;
  const ItemRecord* record = Latest(item);
  return record ? record->Status : kNone;
}

const MenuModel* HeadlessPlatform::Menu(int64_t item) const {
  const ItemRecord* record = Latest(item);
  return record && record->HasMenu ? &record->Menu : nullptr;
}

std::vector<const HeadlessStatusItem*> HeadlessPlatform::LiveItems() const {
  std::vector<const HeadlessStatusItem*> live;
  for (const auto& record : items_) {
    if (record->Status.Exists)
      live.push_back(&record->Status);
  }
  return live;
}

MenuItem* HeadlessPlatform::FindMutableMenuItem(ItemRecord& record, int64_t id) {
  if (!record.HasMenu)
    return nullptr;
  // Depth-first search through nested submenus. It is a std::function because the lambda calls
  // itself by name, which a plain auto variable does not allow in its own initialiser.
  std::function<MenuItem*(std::vector<MenuItem>&)> find = [&](std::vector<MenuItem>& items) {
    for (MenuItem& item : items) {
      // Only plain items match, so an id carried by a submenu entry itself is not found, though
      // the entries inside it are.
      if (item.ItemType == MenuItem::Type::kItem && item.Id == id)
        return &item;
      if (item.ItemType == MenuItem::Type::kSubmenu) {
        if (MenuItem* inner = find(item.Submenu))
          return inner;
      }
    }
    // The cast keeps the lambda's deduced return type the same in all return statements; a bare
    // nullptr would have a type of its own and not compile.
    return static_cast<MenuItem*>(nullptr);
  };
  return find(record.Menu.Items);
}

const MenuItem* HeadlessPlatform::FindMenuItem(int64_t id, int64_t item) const {
  ItemRecord* record = Latest(item);
  return record ? FindMutableMenuItem(*record, id) : nullptr;
}

bool HeadlessPlatform::ChooseMenuItem(int64_t id, int64_t item) {
  const MenuItem* entry = FindMenuItem(id, item);
  if (!entry || !entry->Enabled)
    return false;
  // Choosing changes nothing in the menu itself; a check mark moves only when the app handles the
  // command and calls SetMenuItemChecked.
  loop_.Post(Event::MenuCommand(id, item));
  return true;
}

// ---- Symbols and appearance -----------------------------------------------------------

std::string HeadlessPlatform::AppearanceName() {
  return appearance_;
}

bool HeadlessPlatform::DrawSymbol(std::string_view symbol_name, bool dark, RgbaImage& image) {
  if (!known_symbols_.count(std::string(symbol_name)))
    return false;
  // A simple shape of the name's own, in the tint a real theme would use.
  uint32_t hash = NameHash(symbol_name);
  const uint8_t grey = dark ? 255 : 0;
  const uint8_t alpha = dark ? 255 : 217;
  for (int y = 0; y < RgbaImage::kSize; ++y) {
    for (int x = 0; x < RgbaImage::kSize; ++x) {
      // Two of every five steps are on. Where the hash is a small multiple of 5, row 0 gives 0, 7,
      // 14, 21, 28 for x from 0 to 4, with remainders 0, 2, 4, 1, 3, so x 0 and 3 are drawn. The
      // other pixels keep what the image already held.
      bool on = ((static_cast<uint32_t>(x * 7 + y * 13) + hash) % 5u) < 2u;
      if (!on)
        continue;
      // Pixels are stored row by row with four bytes each, so x 2 in row 1 starts at (kSize + 2) *
      // 4.
      size_t at = static_cast<size_t>((y * RgbaImage::kSize + x) * 4);
      image.Pixels[at] = image.Pixels[at + 1] = image.Pixels[at + 2] = grey;
      image.Pixels[at + 3] = alpha;
    }
  }
  return true;
}

// ---- Dialogs --------------------------------------------------------------------------

size_t HeadlessPlatform::RunAlert(const AlertRequest& request) {
  alerts_.push_back(request);
  // Without a queued answer the alert is answered with its cancel button. Queued answers are used
  // up one per alert, in order.
  size_t answer = request.CancelButton;
  if (!alert_answers_.empty()) {
    answer = alert_answers_.front();
    alert_answers_.pop_front();
  }
  // Keeps the answer a valid button index: a queued 5 with two buttons gives 1. Without buttons
  // the result is 0, because size() - 1 would wrap round to a huge number.
  return std::min(answer, request.Buttons.empty() ? size_t{0} : request.Buttons.size() - 1);
}

std::string HeadlessPlatform::RunFilePanel(const FilePanelRequest& request) {
  panels_.push_back(request);
  // With no answer queued the result is an empty path; the request has been recorded by then in
  // either case.
  if (file_answers_.empty())
    return {};
  std::string answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

// ---- Desktop services -----------------------------------------------------------------

void HeadlessPlatform::SetClipboardText(std::string_view text) {
  clipboard_ = std::string(text);
}
void HeadlessPlatform::Beep() {
  ++beeps_;
}
void HeadlessPlatform::Activate() {
  ++activations_;
}

bool HeadlessPlatform::OpenUri(std::string_view uri) {
  // Recorded before the result is decided, so tests also see the attempts that are reported as
  // failed.
  opened_uris_.emplace_back(uri);
  return !uri_handler_missing_;
}

std::vector<Rect> HeadlessPlatform::Desktops() {
  return desktops_;
}
Point HeadlessPlatform::MousePosition() {
  return mouse_;
}
const UserFolders& HeadlessPlatform::Folders() {
  return options_.Folders;
}
std::vector<std::string> HeadlessPlatform::PreferredLanguages() {
  return options_.Languages;
}

std::optional<int64_t> HeadlessPlatform::ReadDefault(std::string_view key) {
  return defaults_.Read(key);
}

bool HeadlessPlatform::WriteDefault(std::string_view key, int64_t value) {
  return defaults_.Write(key, value);
}

bool HeadlessPlatform::DefaultsFileExists() {
  return defaults_.Exists();
}

}  // namespace tiloma
