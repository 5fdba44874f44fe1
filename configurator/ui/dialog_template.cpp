/*
 * Keeps a window's template id and texture flags as dynamic properties on the widget itself, so
 * they live and die with it and need no table here. A template goes on in a fixed order, id, then
 * font, then size, because the size is converted from dialog units with the font the window has by
 * then. The texture functions share the second property and turn its flags into palette role and
 * background filling.
 */
#include "configurator/ui/dialog_template.h"

#include "configurator/ui/layout.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QVariant>

#include <mutex>

namespace {

constexpr const char* template_property = "dialog_template_id";
constexpr const char* texture_property = "theme_dialog_texture";

void register_face_substitutes()
{
    static std::once_flag once;
    // The substitution table belongs to the whole process, so one registration serves every
    // window.
    std::call_once(once, [] {
        const QStringList sans{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                               QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")};
        for (const char* face : {"Segoe UI", "Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"})
            QFont::insertSubstitutions(QString::fromLatin1(face), sans);
    });
}

}  // namespace

void set_dialog_font(QWidget* window, const wchar_t* face, int points)
{
    if (!window || !face || !*face) return;
    register_face_substitutes();
    // Built from the face alone, so bold or italic from the window's earlier font is not carried
    // over.
    QFont font(QString::fromWCharArray(face));
    if (points > 0) font.setPointSize(points);
    window->setFont(font);
}

void apply_dialog_template(QWidget* window, const dialog_template& t)
{
    if (!window) return;
    if (t.id) window->setProperty(template_property, t.id);
    set_dialog_font(window, t.face, t.points);
    // One side may be given alone; the other then keeps the window's current pixels.
    if (t.width_du <= 0 && t.height_du <= 0) return;
    const int w = t.width_du > 0 ? dialog_units_to_pixels_x(window, t.width_du) : window->width();
    const int h = t.height_du > 0 ? dialog_units_to_pixels_y(window, t.height_du) : window->height();
    window->resize(w, h);
}

int get_dialog_template_id(const QWidget* window)
{
    return window ? window->property(template_property).toInt() : 0;
}

bool is_app_themed()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::style();
}

void enable_theme_dialog_texture(QWidget* window, unsigned flags)
{
    if (!window) return;
    window->setProperty(texture_property, flags);
    const bool textured = (flags & theme_texture::enable) &&
                          (flags & (theme_texture::use_tab_texture | theme_texture::use_aero_wizard_tab_texture));
    // Disable wins over enable, and enable without a texture bit counts as plain: 2 is plain, 6
    // and 10 are textured, 11 is plain again.
    if ((flags & theme_texture::disable) || !textured) {
        window->setBackgroundRole(QPalette::Window);
        window->setAutoFillBackground(window->isWindow());
        return;
    }
    if (window->isWindow()) {
        window->setBackgroundRole(QPalette::Base);
        window->setAutoFillBackground(true);
    } else {
        window->setAutoFillBackground(false);
    }
}

bool enable_theme_dialog_texture_when_themed(QWidget* window, unsigned flags)
{
    if (!window || !is_app_themed()) return false;
    enable_theme_dialog_texture(window, flags);
    return true;
}

unsigned get_theme_dialog_texture(const QWidget* window)
{
    return window ? window->property(texture_property).toUInt() : 0;
}
