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

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/pages/framework/panels.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/touch_pictures.h"

namespace {

// The whole text as a signed decimal number, nothing else.
bool parse_whole_number(const QString& text, int& out)
{
    const std::string s = text.toStdString();
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 1000000000LL) return false;
    }
    out = static_cast<int>(s[0] == '-' ? -v : v);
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

TPSliderPropertiesPanel::TPSliderPropertiesPanel(QWidget* owner) : QWidget(owner), owner_(owner)
{
    auto* outer = new QHBoxLayout(this);
    auto* box = new QGroupBox(this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    vertical_ = new QRadioButton("Vertical", box);
    horizontal_ = new QRadioButton("Horizontal", box);
    min_to_max_ = new QRadioButton(QString::fromUtf8("Min <――> Max"), box);
    max_to_min_ = new QRadioButton(QString::fromUtf8("Max<――> Min"), box);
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
    for (QRadioButton* r : {vertical_, horizontal_, min_to_max_, max_to_min_})
        connect(r, &QRadioButton::clicked, this, [this] { notify_owner(); });
    show_error = [](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR); };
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

TPRGBSliderPropertiesPanel::TPRGBSliderPropertiesPanel(QWidget* owner) : QWidget(owner), owner_(owner)
{
    auto* outer = new QHBoxLayout(this);
    auto* box = new QGroupBox(this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(this);
    for (int p = 0; p < 4; ++p) {
        auto* radio = new QRadioButton(box);
        radio->setObjectName(QString("position_%1").arg(p));
        group->addButton(radio, p);
        auto* picture = new CPictureCtrl(box);
        picture->click_notify = true;
        // Horizontal pictures in the first row, vertical ones in the second.
        const bool horizontal = p < 2;
        picture->setFixedSize(horizontal ? QSize(160, 40) : QSize(40, 120));
        grid->addWidget(radio, p / 2, (p % 2) * 2);
        grid->addWidget(picture, p / 2, (p % 2) * 2 + 1);
        radios_[static_cast<size_t>(p)] = radio;
        pictures_[static_cast<size_t>(p)] = picture;
        connect(radio, &QRadioButton::clicked, this, [this] { notify_owner(); });
        connect(picture, &CPictureCtrl::notify, this, [this, p](uint32_t, uint32_t) { click_picture(p); });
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
    for (int p = 0; p < 4; ++p) {
        CPictureCtrl* picture = pictures_[static_cast<size_t>(p)];
        shared_picture image;
        const QSize size = picture->size() * 2;
        if (code == 30)
            make_touch_rgbw_area(image, looks[p].horizontal, looks[p].reversed, size);
        else
            make_touch_rgb_slider(image, looks[p].horizontal, looks[p].reversed, size);
        picture->set_shared_picture_and_fit(image, true);
    }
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
