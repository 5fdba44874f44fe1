#include "configurator/ui/dialog_item_values.h"

#include <QAbstractButton>

#include <charconv>
#include <string>

#include "configurator/ui/control_helpers.h"

bool read_dlg_item_double(const QWidget* dialog, int id, double& out)
{
    const QWidget* item = find_dlg_item(dialog, id);
    if (!item) return false;
    const QString text = window_text(item);
    // A text longer than 99 characters is refused as a whole: its first 99
    // characters alone could read as another number.
    if (text.isEmpty() || text.size() > 99) return false;
    std::string bytes;
    for (const QChar c : text) {
        // A unit beyond ASCII is refused rather than cut down to a digit.
        if (c.unicode() > 0x7F) return false;
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    double value = 0;
    const char* end = bytes.data() + bytes.size();
    const auto [at, error] = std::from_chars(bytes.data(), end, value, std::chars_format::general);
    if (error != std::errc() || at != end) return false;
    out = value;
    return true;
}

std::pair<int, bool> find_checked_button(const QWidget* dialog, const std::vector<int>& ids)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (const auto* b = qobject_cast<const QAbstractButton*>(find_dlg_item(dialog, ids[i])); b && b->isChecked())
            return {static_cast<int>(i), true};
    return {0, false};
}

void enable_dlg_items(QWidget* dialog, const std::vector<int>& ids, bool enable)
{
    for (int id : ids) enable_dlg_item(dialog, id, enable);
}
