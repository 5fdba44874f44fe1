/*
 * Shows the document's networks, groups and devices as a tree, and turns clicks, keys, menus and
 * drags there into model changes and bus commands. Rows carry ids in model roles, and commands
 * look their objects up again by those ids, so a row does not keep a device or network alive. The
 * delegate colours the text and paints badges; menu_entries offers commands that run_command
 * carries out, mostly ending in a refresh that tells the selection listener. Localize shares a bus
 * token, repeat frames and two timers between selection changes and ticks. install_device_tree
 * registers the factory and hooks through which other windows reach the tree.
 */
#include "configurator/tree/device_tree.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <map>
#include <mutex>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/flash_browser_model.h"
#include "configurator/firmware/picture_resources.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_dialogs.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/features.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/tree/internet_lookups.h"
#include "configurator/tree/network_mapping.h"
#include "configurator/tree/tree_badge_sources.h"
#include "configurator/tree/tree_connect.h"
#include "configurator/tree/tree_network_commands.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"
#include "platform/logging/logger.h"
#include "platform/system/process.h"

namespace {

// The two group kinds share menus, dropping and deletion, but the network keeps separate names and
// in-use marks for them, so code that writes to the network must still tell them apart.
bool is_group_kind(int kind) { return kind == tree_kind::gear_group || kind == tree_kind::control_group; }

// How a status badge is drawn: a code-drawn picture of the picture set when
// it has one, else the glyph on the fill.
struct badge_look {
    // Position of the badge in the badges_role mask; it also decides the drawing order from left
    // to right.
    int bit;
    int picture;  // 0: none
    // UTF-8 text, decoded with fromUtf8 when the badge is built, because entries such as × and ±
    // are not plain ASCII.
    const char* glyph;
    QColor fill;
};
// Find entries by bit and not by array position: bit 12 sits at index 8. Bits 8 to 11 have no
// entry because badges_of labels those with group numbers taken from the row.
const badge_look badge_looks[] = {
    {0, 22, "F", QColor(40, 140, 60)},     {1, 19, "i", QColor(255, 128, 0)},
    {2, 20, "A", QColor(255, 0, 0)},       {3, 21, "A", QColor(192, 192, 192)},
    {4, 41, "+", QColor(40, 160, 60)},     {5, 42, "-", QColor(128, 128, 128)},
    {6, 0, "×", QColor(200, 40, 40)},      {7, 0, "G", QColor(60, 110, 190)},
    {12, 0, "C", QColor(60, 110, 190)},    {13, 0, "D", QColor(60, 110, 190)},
    {14, 0, "±", QColor(220, 120, 0)},
};


// Text colours and the badges at the right end of each row.
class tree_item_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Pixels left free after each badge and again at the right edge of the row; shown_option also
    // keeps this distance between the text and the first badge.
    static constexpr int badge_gap = 2;

    // The item pictures: squares of the picture strip (886 on screens above
    // 96 dpi, else 888); none when the picture set lacks the strip.
    const QIcon* item_icon(int index) const
    {
        // A negative index means that the row has no picture, and the option then keeps whatever
        // the base class put there.
        if (index < 0) return nullptr;
        // The flag goes up before the load is tried, so a picture set without the strip costs one
        // failed load and not one per painted row.
        if (!strip_loaded_) {
            strip_loaded_ = true;
            const QScreen* screen = QGuiApplication::primaryScreen();
            // The mean of both directions decides: 120 by 122 gives 121 and picks strip 886.
            // Without a screen the value is 96, which is not above the limit, so 888 is taken.
            const double dpi = screen ? (screen->physicalDotsPerInchX() + screen->physicalDotsPerInchY()) / 2 : 96;
            if (auto strip = load_bitmap_from_pictdata_resource(dpi > 96 ? 886 : 888); strip && !strip->isNull())
                strip_ = *strip;
        }
        const int side = strip_.height();
        // The squares are as wide as the strip is high. A strip 16 high and 160 wide holds indexes
        // 0 to 9; index 10 would need 176 pixels and gives null. A strip that failed to load has
        // height 0 and is caught by the first test.
        if (side <= 0 || (index + 1) * side > strip_.width()) return nullptr;
        auto it = icons_.find(index);
        if (it == icons_.end())
            it = icons_.emplace(index, QIcon(QPixmap::fromImage(strip_.copy(index * side, 0, side, side)))).first;
        // The pointer stays good while further icons are added, since a std::map does not move its
        // elements on insertion.
        return &it->second;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills text, font and palette from the model first; the lines below
        // override parts of that, so the order matters.
        QStyledItemDelegate::initStyleOption(option, index);
        // While a label is edited the items keep the plain window colours.
        const auto* view = qobject_cast<const device_tree*>(parent());
        const bool editing = view && view->label_editing();
        if (const QIcon* icon = item_icon(index.data(device_tree_model::icon_role).toInt())) {
            option->icon = *icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
        // During a label edit the colour is forced to normal for all rows, and none of the
        // branches below then sets a text colour.
        const auto colour =
            editing ? tree_colour::normal : static_cast<tree_colour>(index.data(device_tree_model::colour_role).toInt());
        const bool selected = option->state & QStyle::State_Selected;
        QColor text;
        // The problem colour is the one that also shows on a selected row, in a lighter red;
        // offline and control device colours give way to the usual highlighted text.
        if (colour == tree_colour::problem)
            text = selected ? QColor(255, 50, 50) : QColor(255, 0, 0);
        else if (!selected && colour == tree_colour::offline)
            text = QColor(100, 100, 100);
        else if (!selected && colour == tree_colour::control_device)
            text = QColor(50, 50, 228);
        // A default-made QColor is invalid and stands here for keeping the palette as it is.
        if (text.isValid()) {
            option->palette.setColor(QPalette::Text, text);
            // On an unselected row the highlighted colour is written back unchanged; on a selected
            // row it takes the problem colour, because the style draws selected text with this
            // role.
            option->palette.setColor(QPalette::HighlightedText, selected ? text : option->palette.color(QPalette::HighlightedText));
        }
    }

    // A badge resolved for one row. Label and fill are used when badge_picture has no image for
    // the bit.
    struct badge {
        int bit;
        QString label;
        QColor fill;
    };
    // Collects the badges of a row from its mask and group list. With mask 0x105 and groups [3],
    // bits 0, 2 and 8 are set, which gives the labels F, A and 3. It is static because device_tree
    // asks for the count without painting.
    static std::vector<badge> badges_of(const QModelIndex& index)
    {
        std::vector<badge> out;
        const uint32_t mask = index.data(device_tree_model::badges_role).toUInt();
        const QVariantList groups = index.data(device_tree_model::groups_role).toList();
        for (const badge_look& look : badge_looks)
            if (mask >> look.bit & 1) out.push_back({look.bit, QString::fromUtf8(look.glyph), look.fill});
        // Bit 8 stands for the first entry of the group list, bit 9 for the second, up to bit 11.
        // A bit without a matching entry is left out rather than drawn empty.
        for (int bit = 8; bit < 12; ++bit)
            if (mask >> bit & 1 && bit - 8 < groups.size())
                out.push_back({bit, QString::number(groups[bit - 8].toInt()), QColor(60, 110, 190)});
        // Ascending bit order, as the row shows them.
        std::stable_sort(out.begin(), out.end(), [](const badge& a, const badge& b) { return a.bit < b.bit; });
        return out;
    }
    // Works out the strip at the right end that the badges fill; painting, text cutting and the
    // tool tip all use it and so agree. For a row 20 high with right edge 199 and three badges, a
    // badge is 15 pixels, the width 3 * 17 = 51, the left edge 199 - 51 - 2 = 146, and the strip
    // starts 2 pixels below the top.
    static QRect badge_area(const QStyleOptionViewItem& option, size_t count)
    {
        const int s = static_cast<int>(std::lround(option.rect.height() * 0.75));
        const int width = static_cast<int>(count) * (s + badge_gap);
        return QRect(option.rect.right() - width - badge_gap, option.rect.top() + (option.rect.height() - s) / 2, width, s);
    }

    // The code-drawn picture of a badge at the badge size, kept per bit and
    // size; null when the picture set has none (the glyph is drawn then).
    const QImage* badge_picture(int bit, int size) const
    {
        // Linear search is enough for this short table; a bit without an entry, such as a group
        // bit, leaves the pointer null and falls back to the label.
        const badge_look* look = nullptr;
        for (const badge_look& l : badge_looks)
            if (l.bit == bit) look = &l;
        if (!look || look->picture == 0) return nullptr;
        // The size belongs to the key because the badge size follows the row height, so a changed
        // row height gets a newly scaled picture.
        const auto key = std::make_pair(bit, size);
        auto it = pictures_.find(key);
        if (it == pictures_.end()) {
            shared_picture picture;
            draw_builtin_picture(picture, look->picture, false, QSize(size, size));
            QImage image;
            // When nothing was drawn the null image is stored all the same, so the drawing is not
            // tried again at the next paint.
            if (picture.has_image())
                image = picture.image->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            it = pictures_.emplace(key, std::move(image)).first;
        }
        // Callers see null for a stored empty image and then draw the ellipse with the label.
        // Otherwise the pointer leads into the map and must not be kept longer than the delegate.
        return it->second.isNull() ? nullptr : &it->second;
    }

    // The item's options with its text cut (ending in "…") where it would
    // run under the badges.
    QStyleOptionViewItem shown_option(const QStyleOptionViewItem& option, const QModelIndex& index, size_t badges) const
    {
        QStyleOptionViewItem shown = option;
        // The option must be filled before anything is measured: icon, font and text all influence
        // the text rectangle that the style returns.
        initStyleOption(&shown, index);
        // Without badges the text is left whole here, and shortening it is up to the style.
        if (badges == 0 || shown.text.isEmpty()) return shown;
        const QWidget* widget = shown.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
        // The style keeps a margin on each side of the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // Pixels left for the text between its left edge and the first badge. With the badges
        // starting at 146, the text at 40 and a margin of 3, that is 146 - 2 - 40 - 6 = 98.
        const int room = badge_area(option, badges).left() - badge_gap - text.left() - 2 * margin;
        // Room can be negative in a very narrow view, and the lower bound of 0 keeps the elide
        // width valid.
        if (shown.fontMetrics.horizontalAdvance(shown.text) > room)
            shown.text = shown.fontMetrics.elidedText(shown.text, Qt::ElideRight, std::max(0, room));
        return shown;
    }

    // The style paints the complete row first, selection and shortened text included; the badges
    // go on top afterwards. The badge list is built once and its size handed on, so the text is
    // cut for exactly the badges that are drawn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const std::vector<badge> list = badges_of(index);
        const QStyleOptionViewItem shown = shown_option(option, index, list.size());
        const QWidget* widget = shown.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
        if (list.empty()) return;
        const QRect area = badge_area(option, list.size());
        // The painter is shared with the other rows, so its font, pen, brush and render hints have
        // to be put back by the restore at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        int x = area.left();
        const int s = area.height();
        QFont font = option.font;
        // The label takes two thirds of the badge height, at least 6 pixels: a badge of 15 gives
        // 10, a badge of 6 would give 4 and is raised to 6.
        font.setPixelSize(std::max(6, s * 2 / 3));
        painter->setFont(font);
        for (const badge& b : list) {
            const QRect r(x, area.top(), s, s);
            if (const QImage* picture = badge_picture(b.bit, s)) {
                painter->drawImage(r, *picture);
            } else {
                // The ellipse is filled without an outline; the pen is set again afterwards
                // because the label needs one.
                painter->setPen(Qt::NoPen);
                painter->setBrush(b.fill);
                painter->drawEllipse(r);
                painter->setPen(Qt::white);
                painter->drawText(r, Qt::AlignCenter, b.label);
            }
            x += s + badge_gap;
        }
        painter->restore();
    }

    // Decides the tool tip in three steps: the badge hint when the pointer is over the badges,
    // then the full name when the row cuts it, then the default handling. True tells the view that
    // the event is dealt with.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        const std::vector<badge> list = badges_of(index);
        // The badge hint is one of the help hints the user may switch off.
        if (settings().show_help_hints && !list.empty() &&
            badge_area(option, list.size()).adjusted(-badge_gap, 0, badge_gap, 0).contains(event->pos())) {
            const QString text = badge_hint_text(index.data(device_tree_model::badges_role).toUInt(),
                                                 index.data(device_tree_model::groups_role).toList(),
                                                 tree_text_language() == 0);
            // An empty hint does not end the search; the name check below gets its turn.
            if (!text.isEmpty()) {
                QToolTip::showText(event->globalPos(), text, view);
                return true;
            }
        }
        // A name the row cannot show whole is shown whole in the tool tip.
        const QStyleOptionViewItem shown = shown_option(option, index, list.size());
        const QString full = index.data(Qt::DisplayRole).toString();
        const QWidget* widget = shown.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // Two ways of being cut: shown_option already shortened the text for the badges, or there
        // are no badges and the full name is wider than the space in which the style will draw it.
        const bool cut = shown.text != full || shown.fontMetrics.horizontalAdvance(full) > text.width() - 2 * margin;
        if (cut && !full.isEmpty()) {
            QToolTip::showText(event->globalPos(), full, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // Images by badge bit and size, with null images for bits that have no picture. The caches are
    // mutable because the const painting methods fill them on first use.
    mutable std::map<std::pair<int, int>, QImage> pictures_;
    // Tells a strip that was tried and is missing from one not tried yet; an empty strip_ alone
    // could mean either.
    mutable bool strip_loaded_ = false;
    // All item pictures side by side; it stays null when the load gave nothing.
    mutable QImage strip_;
    // Icons cut from the strip on first use, by item picture index. Indexes outside the strip
    // never get an entry.
    mutable std::map<int, QIcon> icons_;
};

// Replaces the first "%s" and leaves later ones alone; a text without one comes back unchanged.
// The inserted value is not searched, so a device name that contains "%s" does no harm.
std::wstring replace_placeholder(std::wstring text, const std::wstring& value)
{
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos) text.replace(at, 2, value);
    return text;
}

// Does the same for the first "{}", the placeholder of the message that names who holds the bus.
std::wstring format_braces(std::wstring text, const std::wstring& value)
{
    const size_t at = text.find(L"{}");
    if (at != std::wstring::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// Gives the text as the row displays it, shortened for the badges, by running the delegate's own
// calculation. The result is empty for an invalid index or when another delegate is installed.
QString device_tree::shown_text(const QModelIndex& index) const
{
    auto* delegate = dynamic_cast<tree_item_delegate*>(itemDelegate());
    if (!delegate || !index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The width decides where the text is cut, so the option needs the row's actual rectangle
    // before shown_option runs.
    option.rect = visualRect(index);
    return delegate->shown_option(option, index, tree_item_delegate::badges_of(index).size()).text;
}

// The rectangle is in viewport coordinates, like visualRect, and is empty for an invalid index or
// a row without badges.
QRect device_tree::badge_rect(const QModelIndex& index) const
{
    const size_t count = index.isValid() ? tree_item_delegate::badges_of(index).size() : 0;
    if (count == 0) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return tree_item_delegate::badge_area(option, count);
}

// Builds the model and fills the function members with their defaults: message boxes, file
// dialogs, the interface chooser and the monitor start. The code below calls these members instead
// of opening such windows directly, so replacing one changes the behaviour for the whole tree.
device_tree::device_tree(CDALIPresdanDoc& doc, QWidget* parent)
    : QTreeView(parent), doc_(doc), model_(new device_tree_model(doc.list, this))
{
    model_->badge_sources = program_tree_badge_sources();
    // The hook is looked up when a read is requested and not now, so it may be installed after the
    // tree was made.
    read_requested = [this] {
        if (const auto& post = device_tree_view_hooks().post_read_command) post(window());
    };
    setObjectName("device_tree");
    setHeaderHidden(true);
    // Lets the view measure one row and use that height for all of them; badge sizes come from the
    // row height and are therefore equal throughout.
    setUniformRowHeights(true);
    setIndentation(16);
    setModel(model_);
    setItemDelegate(new tree_item_delegate(this));
    // Editing starts with the platform's edit key or a click on the row that is already selected,
    // so a first click only selects.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A plain drag means a move; the drop handler gets a separate copy flag and keeps the source
    // membership or device when it is set.
    setDefaultDropAction(Qt::MoveAction);

    // The second button, No, is the default, so pressing Enter by reflex does not confirm a
    // deletion or a close. Any answer other than Yes counts as a refusal.
    ask_yes_no = [this](const std::wstring& q) { return app_message_box(q, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, 0, this) == IDYES; };
    show_message = [this](const std::wstring& t, bool error) {
        app_message_box(t, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION), 0, this);
    };
    // An empty result means that the user cancelled, and the callers then stop without a message.
    choose_settings_file = [this](bool save) -> std::optional<std::filesystem::path> {
        const QString filter = QStringLiteral("Device settings(*.xds);;All files (*.*)");
        const QString path = save ? QFileDialog::getSaveFileName(this, {}, {}, filter)
                                  : QFileDialog::getOpenFileName(this, {}, {}, filter);
        if (path.isEmpty()) return std::nullopt;
        std::filesystem::path p = path.toStdWString();
        // Only a save adds the extension, and only when the name has none: "lamp" becomes
        // "lamp.xds" while "lamp.cfg" stays as typed.
        if (save && p.extension().empty()) p += ".xds";
        return p;
    };

    // Handed to import_device_settings, which calls back with the sections it can offer. No value
    // means cancel, which differs from accepting with nothing ticked.
    choose_import_sections = [this](const std::vector<parameter_section>& offered)
        -> std::optional<std::vector<parameter_section>> {
        import_options_dialog dialog(this);
        dialog.set_sections(offered);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.get_sections();
    };
    // Reads doc_.changed at each call, so a handler set on the document later is still reached.
    networks_changed = [this] {
        if (doc_.changed) doc_.changed();
    };
    run_network_dialog = [this](int command, const std::shared_ptr<CDALINetwork>& network) {
        return run_network_dialog_default(command, network);
    };
    // A result of zero or less from the selection counts as no choice and gives null; otherwise
    // the caller shares ownership of the new interface.
    choose_interface = []() -> std::shared_ptr<Braxmoor> {
        auto chosen = std::make_shared<Braxmoor>();
        if (chosen->select_interface(settings().language_id == 0 ? 1 : 0) <= 0) return nullptr;
        return chosen;
    };
    // The first entry is the program and the rest are its arguments: a list of three runs the
    // first with two arguments. The process is detached with its standard streams closed off, and
    // true means only that it could be started.
    start_monitor = [](const std::vector<std::string>& arguments) {
        if (arguments.empty()) return false;
        platform::spawn_options options;
        options.detach = true;
        options.null_stdio = true;
        return platform::spawn_process(arguments.front(), {arguments.begin() + 1, arguments.end()}, options).has_value();
    };
    // The model calls this when a label edit ends, so typed names reach the document through
    // rename_item.
    model_->rename = [this](const QModelIndex& index, const std::wstring& text) { rename_item(index, text); };
    // The model asks this about a possible target; drop asks can_drop again, because time passes
    // between the question and the act.
    model_->can_drop_device = [this](uint32_t id, int kind, int group, const QModelIndex& target) {
        return can_drop(id, kind, group, target);
    };
    model_->drop_device = [this](uint32_t id, uint32_t, int kind, int group, const QModelIndex& target, bool copy) {
        // Leave the view's drag loop before the drop asks or sends.
        const QPersistentModelIndex keep(target);
        // The queued call runs once the event loop is back in control. The persistent index
        // follows the target row through model changes meanwhile, and if the row has gone the drop
        // is given up.
        QMetaObject::invokeMethod(
            this, [this, id, kind, group, keep, copy] { if (keep.isValid()) drop(id, kind, group, keep, copy); },
            Qt::QueuedConnection);
    };
    // A network that comes into the tree stays closed; multi-line gateways,
    // PLC controllers and display gateways open onto their lines.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Only rows at the top level are considered; a valid parent means that lines, folders or
        // devices were added below an existing item.
        if (parent.isValid()) return;
        for (int r = first; r <= last; ++r) {
            const QModelIndex item = model_->index(r, 0);
            const int kind = model_->kind_of(item);
            if (kind == tree_kind::gateway || kind == tree_kind::plc || kind == tree_kind::websocket) expand(item);
        }
    });

    // Children of the tree, so that they are found by their names.
    blink_timer_.setParent(this);
    blink_timer_.setObjectName("localize_blink_timer");
    // One tick changes the light from on to off or back, so a complete blink lasts 1400 ms.
    blink_timer_.setInterval(700);
    connect(&blink_timer_, &QTimer::timeout, this, [this] { blink(); });
    identify_timer_.setParent(this);
    identify_timer_.setObjectName("localize_identify_timer");
    // Repeats a running identification every 9 seconds; identify_again stops the timer and lets
    // localize start it anew.
    identify_timer_.setInterval(9000);
    connect(&identify_timer_, &QTimer::timeout, this, [this] { identify_again(); });
}

// The timers stop before the token goes, so no tick can come between and find the bus already
// given up.
device_tree::~device_tree()
{
    stop_localize_timers();
    localize_token_.reset();
}

// Rereads the model and tells the selection listener once, even when the current item did not
// change, because its data may have.
void device_tree::refresh()
{
    logging::log(4, "Device tree: refresh start");
    model_->refresh();
    // A tree without a current item gets its first top-level item, opened. The flag keeps
    // currentChanged from asking may_change or notifying in the middle, since the notification
    // follows at the end.
    if (!currentIndex().isValid() && model_->rowCount() > 0) {
        reverting_ = true;
        setCurrentIndex(model_->index(0, 0));
        reverting_ = false;
        expand(model_->index(0, 0));
    }
    logging::log(4, "Device tree: refresh end");
    if (selection_changed) selection_changed();
}

// Finds the network by the id stored in the row, so the answer reflects the document at the time
// of the call. It is null for an invalid item.
std::shared_ptr<CDALINetwork> device_tree::network_of(const QModelIndex& item) const
{
    if (!item.isValid()) return nullptr;
    return model_->network_by_id(item.data(device_tree_model::network_role).toUInt());
}

std::shared_ptr<CDALINetwork> device_tree::get_selected_network() const { return network_of(currentIndex()); }

std::shared_ptr<CDALIDevice> device_tree::get_selected_device() const
{
    // The row's kind is tested before its device id is used, so group folders and networks give
    // null here.
    const QModelIndex item = currentIndex();
    const int kind = model_->kind_of(item);
    // A parts folder stands for its first unit.
    if (kind != tree_kind::device && kind != tree_kind::parts_folder) return nullptr;
    return model_->device_by_id(item.data(device_tree_model::device_role).toUInt());
}

// Describes the selection by kind and ids instead of pointers, so the record can be kept across a
// refresh. An invalid selection gives a default record.
tree_item_record device_tree::selected_record() const
{
    const QModelIndex item = currentIndex();
    if (!item.isValid()) return {};
    tree_item_record record{item.data(device_tree_model::kind_role).toInt(),
                            item.data(device_tree_model::network_role).toUInt(),
                            item.data(device_tree_model::device_role).toUInt()};
    // A group folder's id is its group number.
    if (record.kind == tree_kind::gear_group || record.kind == tree_kind::control_group)
        record.group = item.data(device_tree_model::id_role).toUInt();
    return record;
}

// Goes through setCurrentIndex and so through currentChanged, with the same question and
// notification as a click. An unknown id leaves the selection as it was.
void device_tree::select_network(uint32_t network_id)
{
    const QModelIndex item = model_->find_network_item(network_id);
    if (item.isValid()) setCurrentIndex(item);
}

// True says that the item was found and made current; may_change can still send the selection back
// a moment later through the queued revert.
bool device_tree::select_device(uint32_t device_id)
{
    const QModelIndex item = model_->find_device_item(device_id);
    if (!item.isValid()) return false;
    scrollTo(item);
    setCurrentIndex(item);
    return true;
}

// Runs for every change of the current item, by mouse, keyboard or code. It first lets may_change
// refuse, then moves a running localize to the new item, then notifies.
void device_tree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Set while the tree itself moves the selection; without this test the way back would ask the
    // user a second time.
    if (reverting_) return;
    if (previous.isValid() && current != previous && may_change && !may_change()) {
        // Stays set until the queued step has run, so the return to the old item raises neither
        // the question nor a notification. The view is still in the middle of its own change here,
        // which is why the return is queued.
        reverting_ = true;
        const QPersistentModelIndex back(previous);
        QMetaObject::invokeMethod(
            this, [this, back] {
                if (back.isValid()) setCurrentIndex(back);
                reverting_ = false;
            },
            Qt::QueuedConnection);
        return;
    }
    if (localize_) {
        // The old item is stopped before the new one starts. The token survives between the two
        // calls, so on the same bus nobody else can take it in the gap.
        localize(localized_, false);
        localized_ = current;
        localize(current, true);
    }
    if (selection_changed) selection_changed();
}

// ---- context menu and commands ----

std::vector<device_tree::menu_entry> device_tree::menu_entries(const QModelIndex& item) const
{
    std::vector<menu_entry> out;
    // An empty list means no menu at all, since contextMenuEvent returns on it. Turning off
    // editing_enabled therefore removes all commands.
    if (!model_->editing_enabled || !item.isValid()) return out;
    auto add = [&](int command, unsigned text) { out.push_back({command, tree_string(text)}); };
    auto sep = [&] { out.push_back({tree_command::separator, {}}); };
    switch (model_->kind_of(item)) {
    case tree_kind::device: {
        const auto device = model_->device_by_id(item.data(device_tree_model::device_role).toUInt());
        // A slave bridge gets no entries, and neither does a row whose device can no longer be
        // found.
        if (!device || device->is_slave_bridge()) break;
        add(tree_command::rename, tree_text::rename);
        sep();
        add(tree_command::hide, tree_text::hide);
        add(tree_command::delete_address, tree_text::delete_address);
        add(tree_command::dali_reset, tree_text::dali_reset);
        add(tree_command::dali_reset_delete, tree_text::dali_reset_delete);
        if (const auto& can = tree_command_hooks().can_restore_delivery_state;
            can && tree_command_hooks().restore_delivery_state && can(*device))
            out.push_back({tree_command::restore_delivery_state, tree_builtin_text(126)});
        sep();
        // Offered only where the device is shown beneath a group folder, because that folder tells
        // run_command which group to leave.
        if (is_group_kind(model_->kind_of(item.parent())) && device_group_mask(*device) != 0)
            add(tree_command::remove_from_group, tree_text::remove_from_group);
        if (device->is_offline())
            add(tree_command::bring_online, tree_text::bring_online);
        else
            add(tree_command::set_offline, tree_text::set_offline);
        // Needs a master bridge of this type and an installed filter function; without either the
        // entry is left out rather than shown disabled.
        if (device->is_type_441_bridge() && device->is_master_bridge() && tree_command_hooks().update_master_bridge_filters)
            add(tree_command::sync_bridge, tree_text::sync_bridge);
        if (device->settings) {
            sep();
            add(tree_command::export_settings, tree_text::export_settings);
            add(tree_command::import_settings, tree_text::import_settings);
        }
        break;
    }
    case tree_kind::gear_group:
    case tree_kind::control_group:
        add(tree_command::rename, tree_text::rename);
        // A group folder can be removed only while it has no rows; delete_item makes the same test
        // again, as the Delete key does not pass through this menu.
        if (model_->rowCount(item) == 0) {
            sep();
            add(tree_command::remove, tree_text::remove);
        }
        break;
    default: {
        const int kind = model_->kind_of(item);
        if (!tree_kind::is_network(kind)) break;
        const auto network = network_of(item);
        network_menu_facts facts;
        facts.kind = kind;
        // Either the tree's own function or the shared hook is enough. run_command tries them in
        // the same order.
        facts.add_offline = add_offline_device || device_tree_view_hooks().add_offline_device;
        facts.debug_helpers = settings().allow_debug_helpers;
        if (network) {
            std::vector<std::shared_ptr<CDALINetwork>> networks;
            {
                // The shared pointers are copied under the mutex and the lock is released at once,
                // so the counting below works on a stable list without blocking others.
                std::lock_guard guard(doc_.list.mutex);
                networks = doc_.list.networks;
            }
            facts.node_kind = network->get_node_kind();
            facts.bus_count = document_bus_count(networks);
            facts.offline = network->is_offline();
            facts.flash_feature = model_->badge_sources.has_flash && model_->badge_sources.has_flash(*network);
            // The cast gives null for other kinds of interface; the monitor is offered only for
            // this kind and only when its port id is not zero.
            const auto* server = network->bus_interface ? dynamic_cast<const Braxmoor*>(network->bus_interface.get()) : nullptr;
            facts.monitor = server && server->port_id() != 0;
            // The inner function runs at once, and only when settings exist. Its mask is thrown
            // away: what counts is whether the settings can report groups at all.
            facts.gateway_groups = network->settings && [&] {
                uint32_t mask = 0;
                return network->settings->get_groups(mask);
            }();
        } else if (!tree_kind::is_container(kind)) {
            break;
        }
        // network_menu_commands decides which entries appear and in what order; this loop only
        // attaches the texts, and commands it does not know are dropped.
        for (int command : network_menu_commands(facts)) {
            switch (command) {
            case tree_command::separator: sep(); break;
            case tree_command::rename: add(command, tree_text::rename); break;
            case tree_command::new_group: add(command, tree_text::new_group); break;
            case tree_command::export_settings: add(command, tree_text::export_settings); break;
            case tree_command::add_offline_device: add(command, tree_text::add_offline_device); break;
            case tree_command::change_bus: add(command, tree_text::change_bus); break;
            case tree_command::set_instance: add(command, tree_text::set_instance); break;
            case tree_command::bridge_params: add(command, tree_text::bridge_params); break;
            case tree_command::close: out.push_back({command, tree_builtin_text(122)}); break;
            case tree_command::connect_to:
                // Skipping an entry here can leave two separators side by side, which the tidying
                // below removes.
                if (choose_interface) out.push_back({command, tree_builtin_text(125)});
                break;
            case tree_command::reconnect: out.push_back({command, tree_builtin_text(124)}); break;
            case tree_command::format_flash: out.push_back({command, tree_builtin_text(123)}); break;
            case tree_command::open_monitor: out.push_back({command, tree_builtin_text(121)}); break;
            default: break;
            }
        }
        // A container shown through one of its lines names no network: it
        // offers nothing that would need one.
        if (!network) out.clear();
        break;
    }
    }
    // No separator twice in a row (an entry between them may be left out).
    std::vector<menu_entry> tidy;
    // Separators at the start fall away too, because the new list is still empty then. For
    // separator, rename, separator, separator, close, separator the result is rename, separator,
    // close, once the loop further down has cut the end.
    for (auto& e : out)
        if (e.command != tree_command::separator || (!tidy.empty() && tidy.back().command != tree_command::separator))
            tidy.push_back(std::move(e));
    out = std::move(tidy);
    while (!out.empty() && out.back().command == tree_command::separator) out.pop_back();
    return out;
}

void device_tree::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key acts on the current item, a right click on the item under the pointer, which
    // need not be the selected one.
    QModelIndex item = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    const std::vector<menu_entry> entries = menu_entries(item);
    if (entries.empty()) return;
    QMenu menu(this);
    for (const menu_entry& e : entries) {
        if (e.command == tree_command::separator) {
            menu.addSeparator();
            continue;
        }
        QString text = QString::fromStdWString(e.text);
        text.replace(QLatin1Char('\t'), QStringLiteral("\t"));
        menu.addAction(text)->setData(e.command);
    }
    // The menu runs its own event loop, in which a refresh may remove the row. The persistent
    // index then turns invalid and the choice is dropped.
    const QPersistentModelIndex keep(item);
    QPoint at = event->globalPos();
    // A menu opened by key appears at the middle of the current row, since the pointer may be
    // anywhere.
    if (event->reason() == QContextMenuEvent::Keyboard) at = viewport()->mapToGlobal(visualRect(item).center());
    if (QAction* chosen = menu.exec(at); chosen && keep.isValid()) run_command(chosen->data().toInt(), keep);
}

// F5 asks for a read when the key is released; automatic repeats of a held key and releases during
// a label edit go to the base class instead.
void device_tree::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 && !event->isAutoRepeat() && state() != QAbstractItemView::EditingState) {
        if (read_requested) read_requested();
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

// One flag for the whole program, raised by select_by_id and lowered about 10 ms later. It is
// atomic so that another thread can watch for the end of a posted selection.
std::atomic<bool>& tree_selection_done()
{
    static std::atomic<bool> done{false};
    return done;
}

// The low byte of what chooses the kind of item and the next byte carries the group number: a
// group kind combined with 5 << 8 asks for the folder of group 5 in network id. The result tells
// whether the item was found.
bool device_tree::select_by_id(unsigned what, uint32_t id)
{
    QModelIndex item;
    switch (what & 0xFF) {
    case tree_select::device: item = model_->find_device_item_in_group(id, 0, -1); break;
    case tree_select::network: item = model_->find_network_item(id); break;
    case tree_select::gear_group:
        item = model_->find_group_folder(id, tree_kind::gear_group, static_cast<int>(what >> 8 & 0xFF));
        break;
    case tree_select::control_group:
        item = model_->find_group_folder(id, tree_kind::control_group, static_cast<int>(what >> 8 & 0xFF));
        break;
    // An unknown kind leaves at once without raising the done flag, unlike an id that is merely
    // not in the tree.
    default: return false;
    }
    if (item.isValid()) {
        scrollTo(item);
        // The property view is told within; the flag follows it.
        setCurrentIndex(item);
    }
    // Only the last raise lowers the flag: each one lasts its 10 ms.
    static unsigned raised = 0;
    // With calls at 0 ms and 4 ms the first timer fires at 10 ms, finds 2 instead of its own 1 and
    // does nothing; the second fires at 14 ms and lowers the flag.
    const unsigned this_raise = ++raised;
    // Raised even when no item was found, so a waiting caller is released in that case as well.
    tree_selection_done() = true;
    QTimer::singleShot(10, this, [this_raise] {
        if (this_raise == raised) tree_selection_done() = false;
    });
    return item.isValid();
}

// Returns before anything is selected; the work happens when the tree's event loop reaches it. A
// caller that has to know the end can watch tree_selection_done.
void device_tree::post_select_by_id(unsigned what, uint32_t id)
{
    QMetaObject::invokeMethod(this, [this, what, id] { select_by_id(what, id); }, Qt::QueuedConnection);
}

// Delete acts only without modifiers and outside a label edit, where the key belongs to the text.
// delete_item does its own checks and asks before it removes a device.
void device_tree::keyPressEvent(QKeyEvent* event)
{
    if (state() != QAbstractItemView::EditingState && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        delete_item(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Turns a command's outcome into a message. Success, a missing device and an unsupported command
// stay silent, while a busy bus is reported with the name of its holder.
void device_tree::report(const command_outcome& outcome)
{
    switch (outcome.result) {
    case command_result::done: return;
    case command_result::no_short_address: show_message(tree_string(tree_text::no_short_address), true); return;
    case command_result::busy:
        show_message(format_braces(tree_builtin_text(152), utf8_to_wstring(outcome.holder)), true);
        return;
    case command_result::bus_failed: show_message(tree_string(tree_text::bus_failed), true); return;
    case command_result::no_device:
    case command_result::not_supported: return;
    }
}

// Common end of commands that changed the document: mark it modified, then refresh, which also
// notifies the selection listener.
void device_tree::after_model_change()
{
    doc_.set_modified(true);
    refresh();
}

// Renames a gateway on the device itself or, when that cannot be reached now, in its settings.
// Other network types are ignored.
void device_tree::rename_gateway(CDALINetwork& network, const std::wstring& text)
{
    auto* gateway = dynamic_cast<DALIHollin*>(&network);
    if (!gateway) return;
    // The gateway keeps 29 bytes of its name.
    const std::string bytes = gateway_name_bytes(text);
    // Converted back from the shortened bytes, so the tree shows what the gateway can store and a
    // name differing only past the limit counts as unchanged.
    const std::wstring name = utf8_to_wstring(bytes);
    if (name == gateway->name) return;
    if (gateway->is_offline() || batch_read_active) {
        // Written with the gateway's settings later (a read-all run holds
        // the link meanwhile).
        if (auto* s = dynamic_cast<DALIHollinSettings*>(gateway->settings.get())) {
            auto& field = s->system_info.bytes;
            // The whole name field is cleared first; otherwise "Hall" written over "Hallway" would
            // still read "Hallway".
            std::fill(field.begin(), field.begin() + hollin_system_info::name_bytes, uint8_t{0});
            std::copy(bytes.begin(), bytes.end(), field.begin());
            s->validity.set(0);
        }
    } else if (!hollin_write_name(*gateway, bytes)) {
        return;  // the gateway keeps its name
    }
    // Reached only after the name was put into the settings path or accepted by the gateway, so a
    // refused write leaves name and document untouched.
    gateway->set_name(name);
    doc_.set_modified(true);
}

// Default for run_network_dialog. True means that the caller has to announce changed networks; a
// cancelled dialog or an unsuitable network gives false.
bool device_tree::run_network_dialog_default(int command, const std::shared_ptr<CDALINetwork>& network)
{
    switch (command) {
    case tree_command::change_bus: {
        if (!network) return false;
        std::vector<std::shared_ptr<CDALINetwork>> networks;
        {
            // Copies the list under the lock and lets go before the dialog opens, since a dialog
            // can stay open for a long time.
            std::lock_guard guard(doc_.list.mutex);
            networks = doc_.list.networks;
        }
        NetworkMappingDialog dialog(network, networks, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The choice comes back as an id and is looked up again, because the network may have left
        // the document while the dialog was open. Picking the same network is no change.
        const auto chosen = doc_.list.find_network_by_id(dialog.chosen_network_id());
        if (!chosen || chosen == network) return false;
        // The configuration moves to the chosen bus.
        network->swap_with(chosen);
        doc_.set_modified(true);
        return true;
    }
    case tree_command::set_instance: {
        // Only multi-line gateways have the instance setting; for anything else the dialog is not
        // opened.
        if (!network || network->get_node_kind() != node_kind::multi_line_gateway) return false;
        DALIHollinInstanceSetDialog dialog(network.get(), this);
        return dialog.exec() == QDialog::Accepted;
    }
    case tree_command::bridge_params: {
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Zephal2 Bridge debug parameters"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Total packet timeout:"), &dialog));
        auto* edit = new QLineEdit(QString::number(settings().max_query_timeout), &dialog);
        edit->setObjectName("max_query_timeout");
        row->addWidget(edit);
        row->addWidget(new QLabel(QStringLiteral("ms"), &dialog));
        layout->addLayout(row);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // The function captures locals by reference, which holds because exec below does not
        // return before the dialog has closed.
        connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            bool ok = false;
            // Spaces around the number are accepted, so " 500 " gives 500, but "500ms" is refused
            // and the dialog stays open with the text as typed.
            const int value = edit->text().trimmed().toInt(&ok);
            if (!ok) {
                show_message(L"Wrong parameter!", true);
                return;
            }
            settings().max_query_timeout = value;
            save_debug_settings();
            dialog.accept();
        });
        return dialog.exec() == QDialog::Accepted;
    }
    default: return false;
    }
}

// Closes the network of the current item without asking; the close command in run_command is the
// path with the question. False means that no network is selected.
bool device_tree::close_current_network()
{
    auto network = network_of(currentIndex());
    if (!network) return false;
    // A line closes with the gateway the document holds.
    if (!doc_.list.find_network_by_id(network->id))
        if (auto container = device_tree_model::container_of(*network)) network = container;
    // Localize has to end while the network and its interface are still in place, because stopping
    // sends frames through them. The test also covers localizing one line of the gateway that is
    // being closed.
    if (localize_network_ && (localize_network_ == network || device_tree_model::container_of(*localize_network_) == network))
        set_localize_mode(false);
    // The interface leaves the repository before the network leaves the document, for otherwise
    // the next network refresh would bring the bus back.
    if (network->bus_interface) DALIInterfacesRepository::instance().remove_interface(network->bus_interface);
    doc_.remove_network(network->id);
    doc_.set_modified(true);
    networks_have_changed();
    return true;
}

// Listeners hear of the change first, then the tree is rebuilt, so whatever they alter in the
// document already shows in this refresh.
void device_tree::networks_have_changed()
{
    if (networks_changed) networks_changed();
    refresh();
}

// Carries out one menu command on an item. The device is looked up here once and is null for other
// kinds of row, so device commands simply end on those.
void device_tree::run_command(int command, const QModelIndex& item)
{
    if (!item.isValid()) return;
    const int kind = model_->kind_of(item);
    const auto device = kind == tree_kind::device ? model_->device_by_id(item.data(device_tree_model::device_role).toUInt())
                                                  : nullptr;
    // Covers all commands, since any that talks to the bus may be aborted halfway by an exception.
    try {
        switch (command) {
        case tree_command::rename:
            setCurrentIndex(item);
            // Only opens the editor; the typed text arrives later at rename_item by way of the
            // model.
            edit(item);
            break;
        case tree_command::remove:
        case tree_command::delete_address: delete_item(item); break;
        case tree_command::new_group: {
            const uint32_t network_id = item.data(device_tree_model::network_role).toUInt();
            const int g = model_->lowest_free_group(network_id, tree_kind::gear_group);
            // A negative number means that no group is free, and the document is marked as
            // modified only when a folder was really added.
            if (g >= 0 && model_->add_group_folder(network_id, tree_kind::gear_group, g)) doc_.set_modified(true);
            break;
        }
        case tree_command::remove_from_group: {
            // The group comes from the folder above the row, not from the device, which may belong
            // to several groups.
            const QModelIndex folder = item.parent();
            if (!device || !is_group_kind(model_->kind_of(folder))) break;
            const int group = folder.data(device_tree_model::id_role).toInt();
            const command_outcome outcome = remove_device_from_group(*device, group);
            if (outcome.result == command_result::bus_failed)
                show_message(tree_string(tree_text::group_write_failed), true);
            else
                report(outcome);
            // Refreshes after a failure too, so the tree shows what the model now holds.
            after_model_change();
            break;
        }
        case tree_command::export_settings: {
            // A device, or a multi-line gateway with its settings.
            std::shared_ptr<CDALIDevice> node = device;
            // Of the network rows only a gateway can stand in for the device; others leave the
            // node empty and the command ends.
            if (!node && kind == tree_kind::gateway) node = network_of(item);
            if (!node || !export_node_settings_allowed(*node)) break;
            // Edits on the open page that were not yet taken over would be missing from the file,
            // so the user is told and nothing is written.
            if (const auto& unsaved = tree_command_hooks().page_has_unsaved_changes; unsaved && unsaved(*node)) {
                show_message(tree_string(tree_text::unsaved_changes), true);
                break;
            }
            const auto path = choose_settings_file(true);
            if (!path) break;
            if (!export_device_settings_file(*node, *path)) show_message(tree_string(tree_text::export_failed), true);
            break;
        }
        case tree_command::import_settings: {
            if (!device) break;
            const auto path = choose_settings_file(false);
            if (!path) break;
            // Selecting comes before the import, so the page change it causes does not fall after
            // the new values are in place.
            setCurrentIndex(item);
            const import_result r = import_device_settings(*device, *path, choose_import_sections);
            // Cancelling the section dialog ends the command without a message and without marking
            // the document.
            if (r == import_result::cancelled) break;
            if (r == import_result::too_large)
                show_message(tree_string(tree_text::file_too_large) + L"\n" + tree_builtin_text(90), true);
            else if (r != import_result::done)
                show_message(tree_builtin_text(90), true);
            else {
                // The next selection would read the device and replace what
                // was just imported: the user may switch that off now.
                if (settings().read_devices_on_select) {
                    if (ask_yes_no(tree_builtin_text(91))) settings().read_devices_on_select = 0;
                } else {
                    show_message(tree_builtin_text(92), false);
                }
                // Settings may be absent, so they are tested before the mark is set; the tree mark
                // on the device is set either way.
                if (device->settings) device->settings->set_read_required();
                device->tree_changed = true;
                after_model_change();
            }
            break;
        }
        case tree_command::hide: {
            if (!device) break;
            // Takes the device out of the model only. Unlike delete_item, nothing is asked and no
            // address command is issued.
            if (const auto parent = device->get_parent()) parent->remove_sub_device(device, false);
            after_model_change();
            break;
        }
        case tree_command::dali_reset:
        case tree_command::dali_reset_delete: {
            if (!device) break;
            const command_outcome outcome = reset_device(*device);
            report(outcome);
            // The deletion follows only a successful reset, and delete_item still asks its own
            // question, so the user can keep the device at that point.
            if (outcome.ok() && command == tree_command::dali_reset_delete) delete_item(item);
            break;
        }
        case tree_command::close: {
            const uint32_t network_id = item.data(device_tree_model::network_role).toUInt();
            if (!ask_yes_no(tree_string(tree_text::close_question))) break;
            // Done before the interface is removed, because ending the mode sends stop frames to
            // that bus.
            if (localize_network_ && localize_network_->id == network_id) set_localize_mode(false);
            // The interface goes too, or the next refresh of the networks
            // would bring the bus back.
            if (const auto network = model_->network_by_id(network_id); network && network->bus_interface)
                DALIInterfacesRepository::instance().remove_interface(network->bus_interface);
            doc_.remove_network(network_id);
            after_model_change();
            networks_have_changed();
            break;
        }
        case tree_command::restore_delivery_state: {
            const auto& restore = tree_command_hooks().restore_delivery_state;
            if (!device || !restore || !ask_yes_no(tree_string(tree_text::restore_question))) break;
            const bool ok = restore(*device);
            show_message(tree_string(ok ? tree_text::restore_done : tree_text::restore_failed), !ok);
            // Only this device's row is updated, so the listener has to be told separately;
            // refresh would have done both.
            model_->update_device(device->id);
            if (selection_changed) selection_changed();
            break;
        }
        case tree_command::sync_bridge: {
            if (!device) break;
            const command_outcome outcome = sync_master_bridge_filters(*device);
            // A busy bus gets its own plain text here rather than the message with the holder's
            // name that report would show.
            if (outcome.result == command_result::busy)
                show_message(tree_string(tree_text::bus_busy), true);
            else
                show_message(tree_string(outcome.ok() ? tree_text::sync_bridge_done : tree_text::sync_bridge_failed),
                             !outcome.ok());
            break;
        }
        case tree_command::change_bus:
        case tree_command::set_instance: {
            const auto network = network_of(item);
            // The document is announced as changed only when the dialog returned true, so
            // cancelling costs no refresh.
            if (network && run_network_dialog && run_network_dialog(command, network)) networks_have_changed();
            break;
        }
        case tree_command::bridge_params: {
            // The result is ignored: this dialog changes a program setting and no network, so the
            // tree has nothing to rebuild.
            if (run_network_dialog) run_network_dialog(command, network_of(item));
            break;
        }
        case tree_command::connect_to: {
            const auto network = network_of(item);
            if (!network || !choose_interface) break;
            connect_environment env;
            env.choose_interface = choose_interface;
            env.tell = [this](const std::wstring& text) { show_message(text, true); };
            env.replace_network = [this](const std::shared_ptr<CDALINetwork>& old_network,
                                         const std::shared_ptr<CDALINetwork>& replacement) {
                // The replacement takes the old network's place in the list, so the order in the
                // tree is kept. The lock covers the whole search because others read the list
                // under the same mutex.
                std::lock_guard guard(doc_.list.mutex);
                for (auto& n : doc_.list.networks)
                    if (n == old_network) n = replacement;
            };
            // The library's open calls block until the gateway answers.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool changed = connect_network_to(network, env);
            QApplication::restoreOverrideCursor();
            if (changed) {
                // A localize that ran on the replaced network ends here; its token belongs to the
                // old interface and must not be kept for the new network.
                if (localize_network_ == network) set_localize_mode(false);
                doc_.set_modified(true);
                networks_have_changed();
            }
            break;
        }
        case tree_command::reconnect: {
            const auto network = network_of(item);
            if (!network) break;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // No value and a negative value both count as no change here; only zero or more leads
            // to the announcement below.
            const std::optional<int> result = reconnect_network(*network);
            QApplication::restoreOverrideCursor();
            // A multi-line gateway's reconnect changes no network.
            if (result && *result >= 0 && network->get_node_kind() != node_kind::multi_line_gateway) networks_have_changed();
            break;
        }
        case tree_command::format_flash: {
            const auto network = network_of(item);
            if (!network) break;
            // Formatting works through this kind of interface only; the check comes first so that
            // the user gets a reason instead of a failed format.
            if (!dynamic_cast<Braxmoor*>(network->bus_interface.get())) {
                show_message(L"Invalid bus!", true);
                break;
            }
            if (format_flash(*network, false)) networks_have_changed();
            break;
        }
        case tree_command::open_monitor: {
            const auto network = network_of(item);
            const auto program = monitor_program_path();
            // Without the monitor's registry entry the command ends silently.
            if (!network || !program) break;
            std::vector<std::string> arguments = monitor_arguments(*network);
            // start_monitor expects the program itself as the first entry, ahead of the arguments
            // worked out for the network.
            arguments.insert(arguments.begin(), program->string());
            if (!start_monitor || !start_monitor(arguments)) show_message(tree_string(tree_text::monitor_failed), true);
            break;
        }
        case tree_command::add_offline_device:
            // Neither function below receives the item, so the selection has to point at the
            // network in question beforehand.
            setCurrentIndex(item);
            if (add_offline_device)
                add_offline_device();
            else if (const auto& open = device_tree_view_hooks().add_offline_device)
                open(window());
            break;
        case tree_command::set_offline:
        case tree_command::bring_online:
            if (!device) break;
            // Acts only when the state really changes: bringing an online device online would
            // otherwise mark the document as modified for nothing.
            if (device->is_offline() != (command == tree_command::set_offline)) {
                device->set_offline(command == tree_command::set_offline);
                doc_.set_modified(true);
                model_->update_device(device->id);
            }
            break;
        default: break;
        }
    } catch (const DALIOperationAborted&) {
        // Nobody else aborts the tree's short sequences; the model shows
        // what the refresh reads.
        refresh();
    }
}

// Removes an empty group folder or, after a question, a device. It checks editing and kind itself,
// because the Delete key calls it for whatever row is current.
void device_tree::delete_item(const QModelIndex& item)
{
    if (!model_->editing_enabled || !item.isValid()) return;
    const int kind = model_->kind_of(item);
    if (is_group_kind(kind)) {
        // A folder with members stays; the members have to leave the group first.
        if (model_->rowCount(item) != 0) return;
        const auto network = network_of(item);
        const int group = item.data(device_tree_model::id_role).toInt();
        if (!network) return;
        // The two kinds of group have separate in-use marks, and clearing the wrong one would hide
        // a group with the same number in the other set.
        if (kind == tree_kind::gear_group)
            network->set_group_in_use(group, 0);
        else
            network->set_dali24_group_in_use(group, 0);
        after_model_change();
        return;
    }
    if (kind != tree_kind::device) return;
    const auto device = model_->device_by_id(item.data(device_tree_model::device_role).toUInt());
    if (!device) return;
    if (!ask_yes_no(replace_placeholder(tree_string(tree_text::delete_question), device_tree_model::device_text(*device))))
        return;
    // The address is deleted on the bus first, where there is one to
    // delete; a device that kept it stays in the tree.
    if (has_short_address(*device) && device->can_send() &&
        (device->device_class == device_class::control_gear || device->device_class == device_class::dali2_control_device)) {
        // A failure is reported and ends the deletion, so tree and bus do not drift apart. Devices
        // without an address, or that cannot be sent to, skip this and leave the model only.
        const command_outcome outcome = delete_device_address(*device);
        if (!outcome.ok()) {
            report(outcome);
            return;
        }
    }
    if (const auto parent = device->get_parent()) parent->remove_sub_device(device, false);
    after_model_change();
}

// Takes a finished label edit into the document. Names are compared first, so confirming an
// unchanged label does not mark the document as modified.
void device_tree::rename_item(const QModelIndex& item, const std::wstring& text)
{
    const int kind = model_->kind_of(item);
    const auto network = network_of(item);
    if (kind == tree_kind::device) {
        const auto device = model_->device_by_id(item.data(device_tree_model::device_role).toUInt());
        // Devices of this type keep their name; an edit on them ends without an update.
        if (!device || device->type == 249) return;
        if (text != device->name) {
            device->name = text;
            // Marks the name as set by the user, which tells it apart from a name the program
            // derived itself.
            device->node_flags |= node_flag::name_fixed;
            doc_.set_modified(true);
        }
        // Runs for an unchanged name too, so the row is drawn again from the model after the
        // editor closes.
        model_->update_device(device->id);
    } else if (kind == tree_kind::gear_group && network) {
        const int group = item.data(device_tree_model::id_role).toInt();
        if (text != network->group_names[static_cast<size_t>(group)]) {
            network->set_group_name(group, text);
            doc_.set_modified(true);
        }
        model_->refresh();
    } else if (kind == tree_kind::control_group && network) {
        const int group = item.data(device_tree_model::id_role).toInt();
        if (text != network->dali24_group_names[static_cast<size_t>(group)]) {
            network->set_dali24_group_name(group, text);
            doc_.set_modified(true);
        }
        model_->refresh();
    } else if (kind == tree_kind::gateway && network) {
        // Gateways are tested before the general network branch because their name has a byte
        // limit and is written to the device as well.
        rename_gateway(*network, text);
        model_->refresh();
    } else if (tree_kind::is_network(kind) && network) {
        if (text != network->name) {
            network->name = text;
            network->node_flags |= node_flag::name_fixed;
            doc_.set_modified(true);
        }
        model_->refresh();
    }
    if (selection_changed) selection_changed();
}

// ---- drag and drop ----

bool device_tree::can_drop(uint32_t device_id, int from_kind, int from_group, const QModelIndex& target_in) const
{
    // Decides whether a drag may end on an item, without changing anything; the view asks this
    // repeatedly while the pointer moves.
    if (!model_->editing_enabled || !target_in.isValid()) return false;
    const auto device = model_->device_by_id(device_id);
    if (!device) return false;
    if (device->device_class == 7 || device->type == 355 || device->is_behind_bridge()) return false;
    QModelIndex target = target_in;
    // Dropping on a member of a group counts as dropping on the group's folder, so the user need
    // not hit the folder row itself.
    if (model_->kind_of(target) == tree_kind::device && is_group_kind(model_->kind_of(target.parent()))) target = target.parent();
    const int kind = model_->kind_of(target);
    const auto own_network = device->get_network();
    const uint32_t target_network = target.data(device_tree_model::network_role).toUInt();
    if (is_group_kind(kind)) {
        // Gear and the Korrel switch devices whose groups can be written
        // join gear groups, control devices their own.
        const bool control = device->device_class == device_class::dali2_control_device;
        const bool gear = device->device_class == device_class::control_gear ||
                          (is_korrel_switch_device(*device) && io_bus::can_write_device_groups(*device));
        if (!gear && !control) return false;
        // Gear must meet a gear group and a control device a control group. Gear over a control
        // group gives false != true and is refused; a control device there gives false != false
        // and passes.
        if ((kind == tree_kind::gear_group) != gear) return false;
        // Group membership exists within one bus, so a device of another network has to be moved
        // there first.
        if (!own_network || own_network->id != target_network) return false;
        if (device->settings && device->settings->has_groups() && !device->settings->are_groups_editable()) return false;
        const int group = target.data(device_tree_model::id_role).toInt();
        if (from_kind == kind && from_group == group) return false;
        // For group 5 and mask 0x20 the shifted bit is 1, so the drop is refused as it would
        // change nothing.
        return !(device_group_mask(*device) >> group & 1);  // already a member
    }
    // Devices go to bus networks and the lines of multi-line gateways.
    if (kind == tree_kind::network || kind == tree_kind::gateway_line) {
        // Within its own network a device can only be dragged out of a group; dragging it from the
        // plain list onto the same bus has no effect and is refused.
        if (own_network && own_network->id == target_network) return is_group_kind(from_kind);  // leaves the group
        // The units of one bus unit stay together in their network.
        return !device_tree_model::shows_in_parts_folder(*device);
    }
    return false;
}

void device_tree::drop(uint32_t device_id, int from_kind, int from_group, const QModelIndex& target_in, bool copy)
{
    // Checked again because the call was queued: since the model's question the device may have
    // gone, or its groups may have changed.
    if (!can_drop(device_id, from_kind, from_group, target_in)) return;
    const auto device = model_->device_by_id(device_id);
    QModelIndex target = target_in;
    // can_drop lets a device row pass only beneath a group folder, so the parent is that folder.
    if (model_->kind_of(target) == tree_kind::device) target = target.parent();
    const int kind = model_->kind_of(target);
    try {
        if (is_group_kind(kind)) {
            const int group = target.data(device_tree_model::id_role).toInt();
            // A member of group 1 has mask 0x02; dropped on group 4 it becomes 0x12. A move from
            // group 1 then clears that bit and leaves 0x10, while a copy keeps 0x12.
            uint32_t mask = device_group_mask(*device) | 1u << group;
            // A move out of another group of the same kind ends that membership.
            if (!copy && from_kind == kind && from_group >= 0) mask &= ~(1u << from_group);
            // Joining and leaving go out as one new mask, so the code needs no second step to end
            // the old membership.
            const command_outcome outcome = write_device_group_mask(*device, mask);
            if (outcome.result == command_result::bus_failed)
                show_message(tree_string(tree_text::group_write_failed), true);
            else
                report(outcome);
            after_model_change();
            return;
        }
        const auto target_network = network_of(target);
        const auto own_network = device->get_network();
        if (!target_network) return;
        if (own_network && own_network->id == target_network->id) {
            // On the same bus a move means leaving the group; a copy has nothing to do and ends
            // here without a message.
            if (is_group_kind(from_kind) && !copy) {
                const command_outcome outcome = remove_device_from_group(*device, from_group);
                if (outcome.result == command_result::bus_failed)
                    show_message(tree_string(tree_text::group_write_failed), true);
                else
                    report(outcome);
                after_model_change();
            }
            return;
        }
        // Another network: the device's configuration moves there; nothing is
        // sent to either bus but the end of a group membership it leaves.
        if (!ask_yes_no(tree_string(tree_text::move_question))) return;
        // An address can be held once per device class in a network. This is tested before
        // anything is sent or changed, so a refusal leaves both networks as they were.
        if (target_network->get_immediate_sub_device_at_address(device->short_address, device->device_class)) {
            show_message(tree_string(tree_text::address_taken), true);
            return;
        }
        // A member that moves ends its membership on the bus it leaves.
        if (!copy && is_group_kind(from_kind) && from_group >= 0) {
            const command_outcome outcome = remove_device_from_group(*device, from_group);
            // The bus still counts the device as a member after these two failures, so the move
            // stops before the model changes and the tree is read anew.
            if (outcome.result == command_result::bus_failed || outcome.result == command_result::busy) {
                if (outcome.result == command_result::bus_failed)
                    show_message(tree_string(tree_text::group_write_failed), true);
                else
                    report(outcome);
                refresh();
                return;
            }
            if (!outcome.ok()) {
                // Nothing on a bus holds it: the membership ends in the model.
                device->groups = static_cast<uint16_t>(device->groups & ~(1u << from_group));
                // The settings keep their own group mask beside the device's, and both must lose
                // the bit or the group would come back with the copied configuration.
                if (uint32_t mask = 0; device->settings && device->settings->get_groups(mask))
                    device->settings->set_groups(mask & ~(1u << from_group));
            }
        }
        const device_ptr added = target_network->get_or_add_sub_device(device->type, device->short_address,
                                                                       device->device_class, device->aux_kind);
        if (!added) return;
        // The configuration is copied into the new device before the old one is removed, since the
        // old one is the source.
        device->copy_to(*added);
        // A copy leaves the original where it is; a move removes it from its old parent, and the
        // local shared pointer keeps it alive until this function ends.
        if (!copy)
            if (const auto parent = device->get_parent()) parent->remove_sub_device(device, false);
        after_model_change();
        // Comes after the refresh, because only then does the new device have a row that can be
        // found.
        select_device(added->id);
    } catch (const DALIOperationAborted&) {
        refresh();
    }
}

// ---- localize ----

void device_tree::set_localize_mode(bool on)
{
    // Asking for the state that already holds does nothing, so a repeated call sends no frames.
    if (on == localize_) return;
    if (!on) {
        // The stop frames go out first, while item, token and network are still set; clearing any
        // of them earlier would leave the lights blinking.
        localize(localized_, false);
        localize_ = false;
        localized_ = QPersistentModelIndex();
        stop_localize_timers();
        localize_token_.reset();
        localize_network_.reset();
        return;
    }
    localize_ = true;
    localized_ = currentIndex();
    // With nothing selected the mode is merely on, and the next selection starts the localizing.
    // The call may also switch the mode off again when the bus is taken.
    if (localized_.isValid()) localize(localized_, true);
}

// Stopping a timer that is not running has no effect, so this may be called in any state.
void device_tree::stop_localize_timers()
{
    blink_timer_.stop();
    identify_timer_.stop();
}

// Starts or stops the localizing of one item: collects the frames for its kind, makes sure that
// the bus token is held, sends them and sets the timers. Starting leaves the repeat frames in
// members for the ticks; stopping clears them.
void device_tree::localize(const QModelIndex& item, bool start)
{
    // A message box shown from here runs an event loop in which a selection change could call this
    // again; such a nested call returns without doing anything.
    static bool running = false;
    if (running || !item.isValid()) return;
    running = true;
    // Its destructor clears the flag on each of the many returns below and also when a send
    // throws.
    struct guard_reset {
        ~guard_reset() { running = false; }
    } reset_guard;

    const auto network = network_of(item);
    if (!network) return;
    using namespace localize_frames;
    std::vector<dali16_bit_frame> frames16;
    std::vector<dali24_bit_frame> frames24;
    std::vector<dali25_bit_frame> frames25;
    const int kind = model_->kind_of(item);
    auto gear_blink = [&](uint8_t address) {
        if (start) {
            blink_on_ = recall_max(address);
            blink_off_ = off(address);
            // The frames sent below switch the light to maximum, so the first tick has to send the
            // off frame.
            blink_phase_ = true;
            frames16.push_back(recall_max(address));
        } else {
            blink_on_.reset();
            blink_off_.reset();
            // Ends the blink at the minimum level, so lamps caught in the off phase do not stay
            // dark.
            frames16.push_back(recall_min(address));
        }
    };
    auto identify_at = [&](uint8_t address) {
        if (start) {
            identify_frame_ = identify(address);
            frames24.push_back(identify(address));
        } else {
            identify_frame_.reset();
            // Terminate takes no address, so the same frame ends the identification of a device, a
            // group or the whole bus.
            frames24.push_back(terminate());
        }
    };
    if (kind == tree_kind::device) {
        // The address is checked before any frame is built, so a device that cannot be localized
        // neither takes the bus token nor starts a timer.
        const auto device = model_->device_by_id(item.data(device_tree_model::device_role).toUInt());
        if (!device || !device->supports_localize()) return;
        if (!has_short_address(*device)) {
            // Localizing it would blink the whole bus: the user chooses the bus for that.
            if (start) show_message(tree_string(tree_text::localize_unaddressed), false);
            return;
        }
        if (device->device_class == device_class::control_gear)
            gear_blink(device_address(device->short_address));
        else if (device->device_class == device_class::dali2_control_device)
            identify_at(device_address(device->short_address));
        else  // Korrel devices run their own identification mode; no timer
            frames25.push_back(start ? korrel_start(korrel_class_byte(*device), korrel_address(device->short_address))
                                     : korrel_stop(korrel_class_byte(*device), korrel_address(device->short_address)));
    } else if (kind == tree_kind::gear_group) {
        // For a group folder the row's id is its group number, so one frame reaches all members at
        // once.
        gear_blink(group_address(item.data(device_tree_model::id_role).toInt()));
    } else if (kind == tree_kind::control_group) {
        identify_at(group_address(item.data(device_tree_model::id_role).toInt()));
    } else if (kind == tree_kind::network || tree_kind::is_line(kind)) {
        // A bus or line is addressed as a whole, and frames of the other lengths are added only
        // where the interface supports them.
        gear_blink(broadcast);
        const auto& bus = network->bus_interface;
        if (bus && bus->supports_dali25())
            frames25.push_back(start ? korrel_start(0xFF, 0xFF) : korrel_stop(0xFF, korrel_broadcast));
        if (bus && bus->supports_dali24()) identify_at(broadcast);
    }
    // Ending the mode on such an item still has to release the token; while the mode stays on, the
    // token is kept for the next selection.
    if (frames16.empty() && frames24.empty() && frames25.empty()) {
        // Containers and parts folders send nothing but keep the mode.
        if (!localize_) {
            localize_token_.reset();
            stop_localize_timers();
        }
        return;
    }
    // On a start the timers are left alone here, as starting them below begins their interval
    // anew.
    if (!start) stop_localize_timers();

    // Selecting an item on another bus gives up the old bus before the new one is asked for.
    if (localize_token_ && localize_token_->bus() != network->bus_interface) localize_token_.reset();
    if (!localize_token_) {
        // Without a token nothing was started on this bus, so there is nothing to stop.
        if (!start) return;
        localize_token_ = std::make_unique<bus_token>(network->bus_interface, "Localize");
        // When another operation holds the bus the whole mode ends: the state is cleared before
        // the message appears, and localize_stopped then lets the outside follow.
        if (!localize_token_->held()) {
            // Copied now because the token that knows the name is destroyed two lines further
            // down, while the message still needs it.
            const std::string holder = localize_token_->holder();
            logging::error("Unable to start localize, because active I/O operation ({})", holder);
            localize_token_.reset();
            localize_ = false;
            localized_ = QPersistentModelIndex();
            stop_localize_timers();
            show_message(format_braces(tree_builtin_text(152), utf8_to_wstring(holder)), true);
            if (localize_stopped) localize_stopped();
            return;
        }
    }
    // Remembered separately from the item, so the blink ticks and the end of the mode know the
    // network even if the row has changed.
    localize_network_ = network;
    for (const auto& f : frames16) network->send_frame(f);
    for (const auto& f : frames24) network->send_frame(f);
    for (const auto& f : frames25) network->send_frame(f);
    if (start) {
        // Each timer runs only when its frame was set above, so devices that run their own
        // identification mode start neither.
        if (blink_on_) blink_timer_.start();
        if (identify_frame_) identify_timer_.start();
    }
}

void device_tree::blink()
{
    // A tick without network or token stops the timer itself instead of failing again every
    // interval.
    if (!localize_network_ || !localize_token_) {
        blink_timer_.stop();
        return;
    }
    // The phase says what the light shows now, so the opposite is sent: maximum at the start, off
    // after 700 ms, maximum again after 1400 ms.
    const std::optional<dali16_bit_frame>& frame = blink_phase_ ? blink_off_ : blink_on_;
    if (frame) localize_network_->send_frame(*frame);
    blink_phase_ = !blink_phase_;
}

// An identification runs out on the devices after a while: it is started
// anew, as selecting the item does, which for a bus item also starts its
// blink again and sends the broadcast identification twice.
void device_tree::identify_again()
{
    // Stopped first; localize starts it again only if the item still takes an identification.
    identify_timer_.stop();
    if (localize_ && localized_.isValid() && localize_token_) localize(localized_, true);
}

// ---- import options ----

import_options_dialog::import_options_dialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("import_options_dialog");
    setWindowTitle(QStringLiteral("Import Device Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Select Imported values"), this);
    // Stays empty here; set_sections adds one button per section, so the box grows with what the
    // file offers.
    rows_ = new QVBoxLayout(box);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Makes a check box for each section with radio_group 0 and radio buttons for the others. The
// buttons are appended in section order, because get_sections matches the two lists by position;
// call it once per dialog.
void import_options_dialog::set_sections(const std::vector<parameter_section>& sections)
{
    sections_ = sections;
    QButtonGroup* group = nullptr;
    int32_t group_value = 0;
    for (const parameter_section& section : sections_) {
        QAbstractButton* button = nullptr;
        if (section.radio_group == 0) {
            button = new QCheckBox(QString::fromStdWString(section.caption), this);
        } else {
            // Neighbours with the same number share one exclusive group. The numbers 1, 1, 2 give
            // a pair and a single button; 1, 0, 1 still gives one group, as a check box in between
            // does not end it, but 1, 2, 1 gives three.
            if (!group || section.radio_group != group_value) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
                group_value = section.radio_group;
            }
            button = new QRadioButton(QString::fromStdWString(section.caption), this);
            group->addButton(button);
        }
        // Names follow the position from 5000 on, counting check boxes and radio buttons together:
        // the third button is section_5002.
        button->setObjectName(QStringLiteral("section_%1").arg(5000 + static_cast<int>(buttons_.size())));
        // Set after the button has joined its group, so the group's rule of one checked button
        // already applies to the defaults.
        button->setChecked(section.default_state);
        rows_->addWidget(button);
        buttons_.push_back(button);
    }
}

// Returns copies of the sections in their original order with only the selected mark changed; the
// second bound protects against fewer buttons than sections.
std::vector<parameter_section> import_options_dialog::get_sections() const
{
    std::vector<parameter_section> out = sections_;
    for (size_t i = 0; i < out.size() && i < buttons_.size(); ++i) out[i].selected = buttons_[i]->isChecked();
    return out;
}

// ---- installation ----

namespace {
// The main window's tree (the tree bar's), which other windows ask to select.
QPointer<device_tree>& main_tree()
{
    // The pointer turns null by itself when the tree is destroyed, so a selection request that
    // comes later finds nothing instead of a dead window.
    static QPointer<device_tree> tree;
    return tree;
}
}  // namespace

// Has to run before the main window makes its tree, because the factory and the selection hook are
// registered here. Settings and profile must be readable by then.
void install_device_tree()
{
    tree_text_language() = settings().language_id == 0 ? 0 : 1;
    // The two outside services have no built-in endpoint.
    lookups::lookup_endpoints& endpoints = lookups::lookup_settings();
    // Without an entry in the profile the address stays empty.
    endpoints.geolocation = wstring_to_utf8(profile::get_string(L"Lookups", L"geolocation_server", L""));
    endpoints.public_ip = wstring_to_utf8(profile::get_string(L"Lookups", L"public_ip_server", L""));
    device_tree_view_hooks().make_tree = [](CDALIPresdanDoc& doc, QWidget* parent) -> std::unique_ptr<device_tree_view> {
        auto tree = std::make_unique<device_tree>(doc, parent);
        // The tree made last is the one that selection requests reach.
        main_tree() = tree.get();
        // The tree bar's check box follows a localize that ended by itself.
        if (parent)
            if (QPointer<QCheckBox> box = parent->findChild<QCheckBox*>("localize_box"))
                tree->localize_stopped = [box] {
                    // The check box may be destroyed before the tree, and the guarded pointer then
                    // makes this a no-op.
                    if (!box) return;
                    // Clearing the box would otherwise emit its signal and ask the tree to end a
                    // mode that has already ended.
                    const QSignalBlocker quiet(box);
                    box->setChecked(false);
                };
        return tree;
    };
    device_tree_view_hooks().select_device = [](uint32_t device_id) {
        device_tree* tree = main_tree();
        if (!tree) return;
        // The page that comes up for the device must not read by itself:
        // the run reads it.
        const bool was_offline = work_offline.exchange(true);
        // Called directly and not posted: the selection has to take place while work_offline is
        // still set, since the next line puts the earlier value back.
        tree->select_by_id(tree_select::device, device_id);
        work_offline = was_offline;
    };
    flash_browser_services& flash = flash_browser_hooks();
    // The formatter takes 32 bits, so larger sizes are held at the maximum: 5000000000 is shown as
    // 4294967295 instead of wrapping round to a small number.
    flash.format_byte_size = [](uint64_t bytes) {
        return tree_util::format_byte_size(static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
    };
    flash.format_file_time = [](uint64_t filetime) { return tree_util::format_file_time(filetime); };
}
