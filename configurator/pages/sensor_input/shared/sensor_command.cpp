#include "configurator/pages/sensor_input/shared/sensor_command.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "configurator/sending/device_send.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/control_helpers.h"

namespace sensor_command {

const std::vector<int>& light_codes()
{
    static const std::vector<int> codes = [] {
        std::vector<int> c{dap_level, dap_mask};
        for (int k = 0; k <= 8; ++k) c.push_back(k);
        for (int k = 16; k <= 32; ++k) c.push_back(k);
        c.push_back(-1);
        return c;
    }();
    return codes;
}

}  // namespace sensor_command

void fill_sensor_command_combo(QComboBox* combo, bool with_macros)
{
    fill_command_combo(combo, sensor_command::light_codes().data(), with_macros);
}

int get_sensor_command_code(QComboBox* combo, int* macro)
{
    const int item = combo ? combo->currentIndex() : -1;
    if (macro) *macro = 0;
    if (item == 0) return sensor_command::dap_level;
    if (item == 1) return sensor_command::dap_mask;
    if (item >= 11 && item <= 27) return item + 5;
    if (item >= 28) {
        if (macro) *macro = item - 27;
        return item - 27;
    }
    return item - 2;  // 2..10 give 0..8; no selection (-1) gives -3
}

void select_sensor_command_code(QComboBox* combo, int code, bool macro)
{
    if (!combo) return;
    int item = -1;
    if (macro) item = code + 27;
    else if (code == sensor_command::dap_level) item = 0;
    else if (code == sensor_command::dap_mask) item = 1;
    else if (code >= 0 && code <= 8) item = code + 2;
    else if (code >= 16 && code <= 32) item = code - 5;
    if (item >= 0 && item < combo->count()) combo->setCurrentIndex(item);
}

namespace sensor_command {

shown load(uint8_t value, uint8_t flags)
{
    shown s;
    s.fade = (flags & fade_bit) != 0;
    s.fade_index = flags & 0x0F;
    if (flags & macro_bit) {
        s.macro = value;
        return s;
    }
    if (!(flags & command_bit)) {
        if (value == 255) {
            s.code = dap_mask;
        } else {
            s.code = dap_level;
            s.level = value;
        }
        return s;
    }
    s.code = value;
    return s;
}

stored store(int code, uint8_t level, bool fade_checked, int rate_index, int time_index)
{
    stored s;
    s.flags = command_bit;
    if (code == dap_level) {
        s.flags = 0;
        s.value = level;
    } else if (code == dap_mask) {
        s.value = 255;
        s.flags = 0;
    } else {
        s.value = static_cast<uint8_t>(code & 0xFF);
    }
    if (s.value != 255 && fade_checked) s.flags |= fade_bit;
    // Bits 0-3 take the fade index for every code, the MASK level (255)
    // included: the flag byte has one layout for all commands of these
    // tables, and value 255 without bit 6 stays "no level" whatever the
    // index holds. Only the fade bit is left out for 255. (The corridor's
    // "Keiner" clears the whole byte itself: it sends no command at all.)
    const int index = command_code_uses_fade_rate(code) ? rate_index : time_index;
    s.flags |= static_cast<uint8_t>(std::max(index, 0) & 0x0F);
    return s;
}

std::optional<long> parse_integer(const std::wstring& text)
{
    return leading_wstring_int(text);
}

std::optional<double> parse_decimal(const std::wstring& text)
{
    std::wstring t = text.substr(0, 100);
    for (wchar_t& c : t)
        if (c == L',') c = L'.';
    size_t i = 0;
    while (i < t.size() && std::iswspace(t[i])) ++i;
    size_t j = i;
    if (j < t.size() && (t[j] == L'+' || t[j] == L'-')) ++j;
    bool digits = false;
    while (j < t.size() && ((t[j] >= L'0' && t[j] <= L'9') || t[j] == L'.')) {
        digits = digits || t[j] != L'.';
        ++j;
    }
    if (!digits) return std::nullopt;
    try {
        return std::stod(t.substr(i, j - i));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<uint8_t> level_of_percent_text(const std::wstring& text, bool with_fraction)
{
    // The whole text is the number, blanks around it aside: "12a" is no
    // level, just as "abc" is none.
    const std::wstring t = text.substr(0, 100);
    size_t first = 0, end = t.size();
    while (first < end && std::iswspace(t[first])) ++first;
    while (end > first && std::iswspace(t[end - 1])) --end;
    size_t i = first;
    if (i < end && (t[i] == L'+' || t[i] == L'-')) ++i;
    if (i == end) return std::nullopt;
    const size_t point = t.find(L'.', i);
    if (with_fraction && point < end) {
        // Digits on both sides of the one point ("12.5", not ".5" or "12.").
        for (size_t k = i; k < end; ++k)
            if (k != point && (t[k] < L'0' || t[k] > L'9')) return std::nullopt;
        if (point == i || point + 1 == end) return std::nullopt;
        std::string narrow(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(end));
        if (narrow[0] == '+') narrow.erase(0, 1);
        double p = 0;
        const auto [ptr, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), p);
        if (ec != std::errc() || ptr != narrow.data() + narrow.size()) return std::nullopt;
        return dali_utilities::DALI::percent_to_arc_power(std::clamp(p, 0.0, 100.0));
    }
    for (; i < end; ++i)
        if (t[i] < L'0' || t[i] > L'9') return std::nullopt;
    const std::optional<long> percent = parse_integer(t.substr(first, end - first));
    if (!percent) return std::nullopt;
    return dali_utilities::DALI::percent_to_arc_power(static_cast<double>(std::clamp<long>(*percent, 0, 100)));
}

std::wstring percent_text_of_level(uint8_t level)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%.0f", dali_utilities::DALI::arc_power_to_percent(level));
    return text;
}

}  // namespace sensor_command

korrel_command_group::korrel_command_group(const QString& title, std::vector<int> codes, QWidget* parent)
    : QGroupBox(title, parent), codes_(std::move(codes))
{
    auto* grid = new QGridLayout(this);
    command = new QComboBox(this);
    level_label = new QLabel("Lichtpegel:", this);
    level = new QLineEdit(this);
    level->setMaxLength(100);
    level->setMaximumWidth(60);
    percent_label = new QLabel("%", this);
    fade = new QCheckBox("Fade Rate", this);
    fade_rate = new QComboBox(this);
    fade_time = new QComboBox(this);
    fill_fade_rate_combo(fade_rate);
    fill_fade_time_combo(fade_time);
    grid->addWidget(command, 0, 0, 1, 4);
    grid->addWidget(level_label, 1, 0);
    grid->addWidget(level, 1, 1);
    grid->addWidget(percent_label, 1, 2);
    grid->addWidget(fade, 2, 0);
    grid->addWidget(fade_rate, 2, 1, 1, 3);
    grid->addWidget(fade_time, 2, 1, 1, 3);
    refill();
    const auto tell = [this] {
        if (!loading_ && changed) changed();
    };
    connect(command, &QComboBox::currentIndexChanged, this, [this, tell](int) {
        update_controls();
        tell();
    });
    connect(fade, &QCheckBox::toggled, this, [this, tell](bool) {
        update_controls();
        tell();
    });
    connect(fade_rate, &QComboBox::currentIndexChanged, this, [tell](int) { tell(); });
    // A fade-time choice is written like a fade-rate choice; without the
    // mark, leaving the page would drop it without asking.
    connect(fade_time, &QComboBox::currentIndexChanged, this, [tell](int) { tell(); });
    // A typed level is stored like a chosen command: unmarked, leaving the
    // page would drop it without asking.
    connect(level, &QLineEdit::textEdited, this, [tell](const QString&) { tell(); });
}

void korrel_command_group::refill()
{
    const QSignalBlocker block(command);
    command->clear();
    if (codes_ == sensor_command::light_codes())
        fill_sensor_command_combo(command, false);
    else
        fill_command_combo(command, codes_.data(), false);
    // Added codes, and with the DALI names every command, take the command
    // table's name; 999 and 997 are no commands and keep their texts.
    for (int code : dali_names_ ? codes_ : added_codes_) {
        if (code < 0 || code == sensor_command::dap_level || code == sensor_command::dap_mask) continue;
        std::wstring name;
        dali_utilities::DALI::get_command_name(code, name);
        const int index = command->findData(code);
        if (index >= 0 && !name.empty()) command->setItemText(index, QString::fromStdWString(name));
    }
    for (size_t i = 0; i < macros_.size(); ++i)
        command->addItem(QString::fromStdWString(macros_[i]),
                         i < macro_data_.size() ? QVariant(macro_data_[i]) : QVariant());
}

bool korrel_command_group::listed(int code) const
{
    // The list ends with -1, which is no code.
    return code >= 0 && std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

void korrel_command_group::set_macro_entries(const std::vector<std::wstring>& texts, std::vector<int> data)
{
    macros_ = texts;
    macro_data_ = std::move(data);
    refill();
}

void korrel_command_group::use_dali_command_names()
{
    dali_names_ = true;
    refill();
}

void korrel_command_group::set_codes(std::vector<int> codes)
{
    codes_ = std::move(codes);
    added_codes_.clear();
    refill();
}

int korrel_command_group::selected_code(int* macro) const
{
    const int index = command->currentIndex();
    if (codes_ == sensor_command::light_codes()) {
        int entry = 0;
        const int code = get_sensor_command_code(command, &entry);
        if (macro) *macro = entry;
        return index < 0 || entry > 0 ? -1 : code;
    }
    int entry = 0;
    const int code = get_selected_command_code(command, codes_.data(), &entry);
    if (macro) *macro = entry;
    return entry > 0 ? -1 : code;
}

void korrel_command_group::load(uint8_t value, uint8_t flags, std::function<int(int)> macro_entry)
{
    loading_ = true;
    loaded_ = {value, flags};
    // A group without macros that does not read the mark takes the value by
    // bit 6 alone, so that a command whose flag byte also carries bit 5 is
    // shown and written back as that command, not lost to no selection.
    const bool macros_read = reads_macro_flag || !macros_.empty();
    sensor_command::shown s =
        sensor_command::load(value, macros_read ? flags : static_cast<uint8_t>(flags & ~sensor_command::macro_bit));
    // A list without the MASK entry shows level 255 as a level.
    if (!s.macro && s.code == sensor_command::dap_mask && !listed(sensor_command::dap_mask)) {
        s.code = sensor_command::dap_level;
        s.level = 255;
    }
    if (add_missing_codes && !s.macro && s.code != sensor_command::dap_level &&
        (dali_names_ || s.code != sensor_command::no_action) && !listed(s.code)) {
        codes_.insert(codes_.empty() ? codes_.end() : codes_.end() - 1, s.code);
        if (codes_.back() != -1) codes_.push_back(-1);
        added_codes_.push_back(s.code);
        refill();
    }
    {
        const QSignalBlocker b1(command), b2(fade), b3(fade_rate), b4(fade_time);
        if (s.macro) {
            const int entry = macro_entry ? macro_entry(*s.macro) : 0;
            command->setCurrentIndex(entry > 0 && entry <= static_cast<int>(macros_.size())
                                         ? static_cast<int>(codes_.size()) - 1 + entry - 1
                                         : -1);
        } else {
            if (s.code == sensor_command::dap_level)
                level->setText(QString::fromStdWString(
                    decimal_level ? dali_utilities::DALI::arc_power_percent_string(s.level, false)
                                  : sensor_command::percent_text_of_level(s.level)));
            // A code the list lacks (32, no action, on the infrared keys)
            // leaves no selection, never the one the previous key or list
            // showed: that command would be written back for this one.
            // The infrared page stores no selection as 32 again.
            command->setCurrentIndex(-1);
            if (codes_ == sensor_command::light_codes())
                select_sensor_command_code(command, s.code, false);
            else
                select_command_code(command, codes_.data(), s.code, false);
        }
        fade->setChecked(s.fade);
        fade_rate->setCurrentIndex(s.fade_index);
        fade_time->setCurrentIndex(s.fade_index);
    }
    update_controls();
    loading_ = false;
}

std::optional<korrel_command_group::result> korrel_command_group::store(std::wstring& error) const
{
    result r;
    int macro = 0;
    const int code = selected_code(&macro);
    if (code < 0 && macro == 0) {
        // Nothing the user could choose: the list has no entry for what was
        // loaded. The bytes go back as they came, so that a store of some
        // other edit neither switches the light off (level 0 of an all-zero
        // block) nor puts the low byte of "no code" (255) in place of the
        // command the device holds.
        r.selected = false;
        r.command = loaded_;
        return r;
    }
    if (macro > 0) {
        r.macro = macro;
        r.command.flags = sensor_command::macro_bit;
        return r;
    }
    uint8_t arc = 0;
    if (code == sensor_command::dap_level) {
        // A level that is no number ("abc", or a mistyped "12a") is refused
        // with a message rather than stored as some level the user never
        // asked for: a stand-in of 1 % or 0 % would dim the light or switch
        // it off, one of 255 would leave it unchanged.
        std::optional<uint8_t> l;
        if (mask_text_level && decimal_level && level->text().trimmed().compare("MASK", Qt::CaseInsensitive) == 0) {
            l = 255;
        } else if (!decimal_level) {
            l = sensor_command::level_of_percent_text(level->text().toStdWString(), fraction_level);
        } else if (whole_text_level) {
            double p = 0;
            if (parse_wstring_double(level->text().toStdWString(), &p))
                l = dali_utilities::DALI::percent_to_arc_power(std::clamp(p, 0.0, 100.0));
        } else if (const std::optional<double> p = sensor_command::parse_decimal(level->text().toStdWString().substr(0, 100))) {
            l = dali_utilities::DALI::percent_to_arc_power(std::clamp(*p, 0.0, 100.0));
        }
        if (!l) {
            error = L"Ungültiger Lichtpegel \"" + level->text().toStdWString() + L"\" in " + title().toStdWString() +
                    L": bitte eine Zahl von 0 bis 100 eingeben.";
            return std::nullopt;
        }
        arc = *l;
    }
    r.command = sensor_command::store(code, arc, fade->isChecked(), fade_rate->currentIndex(), fade_time->currentIndex());
    if (fade_bit_on_mask && fade->isChecked() && (code == sensor_command::dap_mask || (code == sensor_command::dap_level && arc == 255)))
        r.command.flags |= sensor_command::fade_bit;
    return r;
}

void korrel_command_group::update_controls()
{
    int macro = 0;
    const int code = selected_code(&macro);
    const bool is_level = macro == 0 && code == sensor_command::dap_level;
    level_label->setVisible(is_level);
    level->setVisible(is_level);
    percent_label->setVisible(is_level);
    const bool sets_level = !without_fade && macro == 0 && code >= 0 && command_code_sets_level(code);
    const bool uses_rate = !without_fade && macro == 0 && code >= 0 && command_code_uses_fade_rate(code);
    if (sets_level) {
        fade->setVisible(true);
        fade->setText(fade_time_caption.isEmpty() ? QString::fromStdWString(page_text(182, L"Fade Time")) : fade_time_caption);
        fade_rate->setVisible(false);
        fade_time->setVisible(true);
    } else if (uses_rate) {
        fade->setVisible(true);
        fade->setText(QString::fromStdWString(page_text(181, L"Fade Rate")));
        fade_rate->setVisible(true);
        fade_time->setVisible(false);
    } else {
        fade->setVisible(false);
        fade_rate->setVisible(false);
        fade_time->setVisible(false);
    }
    if (isEnabled()) {
        fade_rate->setEnabled(fade->isChecked());
        fade_time->setEnabled(fade->isChecked());
    }
}

void korrel_command_group::set_all_enabled(bool on)
{
    setEnabled(on);
    if (on) update_controls();
}
