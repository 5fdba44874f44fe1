#pragma once
// What a window takes from its dialog template: the template's id, its font
// and its size in dialog units, and the themed dialog background a page or
// dialog turns on at initialisation.

#include <QWidget>

// A dialog template: id, size in dialog units (0 leaves that side to the
// window's layout) and the font (face and points; an empty face keeps the
// window's font).
struct dialog_template {
    int id = 0;
    int width_du = 0;
    int height_du = 0;
    const wchar_t* face = nullptr;
    int points = 0;
};

// Gives the window the template: its id (read back with
// get_dialog_template_id), then the font, then the size, measured in the
// dialog units of that font. A face that is not installed is drawn in the
// nearest installed sans face ("Segoe UI", "Tahoma" and "MS Shell Dlg"
// have their substitutes registered once). Null does nothing.
void apply_dialog_template(QWidget* window, const dialog_template& t);
// 0 for a window without a template (or null).
int get_dialog_template_id(const QWidget* window);
// Only the font of a template: face and points as above.
void set_dialog_font(QWidget* window, const wchar_t* face, int points);

// Flags of the themed dialog background.
namespace theme_texture {
inline constexpr unsigned disable = 0x01;
inline constexpr unsigned enable = 0x02;
inline constexpr unsigned use_tab_texture = 0x04;
inline constexpr unsigned enable_tab = enable | use_tab_texture;  // 6
inline constexpr unsigned use_aero_wizard_tab_texture = 0x08;
inline constexpr unsigned enable_aero_wizard_tab = enable | use_aero_wizard_tab_texture;  // 10
}  // namespace theme_texture

// Whether the application draws with a visual style (it does whenever a
// QApplication with a style exists).
bool is_app_themed();
// The themed dialog background by the flags: with enable and a texture a
// child window paints no background of its own (the themed page of its tab
// or host shows through) and a window of its own is filled with the
// wizard's page colour (the palette's base); disable gives the window its
// plain dialog background again. The flags are kept (get_theme_dialog_texture). Null does nothing.
void enable_theme_dialog_texture(QWidget* window, unsigned flags);
// The same when the application is themed (is_app_themed); the form the
// pages' initialisation uses. False when nothing was done.
bool enable_theme_dialog_texture_when_themed(QWidget* window, unsigned flags = theme_texture::enable_aero_wizard_tab);
// The flags last given, 0 for none.
unsigned get_theme_dialog_texture(const QWidget* window);
