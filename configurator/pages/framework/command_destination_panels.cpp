/*
 * Two widgets that edit DALI data inside a page panel: one chooses a command with its level, fade
 * time or parameter bytes, the other chooses destination addresses as rows. A holder loads them
 * through setters that take a command record or address bytes and reads the same form back through
 * the getters. User edits travel as a synchronous modified notice to the nearest enclosing panel,
 * which then pulls the new value. In the command widget, the combo's item data index the command
 * list, so list and combo must change together, and the level, fade and macro controls follow the
 * selected entry. The macro editor is reached through a table of hooks that has to be filled
 * before a command widget is constructed, because the popup is created there.
 */
#include "configurator/pages/framework/command_destination_panels.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/sending/network_list.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"

namespace {

constexpr int text_none = 624;
constexpr int text_direct_level = 276;
constexpr int text_destinations = resource_id::destinations_group;


// The notice goes to the panel that holds the editor, past the group boxes
// and plain widgets it sits in; a bare parent gets it when there is none.
void notify_holder(QWidget* from, int wparam, int lparam)
{
    // The search starts at the parent, so a widget that handles this same notice and passes it on
    // does not send it back to itself.
    QWidget* target = from->parentWidget();
    for (QWidget* p = target; p; p = p->parentWidget())
        if (dynamic_cast<panel_base*>(p)) {
            target = p;
            break;
        }
    if (!target) return;
    // sendEvent() delivers synchronously, so the notice can live on the stack, and the holder's
    // handler has finished when this returns. A holder may therefore call the getters or setters
    // of the sending widget from inside its handler.
    page_notice notice(page_message::modified, wparam, lparam);
    QCoreApplication::sendEvent(target, &notice);
}

// An entry can carry a DALI number together with a device or input command. Such an entry is
// stored as the device or input command, so level, fade and lookup by DALI code apply just to
// entries that pass this test.
bool is_plain_dali(const command_choice& c) { return c.dali_command && !c.special && !c.input; }

bool offers_delayed_off(const std::vector<command_choice>& list)
{
    // A delayed-off entry that also has a DALI number does not count here.
    return std::any_of(list.begin(), list.end(), [](const command_choice& c) {
        return c.special && c.special->value == delayed_off_command_kind && !c.dali_command;
    });
}

QString entry_text(const command_choice& c)
{
    // The DALI number decides the text even when the entry also has a device command, while
    // get_command() prefers the device command. An empty result tells fill_commands() that there
    // is no text to show.
    if (c.dali_command) {
        if (*c.dali_command == direct_level_command)
            return QString::fromStdWString(page_text(text_direct_level, L"Lichtpegel  (DAP)"));
        std::wstring name;
        dali_utilities::DALI::get_command_name(*c.dali_command, name);
        return QString::fromStdWString(name);
    }
    if (c.special) return QString::fromStdWString(page_text(c.special->text_id, L""));
    if (c.input) return QString::fromStdWString(page_text(c.input->text_id, L""));
    return {};
}

// The picture beside the list opens the panel's macro popup; the popup's
// notices go to the panel, not to the group box the picture sits in.
class macro_popup_link : public hint_popup {
public:
    // The panel is not owned and must outlive this link; the panel hands the link to a picture
    // that is its own child.
    macro_popup_link(DALICommandSelectionPanel* panel) : panel_(panel) {}
    QWidget* window() override { return panel_->macro_popup(); }
    // The anchor passed in is ignored: open_macro_editor() picks its own and names the panel as
    // the receiver of the popup's notices.
    void show_next_to(QWidget*, const QRect&) override { panel_->open_macro_editor(); }
    std::pair<std::wstring, std::wstring> hint_texts() override
    {
        std::pair<std::wstring, std::wstring> texts;
        if (base_popup_dialog* popup = panel_->macro_popup()) popup->get_header_texts(texts.first, texts.second);
        return texts;
    }

private:
    DALICommandSelectionPanel* panel_;
};

std::vector<command_choice> plain_entries(std::span<const int> numbers)
{
    // The order of the numbers is kept, since the position in this list becomes the entry's
    // identity in the combo.
    std::vector<command_choice> list;
    for (const int n : numbers) list.push_back(command_choice{std::nullopt, n, std::nullopt});
    return list;
}

}  // namespace

// ---- DALICommandSelectionPanel

macro_editor_services& macro_editor_hooks()
{
    // One table shared by the whole program, built on first use. Filling it later does not give a
    // popup to panels that already exist.
    static macro_editor_services services;
    return services;
}

DALICommandSelectionPanel::DALICommandSelectionPanel(std::span<const int> numbers, int tag, QWidget* parent)
    : DALICommandSelectionPanel(plain_entries(numbers), tag, parent)
{
}

DALICommandSelectionPanel::DALICommandSelectionPanel(std::vector<command_choice> commands, int tag, QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)), tag_(tag)
{
    // The int is the value the panel's change notice carries to its holder,
    // so that a holder of several panels knows which one changed; the look
    // is the template's. The controls are the ones a choice uses: the
    // command, its level and the fade time (shown with the fade option),
    // and the picture that opens the macro editor only where a macro editor
    // is installed (without one a click on it would do nothing).
    setObjectName("DALICommandSelectionPanel");
    // Its template's id; the size is the holder's to give.
    apply_dialog_template(this, {dialog_id});
    delayed_off_ = ::offers_delayed_off(commands_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox(this);
    outer->addWidget(group_);
    auto* row = new QHBoxLayout(group_);
    command_ = new QComboBox(group_);
    command_->setObjectName("command");
    level_ = new QSpinBox(group_);
    level_->setObjectName("level");
    level_->setRange(0, 254);
    level_->setValue(254);
    fade_ = new QComboBox(group_);
    fade_->setObjectName("fade_time");
    fill_fade_time_combo(fade_);
    fade_->setCurrentIndex(0);
    row->addWidget(command_, 2);
    row->addWidget(level_, 1);
    row->addWidget(fade_, 2);
    const macro_editor_services& editor = macro_editor_hooks();
    // The popup exists only if these four hooks are set, so later code tests macro_popup_ alone
    // before calling them. default_bytes is not part of this condition and needs its own test.
    if (editor.has_editor && editor.create_popup && editor.set_macro && editor.show && editor.get_result)
        macro_popup_ = editor.create_popup(this);
    if (macro_popup_) {
        macro_hint_ = new click_hint_pic(group_);
        macro_hint_->setObjectName("macro_edit");
        macro_hint_->set_popup_dialog(std::make_shared<macro_popup_link>(this));
        row->addWidget(macro_hint_, 0);
    }
    // Filling leaves nothing selected, so get_command() returns false until a command is set or
    // chosen. The update that follows then hides the level, fade and macro controls.
    fill_commands();
    update_argument_controls();
    // activated is emitted for user choices and not for setCurrentIndex(), so set_command() can
    // move the combos without a change notice. The spin box's valueChanged has no such
    // distinction, which is why set_command() blocks its signals.
    connect(command_, &QComboBox::activated, this, [this] {
        // A device command chosen afresh starts without parameter bytes; a
        // macro with the step last edited for its type.
        arguments_.clear();
        // count() comes first because operator[] would add an empty entry for a type not edited
        // yet.
        if (const int type = selected_macro_type(); type >= 0 && macro_bytes_.count(type))
            arguments_ = macro_bytes_[type];
        prepare_macro_editor();
        update_argument_controls();
        user_changed();
    });
    connect(level_, &QSpinBox::valueChanged, this, [this] { user_changed(); });
    connect(fade_, &QComboBox::activated, this, [this] { user_changed(); });
}

void DALICommandSelectionPanel::fill_commands()
{
    // The item data, not the row, names the entry: -1 is the none entry, other values are places
    // in commands_. If commands_[1] has no text and is skipped, and there is no none entry, combo
    // row 1 carries 2.
    const QSignalBlocker quiet(command_);
    command_->clear();
    if (none_entry_) command_->addItem(QString::fromStdWString(page_text(text_none, L"Keiner")), -1);
    for (size_t i = 0; i < commands_.size(); ++i) {
        const QString text = entry_text(commands_[i]);
        // A DALI number the command table lacks is not offered; a device
        // command is, under its code when its text is missing.
        if (!text.isEmpty()) command_->addItem(text, static_cast<int>(i));
        else if (!commands_[i].dali_command)
            command_->addItem(QString("#%1").arg(commands_[i].special ? commands_[i].special->code
                                                                      : commands_[i].input->kind),
                              static_cast<int>(i));
    }
    // Qt selects the first item added to an empty combo, so the selection has to be cleared after
    // filling; otherwise the panel would report a command nobody chose.
    command_->setCurrentIndex(-1);
}

void DALICommandSelectionPanel::set_command_list(std::vector<command_choice> commands)
{
    // The combo is filled again at once: its item data are places in the
    // list, and a combo left over from the old list would store another
    // command than the one it shows. The selection is kept by what it is,
    // not by its place in the list.
    dali_command_record selected;
    // Must run before commands_ is replaced, because the combo's current data is a place in the
    // old list. If the new list lacks the command, the combo ends up with no selection.
    const bool had = get_command(selected);
    commands_ = std::move(commands);
    delayed_off_ = ::offers_delayed_off(commands_);
    fill_commands();
    if (had) set_command(selected);
    update_argument_controls();
}

void DALICommandSelectionPanel::set_none_entry(bool offered)
{
    if (offered == none_entry_) return;
    // Adding or removing the none entry shifts the combo rows, so the selection is carried across
    // the refill as a record, as in set_command_list().
    dali_command_record selected;
    const bool had = get_command(selected);
    none_entry_ = offered;
    fill_commands();
    if (had) set_command(selected);
    update_argument_controls();
}

int DALICommandSelectionPanel::selected_entry() const
{
    // Results are -2 for no selection, -1 for the none entry, and otherwise a place in commands_.
    // Callers must exclude the negative values before indexing.
    if (!command_ || command_->currentIndex() < 0) return -2;
    return command_->currentData().toInt();
}

bool DALICommandSelectionPanel::entry_fades(int entry) const
{
    // Negative entries, device commands and input commands have no fade time; the sign test also
    // guards the index.
    if (entry < 0 || !is_plain_dali(commands_[static_cast<size_t>(entry)])) return false;
    const int n = *commands_[static_cast<size_t>(entry)].dali_command;
    return command_code_sets_level(n) || command_code_uses_fade_rate(n) || n == 10;
}

// The record's form is tested in a fixed order: empty, parameters flag, DALI flag, and a record
// with neither flag is a direct level. A command the list lacks leaves the combo without a
// selection. No change notice is sent, so a holder can call this while loading.
void DALICommandSelectionPanel::set_command(const dali_command_record& r)
{
    using namespace command_record_flag;
    int entry = -2;
    const auto find = [&](auto&& match) {
        for (size_t i = 0; i < commands_.size(); ++i)
            if (match(commands_[i])) return static_cast<int>(i);
        return -2;
    };
    if (is_empty_command(r)) {
        entry = -1;
    } else if (r.flags & parameters) {
        // A device command: by its kind when the record names one, else by its code.
        entry = find([&](const command_choice& c) {
            if (c.special) return r.kind >= 0 ? c.special->value == r.kind : c.special->code == r.code;
            // For input commands the code is an instance number tested against a bit mask. With
            // instances 0x0C, code 3 matches and code 1 does not. The limit of 64 is checked first
            // because a shift by the full width or more is undefined.
            return c.input && c.input->kind == r.kind && r.code < 64 && ((c.input->instances >> r.code) & 1);
        });
        // The bytes and the code are kept here because the combo cannot hold them; get_command()
        // puts them back into the record. The code matters there for input entries, while a device
        // command takes its code from the list.
        arguments_ = r.parameters;
        input_instance_ = r.code;
        // The macro's bytes go into the per-type store before prepare_macro_editor() runs below,
        // so the popup opens with this record's step instead of an earlier one or the defaults.
        if (entry >= 0 && macro_popup_ && commands_[size_t(entry)].special &&
            macro_editor_hooks().has_editor(commands_[size_t(entry)].special->value))
            macro_bytes_[commands_[size_t(entry)].special->value] = r.parameters;
    } else if (r.flags & dali_command) {
        entry = find([&](const command_choice& c) { return is_plain_dali(c) && *c.dali_command == r.code; });
    } else {
        entry = find([&](const command_choice& c) { return is_plain_dali(c) && *c.dali_command == direct_level_command; });
        const QSignalBlocker quiet(level_);
        // 255 (MASK, keep the level) is no level to choose, but one a device
        // holds comes back as it is: the range takes it in only then.
        level_->setMaximum(r.code == 255 ? 255 : 254);
        level_->setValue(r.code);
    }
    {
        const QSignalBlocker quiet(command_);
        // findData() returns -1 for an entry that is not in the combo, such as a DALI number
        // without a name or a none entry that is not offered, and that clears the selection as
        // well.
        command_->setCurrentIndex(entry == -2 ? -1 : command_->findData(entry));
    }
    // Records with parameters are left out, so their flags do not move the fade combo. A fade
    // value the combo does not list clears its selection, and get_command() then adds no fade
    // flag.
    if ((r.flags & with_fade) && !(r.flags & parameters)) fade_->setCurrentIndex(fade_->findData(r.flags & fade_mask));
    prepare_macro_editor();
    update_argument_controls();
}

// Returns the device command's kind if the installed editor can edit it, else -1. This one test
// controls the picture's visibility, the preparation of the popup and its opening.
int DALICommandSelectionPanel::selected_macro_type() const
{
    if (!macro_popup_) return -1;
    const int entry = selected_entry();
    if (entry < 0) return -1;
    const command_choice& c = commands_[static_cast<size_t>(entry)];
    return c.special && !c.dali_command && macro_editor_hooks().has_editor(c.special->value) ? c.special->value : -1;
}

void DALICommandSelectionPanel::prepare_macro_editor()
{
    const int type = selected_macro_type();
    if (type < 0) return;
    // The reference points into the per-type store, so defaults filled in below stay there and are
    // offered again the next time this type is chosen.
    std::vector<uint8_t>& bytes = macro_bytes_[type];
    if (bytes.empty() && macro_editor_hooks().default_bytes) bytes = macro_editor_hooks().default_bytes(type);
    const int option = static_cast<int>(commands_[static_cast<size_t>(selected_entry())].special->flags);
    macro_editor_hooks().set_macro(macro_popup_, type, bytes, option);
}

// Returns false without showing anything if the selection has no macro editor or the panel is
// disabled.
bool DALICommandSelectionPanel::open_macro_editor()
{
    if (selected_macro_type() < 0 || !enabled_) return false;
    prepare_macro_editor();
    // While the picture is hidden, or the panel itself is not on screen, the popup is placed at
    // the command combo. The rectangle passed below is in screen coordinates.
    QWidget* anchor = macro_hint_ && macro_hint_->isVisible() ? static_cast<QWidget*>(macro_hint_) : command_;
    macro_editor_hooks().show(macro_popup_, this, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
    return true;
}

bool DALICommandSelectionPanel::event(QEvent* e)
{
    if (e->type() == QEvent::User + popup_message::notification && macro_popup_) {
        const auto* n = static_cast<const page_notice*>(e);
        // Only this popup's own template id together with lparam 1 counts as a result; other
        // notifications take the default path.
        if (n->wparam != macro_popup_->template_id() || n->lparam != 1) return QWidget::event(e);
        int type = 0;
        std::vector<uint8_t> bytes;
        if (macro_editor_hooks().get_result(macro_popup_, type, bytes)) {
            // The result is kept under its own type even if another command has been selected
            // meanwhile. The bytes for get_command() change only when that type is still the
            // selected one, so one command's parameters do not end up in another's record.
            macro_bytes_[type] = bytes;
            if (type == selected_macro_type()) arguments_ = bytes;
            user_changed();
        }
        return true;
    }
    return QWidget::event(e);
}

bool DALICommandSelectionPanel::get_command(dali_command_record& out) const
{
    using namespace command_record_flag;
    // The record is built in a local and copied at the end, so out keeps its old content when this
    // returns false. The none entry yields a default record and counts as success.
    const int entry = selected_entry();
    if (entry == -2) return false;
    dali_command_record r;
    if (entry == -1) {
        out = r;
        return true;
    }
    const command_choice& c = commands_[static_cast<size_t>(entry)];
    // Checked before the DALI number, so an entry with both is stored as a device command. The
    // parameters flag is set even when there are no bytes, since set_command() recognises a device
    // command by it.
    if (c.special || c.input) {
        r.flags = parameters;
        r.parameters = arguments_;
        if (c.special) {
            r.code = c.special->code;
            r.kind = c.special->value;
        } else {
            // An input command names its instance; one the entry lacks falls
            // back to the entry's first.
            const bool offered = input_instance_ < 64 && ((c.input->instances >> input_instance_) & 1);
            // With instances 0x0C and a remembered instance 1, the lowest set bit gives instance
            // 2. An empty mask keeps the remembered number, because countr_zero(0) would return
            // the bit width, which is no instance.
            r.code = offered || !c.input->instances ? input_instance_
                                                   : static_cast<uint8_t>(std::countr_zero(c.input->instances));
            r.kind = c.input->kind;
        }
        out = r;
        return true;
    }
    const int n = *c.dali_command;
    if (n == direct_level_command) {
        // A record without the DALI and parameters flags means a level: level 128 becomes code 128
        // with flags 0, while DALI command 5 becomes code 5 with the dali_command flag.
        // set_command() relies on this distinction.
        r.code = static_cast<uint8_t>(level_->value());
        r.flags = 0;
    } else {
        if (n < 0 || n > 255) return false;
        r.code = static_cast<uint8_t>(n);
        r.flags = dali_command;
    }
    // Matches the visibility condition in update_argument_controls(). The two must stay in step,
    // or a fade time the user cannot see would be stored.
    if (options_.test(fade_option) && entry_fades(entry) && fade_->currentIndex() >= 0)
        r.flags |= with_fade | static_cast<uint8_t>(fade_->currentData().toInt() & fade_mask);
    out = r;
    return true;
}

bool DALICommandSelectionPanel::get_selected_macro_kind(int32_t& kind) const
{
    // Answers for device and input commands alike, whether or not a macro editor can edit them. On
    // false, kind is left unchanged.
    const int entry = selected_entry();
    if (entry < 0) return false;
    const command_choice& c = commands_[static_cast<size_t>(entry)];
    if (c.special) kind = c.special->value;
    else if (c.input) kind = c.input->kind;
    else return false;
    return true;
}

void DALICommandSelectionPanel::add_options(std::bitset<64> mask)
{
    // Adds to the options already set; bits at option_bits and above are ignored.
    for (unsigned bit = 0; bit < option_bits; ++bit)
        if (mask.test(bit)) options_.set(bit);
    update_argument_controls();
}

void DALICommandSelectionPanel::remove_options(std::bitset<64> mask)
{
    // Clears just the options named in the mask and leaves the others as they are.
    for (unsigned bit = 0; bit < option_bits; ++bit)
        if (mask.test(bit)) options_.reset(bit);
    update_argument_controls();
}

void DALICommandSelectionPanel::update_argument_controls()
{
    // Has to run after a change of selection, command list, options or enabled state, because
    // visibility and enabling are derived here from those four. The command combo's own enabled
    // state is set separately in enable_controls() and disable_controls().
    const int entry = selected_entry();
    const bool level = entry >= 0 && is_plain_dali(commands_[static_cast<size_t>(entry)]) &&
                       *commands_[static_cast<size_t>(entry)].dali_command == direct_level_command;
    level_->setVisible(level);
    fade_->setVisible(options_.test(fade_option) && entry_fades(entry));
    if (macro_hint_) {
        macro_hint_->setVisible(selected_macro_type() >= 0);
        macro_hint_->setEnabled(enabled_);
    }
    level_->setEnabled(enabled_);
    fade_->setEnabled(enabled_);
}

void DALICommandSelectionPanel::set_title(const QString& text) { group_->setTitle(text); }

void DALICommandSelectionPanel::set_group_caption(int string_id)
{
    set_title(QString::fromStdWString(page_text(string_id, L"")));
}

void DALICommandSelectionPanel::layout_controls(int width)
{
    if (width <= 0) return;
    setFixedWidth(width);
    // Applies the new geometry at once instead of waiting for the next layout event.
    if (QLayout* l = group_->layout()) l->activate();
}

void DALICommandSelectionPanel::place_in_parent(QSize size, bool expanded, bool show)
{
    // The holder computes the room (collapsed holders give more than the
    // panel's own height); without a height the panel keeps its own.
    (void)expanded;
    const int height = size.height() > 0 ? size.height() : sizeHint().height();
    if (size.width() > 0) layout_controls(size.width());
    // The fixed height comes before resize(), because Qt clamps a resize to the widget's size
    // limits and a height fixed by an earlier call would otherwise win.
    setFixedHeight(height);
    resize(size.width() > 0 ? size.width() : width(), height);
    if (show) this->show();
}

void DALICommandSelectionPanel::enable_controls()
{
    // Set before update_argument_controls(), which reads it to enable the level, the fade time and
    // the macro picture.
    enabled_ = true;
    command_->setEnabled(true);
    update_argument_controls();
}

void DALICommandSelectionPanel::disable_controls()
{
    enabled_ = false;
    command_->setEnabled(false);
    update_argument_controls();
}

// Called for choices in the controls and for a result taken from the macro popup. The notice
// carries the tag but not the command, so the holder has to call get_command().
void DALICommandSelectionPanel::user_changed() { notify_holder(this, dialog_id, tag_); }

// ---- DALIDestinationAddressPanel

namespace {

// The rows' kinds (item data of the primary combo) and the panel's kind bits.
constexpr int row_none = 0, row_broadcast = 1, row_group = 2, row_address = 3;

unsigned kind_bit_of(int row_kind)
{
    // Translates a row kind into the bit used in the constructor's mask. An unknown kind gives 0,
    // so the constructor drops that choice.
    switch (row_kind) {
    case row_none: return DALIDestinationAddressPanel::none_kind;
    case row_broadcast: return DALIDestinationAddressPanel::broadcast_kind;
    case row_group: return DALIDestinationAddressPanel::group_kind;
    case row_address: return DALIDestinationAddressPanel::address_kind;
    default: return 0;
    }
}

}  // namespace

DALIDestinationAddressPanel::DALIDestinationAddressPanel(unsigned kinds, QWidget* parent) : QWidget(parent)
{
    setObjectName("DALIDestinationAddressPanel");
    // The kept choices are also the list set_address_bytes() checks against, so a kind left out
    // here can be neither picked nor loaded.
    for (const prim_secondary_choice& c : destination_choices(destination_list_id::qv_sensor))
        if (kinds & kind_bit_of(c.value)) choices_.push_back(c);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox(QString::fromStdWString(page_text(text_destinations, L"Zieladressen")), this);
    outer->addWidget(group_);
    auto* inner = new QVBoxLayout(group_);
    rows_ = new dali_generic_prim_sec_panel(group_);
    inner->addWidget(rows_);
    // The full number of rows is created once; set_row_count() later hides or shows them. Code
    // that loops up to max_rows depends on this.
    rows_->create_rows_from_list(max_rows, choices_, nullptr);
    for (int i = 0; i < max_rows; ++i) rows_->row(i)->set_caption({});
}

bool DALIDestinationAddressPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified)) {
        // The rows' own notices stop here and go on under this panel's id, so the holder sees a
        // single sender whichever row changed.
        notify_holder(this, dialog_id, 0);
        return true;
    }
    return QWidget::event(e);
}

void DALIDestinationAddressPanel::set_network_id(uint32_t network_id)
{
    // Stays null when there is no network list or the id is not found, and the rows are then given
    // a null network.
    std::shared_ptr<CDALINetwork> network;
    if (DALINetworkList* list = io_document_networks()) network = list->find_network_by_id(network_id);
    set_network(network);
}

void DALIDestinationAddressPanel::set_network(const std::shared_ptr<CDALINetwork>& network)
{
    for (int i = 0; i < rows_->row_count(); ++i) rows_->row(i)->set_network(network);
    rows_->refresh_rows();
}

destination_row_value DALIDestinationAddressPanel::row_of_byte(uint8_t b)
{
    // Zero is tested first because it would otherwise read as short address 0. The lowest bit is
    // ignored: 0x0B is address 5, 0x87 is group 3, and 0xFE and 0xFF are both broadcast.
    if (b == 0) return {-1, row_none};
    if ((b >> 1) == 0x7F) return {-1, row_broadcast};
    if (!(b & 0x80)) return {(b >> 1) & 0x3F, row_address};
    if ((b & 0xE0) == 0x80) return {(b >> 1) & 0x0F, row_group};
    // Special commands (0xA1..0xFD) name no destination.
    return {-1, row_none};
}

uint8_t DALIDestinationAddressPanel::byte_of_row(const destination_row_value& r)
{
    // The lowest bit is set in each destination written, so address 0 becomes 0x01 and stays
    // distinct from 0 for no destination. Group 3 gives 0x87. An even byte such as 0x0A therefore
    // comes back as 0x0B after loading and reading. Numbers out of range give 0.
    switch (r.kind) {
    case row_broadcast: return 0xFF;
    case row_group: return r.number >= 0 && r.number < 16 ? static_cast<uint8_t>(0x80 | (r.number << 1) | 1) : 0;
    case row_address: return r.number >= 0 && r.number < 64 ? static_cast<uint8_t>((r.number << 1) | 1) : 0;
    default: return 0;
    }
}

void DALIDestinationAddressPanel::set_address_bytes(const std::array<uint8_t, max_rows>& bytes)
{
    std::vector<destination_row_value> values;
    for (const uint8_t b : bytes) {
        destination_row_value v = row_of_byte(b);
        const bool offered = std::any_of(choices_.begin(), choices_.end(),
                                         [&](const prim_secondary_choice& c) { return c.value == v.kind; });
        // A kind this panel was not built to offer is shown as none, and such a row reads back as
        // 0.
        if (!offered) v = {-1, row_none};
        values.push_back(v);
    }
    rows_->set_row_values(values);
}

bool DALIDestinationAddressPanel::get_address_bytes(std::array<uint8_t, max_rows>& bytes) const
{
    std::vector<destination_row_value> values;
    rows_->get_row_values(values);
    // Cleared first, so places for which the rows deliver no value read as no destination.
    bytes.fill(0);
    for (size_t i = 0; i < values.size() && i < bytes.size(); ++i) bytes[i] = byte_of_row(values[i]);
    return true;
}

void DALIDestinationAddressPanel::set_row_count(int count, bool repaint)
{
    // Counts outside the range are clamped, not refused. Surplus rows are hidden and keep
    // existing, so access to them by index stays valid.
    row_count_ = std::clamp(count, 0, max_rows);
    for (int i = 0; i < max_rows; ++i) rows_->row(i)->setVisible(i < row_count_);
    if (repaint) update();
}

void DALIDestinationAddressPanel::set_row_labels(const std::array<QString, max_rows>& labels)
{
    if (labels == labels_) return;
    labels_ = labels;
    // The captions share the widest one's width so the combos line up.
    int widest = 0;
    // A separate pass is needed because the widest text must be known before the first width is
    // fixed. Text widths of 40 and 62 pixels make both captions 66 wide.
    for (int i = 0; i < max_rows; ++i) {
        QLabel* caption = rows_->row(i)->caption();
        widest = std::max(widest, caption->fontMetrics().horizontalAdvance(labels[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < max_rows; ++i) {
        rows_->row(i)->set_caption(labels[static_cast<size_t>(i)]);
        rows_->row(i)->caption()->setFixedWidth(widest + 4);
    }
}

void DALIDestinationAddressPanel::set_title(const QString& text) { group_->setTitle(text); }

void DALIDestinationAddressPanel::layout_to_width(int width)
{
    if (width <= 0) return;
    setFixedWidth(width);
    const QMargins m = group_->contentsMargins();
    // Rows get the width left inside the group box: with a width of 300 and side margins of 9 it
    // is 300 - 9 - 9 - 8 = 274. Hidden rows are laid out too, so they fit when shown later.
    for (int i = 0; i < max_rows; ++i) rows_->row(i)->layout_to_width(width - m.left() - m.right() - 8);
}

void DALIDestinationAddressPanel::enable_controls() { rows_->enable_rows(); }

void DALIDestinationAddressPanel::disable_controls() { rows_->disable_rows(); }
