#include "configurator/pages/shared/touch_slider_panels.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/pages/framework/panels.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/touch_pictures.h"

namespace {

// The whole text as a signed decimal number, nothing else. Only a value that
// no int holds is "not a number"; anything an int holds goes on to the range
// test, so the user is told about the range rather than the spelling.
bool parse_whole_number(const QString& text, int& out)
{
    const std::string s = text.toStdString();
    if (s.empty()) return false;
    const bool negative = s[0] == '-';
    size_t i = negative ? 1 : 0;
    if (i == s.size()) return false;
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > limit) return false;
    }
    out = static_cast<int>(negative ? -v : v);
    return true;
}

bool with_range(uint8_t code) { return code == 18 || code == 21; }

void post_notice(QWidget* owner, QWidget* self)
{
    QWidget* target = owner ? owner : self->parentWidget();
    if (target)
        QCoreApplication::postEvent(target, new page_notice(touch_slider::notice, touch_slider::template_id, 0));
}

}  // namespace

namespace {
constexpr int slider_panel_height = 44, slider_panel_margin = 5;
}  // namespace

TPSliderPropertiesPanel::TPSliderPropertiesPanel(QWidget* owner) : QWidget(owner), owner_(owner)
{
    // The template's font first: the panel's dialog units are measured in it.
    apply_dialog_template(this, {touch_slider::template_id, 0, 0, L"Segoe UI", 9});
    auto* outer = new QHBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setProperty("dlg_item_id", 1141);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    vertical_ = new QRadioButton("Vertical", box);
    horizontal_ = new QRadioButton("Horizontal", box);
    min_to_max_ = new QRadioButton(QString::fromUtf8("Min <――> Max"), box);
    max_to_min_ = new QRadioButton(QString::fromUtf8("Max<――> Min"), box);
    vertical_->setProperty("dlg_item_id", 2850);
    horizontal_->setProperty("dlg_item_id", 2851);
    min_to_max_->setProperty("dlg_item_id", 2848);
    max_to_min_->setProperty("dlg_item_id", 2849);
    auto* orientation = new QButtonGroup(this);
    orientation->addButton(vertical_);
    orientation->addButton(horizontal_);
    auto* direction = new QButtonGroup(this);
    direction->addButton(min_to_max_);
    direction->addButton(max_to_min_);
    grid->addWidget(vertical_, 0, 0);
    grid->addWidget(horizontal_, 1, 0);
    grid->addWidget(min_to_max_, 0, 1);
    grid->addWidget(max_to_min_, 1, 1);
    auto* min_label = new QLabel("Min Value:", box);
    min_ = new QLineEdit(box);
    min_->setObjectName("min_value");
    units_[0] = new QLabel("%", box);
    auto* max_label = new QLabel("Max Value:", box);
    max_ = new QLineEdit(box);
    max_->setObjectName("max_value");
    units_[1] = new QLabel("%", box);
    grid->addWidget(min_label, 0, 2);
    grid->addWidget(min_, 0, 3);
    grid->addWidget(units_[0], 0, 4);
    grid->addWidget(max_label, 1, 2);
    grid->addWidget(max_, 1, 3);
    grid->addWidget(units_[1], 1, 4);
    range_controls_ = {min_label, min_, units_[0], max_label, max_, units_[1]};
    const int range_ids[] = {2576, 2846, 2844, 2843, 2847, 2845};
    for (size_t i = 0; i < range_controls_.size(); ++i) range_controls_[i]->setProperty("dlg_item_id", range_ids[i]);
    for (QRadioButton* r : {vertical_, horizontal_, min_to_max_, max_to_min_})
        connect(r, &QRadioButton::clicked, this, [this] { notify_owner(); });
    show_error = [](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR); };
    // The template's 44 dialog units high (more only where the controls need
    // it); the group box takes the parent's width less 5 units each side.
    const int side = dialog_units_to_pixels_x(this, slider_panel_margin);
    outer->setContentsMargins(side, 0, side, 0);
    setFixedHeight(std::max(dialog_units_to_pixels_y(this, slider_panel_height), outer->minimumSize().height()));
}

void TPSliderPropertiesPanel::load_slider_properties(uint8_t code, uint8_t flags, const std::vector<uint8_t>& range)
{
    code_ = code;
    range_ = range;
    range_shown_ = with_range(code);
    orientation_shown_ = code != 18;
    if (range_shown_) {
        int low = touch_slider::lowest_kelvin, high = touch_slider::highest_kelvin;
        if (range.size() >= 4) {
            low = range[0] | (range[1] << 8);
            high = range[2] | (range[3] << 8);
        }
        min_->setText(QString::number(low));
        max_->setText(QString::number(high));
        min_->setEnabled(true);
        max_->setEnabled(true);
        for (QLabel* unit : units_)
            if (unit->text() != "K") unit->setText("K");
    }
    for (QWidget* w : range_controls_) w->setVisible(range_shown_);
    for (QRadioButton* r : {vertical_, horizontal_, min_to_max_, max_to_min_}) r->setVisible(orientation_shown_);
    if (orientation_shown_) {
        (flags & 2 ? max_to_min_ : min_to_max_)->setChecked(true);
        (flags & 1 ? vertical_ : horizontal_)->setChecked(true);
    }
}

void TPSliderPropertiesPanel::read_slider_flags(uint8_t& flags) const
{
    flags = static_cast<uint8_t>((vertical_->isChecked() ? 1 : 0) | (max_to_min_->isChecked() ? 2 : 0));
}

bool TPSliderPropertiesPanel::store_slider_properties(uint8_t& flags, std::vector<uint8_t>& range)
{
    read_slider_flags(flags);
    if (code_ == 20 || code_ == 22 || code_ == 27 || code_ == 28 || code_ == 29) return true;
    if (!with_range(code_)) return false;
    const int lo = touch_slider::lowest_kelvin, hi = touch_slider::highest_kelvin;
    auto refuse = [this](const std::wstring& text) {
        if (show_error) show_error(text);
        return false;
    };
    int min = 0, max = 0;
    if (!parse_whole_number(min_->text(), min)) return refuse(L"Invalid Min Colour Temperature!");
    if (min < lo || min > hi)
        return refuse(fmt::format(L"Min Colour Temperature outside range({}K-{}K)!", lo, hi));
    if (!parse_whole_number(max_->text(), max)) return refuse(L"Invalid Max Colour Temperature!");
    if (max < lo || max > hi)
        return refuse(fmt::format(L"Max Colour Temperature outside range({}K-{}K)!", lo, hi));
    if (max < min) return refuse(L"Min Colour Temperature should be less than Max Colour Temperature!");
    range.resize(4, 0);
    range[0] = static_cast<uint8_t>(min);
    range[1] = static_cast<uint8_t>(min >> 8);
    range[2] = static_cast<uint8_t>(max);
    range[3] = static_cast<uint8_t>(max >> 8);
    range_ = range;
    return true;
}

void TPSliderPropertiesPanel::notify_owner() { post_notice(owner_, this); }

namespace {

// The panel's template: 373 x 64 dialog units; each radio button stands
// left of its picture, the two horizontal positions in wide columns, the
// two vertical ones in narrow columns, all in one row.
constexpr int rgb_template_id = 522;
constexpr int rgb_panel_width = 373, rgb_panel_height = 64;
constexpr struct {
    int radio_x, picture_x;
} rgb_columns[4] = {{7, 18}, {130, 141}, {253, 264}, {296, 307}};
constexpr int rgb_radio_y = 27, rgb_radio_size = 10;
constexpr int rgb_vertical_top = 8;

}  // namespace

TPRGBSliderPropertiesPanel::TPRGBSliderPropertiesPanel(QWidget* owner) : QWidget(owner), owner_(owner)
{
    apply_dialog_template(this, {rgb_template_id, 0, 0, L"Segoe UI", 9});
    box_ = new QGroupBox(this);
    box_->setProperty("dlg_item_id", 1141);
    auto* group = new QButtonGroup(this);
    const int radio_ids[] = {2964, 2965, 2966, 2967}, picture_ids[] = {2968, 2969, 2970, 2972};
    for (int p = 0; p < 4; ++p) {
        auto* radio = new QRadioButton(box_);
        radio->setObjectName(QString("position_%1").arg(p));
        group->addButton(radio, p);
        radio->setProperty("dlg_item_id", radio_ids[p]);
        auto* picture = new CPictureCtrl(box_);
        picture->setProperty("dlg_item_id", picture_ids[p]);
        picture->click_notify = true;
        radios_[static_cast<size_t>(p)] = radio;
        pictures_[static_cast<size_t>(p)] = picture;
        connect(radio, &QRadioButton::clicked, this, [this] { notify_owner(); });
        connect(picture, &CPictureCtrl::notify, this, [this, p](uint32_t, uint32_t) { click_picture(p); });
    }
    // The template's height; the width follows the parent, the group box
    // with it.
    setFixedHeight(dialog_units_to_pixels_y(this, rgb_panel_height));
    resize(dialog_units_to_pixels_x(this, rgb_panel_width), height());
    for (int p = 0; p < 4; ++p) {
        const int side = dialog_units_to_pixels_y(this, rgb_radio_size);
        radios_[static_cast<size_t>(p)]->setGeometry(dialog_units_to_pixels_x(this, rgb_columns[p].radio_x),
                                                     dialog_units_to_pixels_y(this, rgb_radio_y), side, side);
        pictures_[static_cast<size_t>(p)]->move(dialog_units_to_pixels_x(this, rgb_columns[p].picture_x),
                                                dialog_units_to_pixels_y(this, rgb_vertical_top));
    }
    size_pictures();
}

QSize TPRGBSliderPropertiesPanel::sizeHint() const
{
    return {dialog_units_to_pixels_x(this, rgb_panel_width), dialog_units_to_pixels_y(this, rgb_panel_height)};
}

void TPRGBSliderPropertiesPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The group box takes the panel's width less 5 dialog units each side.
    const int side = dialog_units_to_pixels_x(this, slider_panel_margin);
    box_->setGeometry(rect().adjusted(side, 0, -side, 0));
}

// Horizontal pictures: from the first one's left edge to the second radio
// button, less 10 pixels, a quarter of that high, centred on the radio
// buttons. Vertical pictures: from the third one's left edge to the fourth
// radio button, less 10 pixels, and as high as the panel less twice their
// top, plus 3.
void TPRGBSliderPropertiesPanel::size_pictures()
{
    CPictureCtrl* first_horizontal = pictures_[0];
    CPictureCtrl* first_vertical = pictures_[2];
    const int horizontal_width = std::max(1, radios_[1]->x() - first_horizontal->x() - 10);
    const int horizontal_height = std::max(1, static_cast<int>(std::lround(horizontal_width / 4.0)));
    const int vertical_width = std::max(1, radios_[3]->x() - first_vertical->x() - 10);
    const int vertical_height = std::max(1, height() - 2 * first_vertical->y() + 3);
    const int radio_centre = radios_[0]->y() + radios_[0]->height() / 2;
    // Fixed: fitting a picture in must not grow its control.
    for (int p = 0; p < 4; ++p) {
        CPictureCtrl* picture = pictures_[static_cast<size_t>(p)];
        const bool horizontal = p < 2;
        picture->setFixedSize(horizontal ? QSize(horizontal_width, horizontal_height)
                                         : QSize(vertical_width, vertical_height));
        picture->move(picture->x(), horizontal ? radio_centre - horizontal_height / 2 : first_vertical->y());
    }
}

void TPRGBSliderPropertiesPanel::load_rgb_slider_properties(uint8_t code, uint8_t flags)
{
    code_ = code;
    flags_ = flags;
    // Position 0 horizontal, 1 horizontal reversed, 2 vertical reversed,
    // 3 vertical; each drawn at twice its control's size.
    static const struct {
        bool horizontal, reversed;
    } looks[4] = {{true, false}, {true, true}, {false, true}, {false, false}};
    size_pictures();
    std::array<shared_picture, 4> images;
    for (int p = 0; p < 4; ++p) {
        const CPictureCtrl* picture = pictures_[static_cast<size_t>(p)];
        // A vertical picture is asked for with the size of the horizontal
        // one it is turned from.
        const QSize size = (looks[p].horizontal ? picture->size() : picture->size().transposed()) * 2;
        if (code == 30)
            make_touch_rgbw_area(images[static_cast<size_t>(p)], looks[p].horizontal, looks[p].reversed, size);
        else
            make_touch_rgb_slider(images[static_cast<size_t>(p)], looks[p].horizontal, looks[p].reversed, size);
    }
    // A picture shown already as asked for is not replaced.
    for (size_t p = 0; p < 4; ++p)
        if (!pictures_[p]->has_picture_at(images[p], 0)) pictures_[p]->set_shared_picture_and_fit(images[p], true);
    check_position(touch_slider::position_flags_swap(static_cast<uint8_t>(flags & 3)));
}

bool TPRGBSliderPropertiesPanel::read_rgb_slider_flags(uint8_t& flags) const
{
    flags = 0;
    for (int p = 0; p < 4; ++p)
        if (radios_[static_cast<size_t>(p)]->isChecked()) {
            flags = touch_slider::position_flags_swap(static_cast<uint8_t>(p));
            break;
        }
    return true;
}

void TPRGBSliderPropertiesPanel::check_position(int position)
{
    for (int p = 0; p < 4; ++p) radios_[static_cast<size_t>(p)]->setChecked(p == position);
}

void TPRGBSliderPropertiesPanel::click_picture(int position)
{
    check_position(position);
    notify_owner();
}

void TPRGBSliderPropertiesPanel::notify_owner() { post_notice(owner_, this); }
