#pragma once
// The widths controls need for a text in their own font.

class QLineEdit;
class QString;

// The width a line edit needs to show `text` whole in its font: the text, the
// edit's margins and its frame as its style draws it. 0 for no edit.
int line_edit_width_for_text(const QLineEdit* edit, const QString& text);
