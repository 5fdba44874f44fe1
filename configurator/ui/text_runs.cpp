/*
 * Turns hint markup into runs of text that each carry their own font and colour, then measures and
 * draws them. The parser cuts the text at blanks, newlines and codes, and stamps each piece with
 * the attributes in force at that moment. Measuring and drawing use the same padding, so a run
 * drawn at a position fills the width measured for it. For spaced text, measure_spaced has to come
 * before draw_spaced, which takes its spacing unit from it.
 */
#include "configurator/ui/text_runs.h"

#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/text_writers.h"

#include <QFontMetricsF>

#include <functional>

namespace {

// Width of a text as GDI+ measures it: the advance plus a sixth of the em
// on each side.
QSizeF padded_size(const QFont& font, const QString& text)
{
    const QFontMetricsF m(font);
    return {m.horizontalAdvance(text) + m.height() / 3.0, m.height()};
}

// The slot is filled on first use. The returned reference stays valid while other fonts are added,
// since a std::map doesn't move its elements.
const std::shared_ptr<QFont>& cached_font(font_cache& fonts, const font_key& key)
{
    auto& slot = fonts[key];
    if (!slot) slot = std::make_shared<QFont>(make_run_font(key));
    return slot;
}

// Keeps one stack for each attribute, with the default at the bottom, and open_ for the order in
// which codes were opened. Each opening code pushes on open_ and on one attribute stack, so "//"
// can undo the latest one whatever its kind. "/s26/bPlease Note////" gives "Please" and " Note",
// both bold at 26, and ends with all stacks back at their defaults.
class markup_parser {
public:
    markup_parser(std::vector<text_run>& runs, bool space_runs) : runs_(runs), space_runs_(space_runs) {}

    bool parse(const std::wstring& s)
    {
        for (std::size_t i = 0; i < s.size();) {
            wchar_t c = s[i++];
            if (c == L'/') {
                // The word so far must go out before the code changes the attributes, or it would
                // take on the new ones. A slash at the very end is dropped.
                flush();
                if (i >= s.size()) break;
                const wchar_t code = s[i++];
                if (!handle_code(code, s, i)) return false;
                continue;
            }
            // A tilde makes the next character plain text, so "~/" gives a slash. As the last
            // character it stands for itself.
            if (c == L'~') {
                if (i >= s.size()) {
                    word_ += L'~';
                    continue;
                }
                c = s[i++];
            }
            text_char(c);
        }
        flush();
        return true;
    }

private:
    bool handle_code(wchar_t code, const std::wstring& s, std::size_t& i)
    {
        switch (code) {
        // Styles add up when nested: italic inside bold pushes 3, and closing it returns to 1.
        case L'b': open(L'b'), styles_.push_back(styles_.back() | 1); return true;
        case L'i': open(L'i'), styles_.push_back(styles_.back() | 2); return true;
        case L'_': open(L'_'), styles_.push_back(styles_.back() | 4); return true;
        case L'c': {
            std::uint32_t v = 0;
            open(L'c');
            // A refused value opens with the current one, so closing it never
            // takes away an enclosing value or the default.
            colours_.push_back(read_markup_hex(s, i, v) ? v : colours_.back());
            return true;
        }
        case L'f': {
            std::uint32_t v = 0;
            open(L'f');
            // Only 0 to 2 are accepted, the faces writer_face_name tells apart; otherwise the
            // current face is repeated.
            faces_.push_back(read_markup_unsigned(s, i, v) && v < 3 ? static_cast<std::uint8_t>(v) : faces_.back());
            return true;
        }
        case L's': {
            float v = 0;
            open(L's');
            sizes_.push_back(read_markup_float(s, i, v) ? v : sizes_.back());
            return true;
        }
        case L'/': {
            // A closing code with nothing open is ignored and isn't an error.
            if (open_.empty()) return true;
            const wchar_t kind = open_.back();
            open_.pop_back();
            // Bold, italic and underline share the styles stack, so any kind not named here
            // belongs to it.
            auto stack = kind == L'c' ? colours_size() : kind == L'f' ? faces_size() : kind == L's' ? sizes_size() : styles_size();
            if (stack.size <= 1) return false;
            stack.pop();
            return true;
        }
        case L'~': word_ += L'~'; return true;
        // An unknown code is kept as text without its slash.
        default: text_char(code); return true;
        }
    }

    // The stacks hold different element types, so the one to close is passed as its size and a
    // function that pops it. The size is a snapshot and has to be used before the stack changes.
    struct stack_ref {
        std::size_t size;
        std::function<void()> pop;
    };
    stack_ref colours_size() { return {colours_.size(), [this] { colours_.pop_back(); }}; }
    stack_ref faces_size() { return {faces_.size(), [this] { faces_.pop_back(); }}; }
    stack_ref sizes_size() { return {sizes_.size(), [this] { sizes_.pop_back(); }}; }
    stack_ref styles_size() { return {styles_.size(), [this] { styles_.pop_back(); }}; }

    void open(wchar_t kind) { open_.push_back(kind); }

    static bool only_blanks(const std::wstring& w)
    {
        return w.find_first_not_of(L' ') == std::wstring::npos;
    }

    // With space_runs_, "a b\n" gives "a", " " and "b\n". Without it, a blank starts the next word
    // and a newline ends its own, so "a b\nc" gives "a", " b\n" and "c".
    void text_char(wchar_t c)
    {
        if (space_runs_) {
            if (c == L' ') {
                flush();
                word_ = L" ";
                flush();
                return;
            }
            if (c == L'\n') {
                word_ += c;
                append();
                return;
            }
            word_ += c;
            return;
        }
        if (c == L' ' || c == L'\n') {
            // Blanks in a row gather in front of the next word: "a  b" gives "a" and "  b".
            if (only_blanks(word_)) {
                word_ += c;
                return;
            }
            if (c == L'\n') word_ += c;
            flush();
            if (c == L' ') word_ = L" ";
            return;
        }
        word_ += c;
    }

    void append()
    {
        text_run run;
        run.text = word_;
        run.font = {faces_.back(), sizes_.back(), styles_.back()};
        run.colour = colours_.back();
        runs_.push_back(std::move(run));
        word_.clear();
    }
    void flush()
    {
        if (!word_.empty()) append();
    }

    std::vector<text_run>& runs_;
    bool space_runs_;
    std::wstring word_;
    std::vector<std::uint8_t> faces_{0};
    std::vector<float> sizes_{20};
    std::vector<std::uint8_t> styles_{0};
    std::vector<std::uint32_t> colours_{0xFF000000};
    std::vector<wchar_t> open_;
};

}  // namespace

QFont make_run_font(const font_key& key)
{
    QFont font(QString::fromWCharArray(writer_face_name(key.face)));
    font.setStyleHint(QFont::SansSerif);
    // Qt needs a point size above zero, and the markup can supply zero or less.
    font.setPointSizeF(key.size > 0 ? key.size : 1);
    font.setBold(key.style & 1);
    font.setItalic(key.style & 2);
    font.setUnderline(key.style & 4);
    return font;
}

// The entity stays in text and becomes a blank only here, so the parser doesn't split a word at
// it.
std::wstring text_run::drawn_text() const { return replace_all_copy(text, L"&nbsp;", L" "); }

QSizeF text_run::measure()
{
    const QSizeF s = padded_size(make_run_font(font), QString::fromStdWString(drawn_text()));
    width = static_cast<float>(s.width());
    height = static_cast<float>(s.height());
    return s;
}

// Measures character by character, each with its own padding, so the width is larger than that of
// measure for the same text. The spacing of draw_spaced isn't included.
QSizeF text_run::measure_spaced()
{
    const std::wstring t = drawn_text();
    if (!t.empty()) length = static_cast<std::int32_t>(t.size());
    const QFont f = make_run_font(font);
    x_width = static_cast<float>(padded_size(f, QStringLiteral("X")).width());
    width = 0;
    height = 0;
    for (wchar_t c : t) {
        // A blank is measured as "I", and draw_spaced must do the same or the two widths would
        // drift apart.
        const QSizeF s = padded_size(f, c == L' ' ? QStringLiteral("I") : QString::fromWCharArray(&c, 1));
        width += static_cast<float>(s.width());
        height = std::max(height, static_cast<float>(s.height()));
    }
    return {width, height};
}

void text_run::draw(QPainter& g, font_cache& fonts, QPointF position, bool drop_leading_blank) const
{
    const auto& f = cached_font(fonts, font);
    std::wstring t = drawn_text();
    // The test looks at text, not at t, so a blank that came from "&nbsp;" is kept.
    if (drop_leading_blank && !text.empty() && text[0] == L' ') t.erase(0, 1);
    const QFontMetricsF m(*f);
    g.save();
    g.setFont(*f);
    g.setPen(QColor::fromRgba(colour));
    // drawText takes the baseline, hence the ascent. The sixth of the height is the left half of
    // the padding in padded_size.
    g.drawText(position + QPointF(m.height() / 6.0, m.ascent()), QString::fromStdWString(t));
    g.restore();
}

// Returns the x after the last character, its spacing included. Spacing counts in widths of a
// padded "X": with x_width 12 and spacing 0.5, a character 10 wide moves x by 16. Before
// measure_spaced x_width is 0 and the spacing has no effect.
float text_run::draw_spaced(QPainter& g, font_cache& fonts, QPointF position, float spacing) const
{
    const auto& f = cached_font(fonts, font);
    const QFontMetricsF m(*f);
    float x = static_cast<float>(position.x());
    g.save();
    g.setFont(*f);
    g.setPen(QColor::fromRgba(colour));
    for (wchar_t c : drawn_text()) {
        const QString one = QString::fromWCharArray(&c, 1);
        const float w = static_cast<float>(padded_size(*f, c == L' ' ? QStringLiteral("I") : one).width());
        g.drawText(QPointF(x + m.height() / 6.0, position.y() + m.ascent()), one);
        x += w + spacing * x_width;
    }
    g.restore();
    return x;
}

// Takes off one blank in front and one newline at the end, the separators the parser leaves on a
// word.
void text_run::trim()
{
    if (!text.empty() && text.front() == L' ') text.erase(0, 1);
    if (!text.empty() && text.back() == L'\n') text.pop_back();
}

bool parse_text_markup(const std::wstring& source, std::vector<text_run>& runs)
{
    return markup_parser(runs, false).parse(source);
}

bool parse_text_markup_with_space_runs(const std::wstring& source, std::vector<text_run>& runs)
{
    return markup_parser(runs, true).parse(source);
}
