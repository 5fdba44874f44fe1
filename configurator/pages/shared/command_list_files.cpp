/*
 * Reads and writes command lists in a line-based text layout and an XML layout. parse_command_list
 * looks at the content to choose parse_cot or parse_xmf, and both pass their four values through
 * parse_fields, so the same ranges hold for either. The first error ends the parse through refuse,
 * whose result carries a reason and no commands. Writing builds the whole content in memory and
 * then replaces the target file in one step.
 */
#include "configurator/pages/shared/command_list_files.h"

#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// A command list of a million commands is far past any device's memory;
// anything larger is not ours.
constexpr size_t max_file_bytes = 16u << 20;
// The byte limit alone does not ensure this: the shortest text line, "2 0 0 0" with its line end,
// takes 8 bytes, so 16 MiB could hold about two million commands.
constexpr size_t max_commands = 1u << 20;
// format_command_list writes this line and parse_cot demands it unchanged, so altering it makes
// existing text files unreadable.
constexpr const char* cot_head = "DALI command list 1";

std::wstring widen(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// The end check makes the whole text count, so "12x" is refused, as are a leading blank or plus
// sign. A value too large for T comes back as an error and is not wrapped.
template <class T>
bool parse_number(std::string_view text, T& out, int base)
{
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_frame(std::string_view text, uint32_t& out)
{
    // Eight digits fill the 32 bits exactly. Longer text is refused even if the extra digits are
    // leading zeros.
    if (text.size() > 8) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return parse_number(text, out, 16);
}

// The four fields of one command; an empty answer names what was wrong.
std::wstring parse_fields(std::string_view kind, std::string_view frame, std::string_view extra,
                          std::string_view delay, BusCommand& out)
{
    // Read into 32 bits so that a kind such as 70000 is seen and refused; cast straight to 16 bits
    // it would turn into 4464. Kinds without a name in bus_command_kind are accepted.
    uint32_t k = 0;
    if (!parse_number(kind, k, 10) || k > 0xFFFF) return L"bad kind";
    if (!parse_frame(frame, out.frame)) return L"bad frame";
    if (!parse_number(extra, out.extra, 10)) return L"bad extra word";
    if (!parse_number(delay, out.delay_ms, 10) || out.delay_ms < 0) return L"bad delay";
    out.kind = static_cast<uint16_t>(k);
    return {};
}

// Starts from a fresh result, so commands parsed before the error are not handed out.
command_file_result refuse(std::wstring why)
{
    command_file_result r;
    r.error = std::move(why);
    return r;
}

command_file_result parse_cot(const std::string& content)
{
    command_file_result r;
    std::istringstream in(content);
    std::string line;
    int number = 0;
    bool head = false;
    while (std::getline(in, line)) {
        // Counts every line, the head, empty lines and comments included, so that messages match
        // the line numbers of a text editor.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!head) {
            if (line != cot_head) return refuse(L"no command list (first line)");
            head = true;
            continue;
        }
        // The fields are views into line and hold only until the next getline, so they are parsed
        // within this pass. "2 FF05 -2 2000" gives kind 2, frame 0xFF05, extra -2 and a delay of
        // 2000 ms.
        std::vector<std::string_view> fields;
        std::string_view rest(line);
        while (!rest.empty()) {
            const size_t start = rest.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            // find_first_of gives npos for the last field on a line, and min turns that into the
            // remaining length.
            const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
            fields.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        // A '#' counts only as the first non-blank character; after the four values it would be a
        // fifth field and the file is refused.
        if (fields.empty() || fields.front().front() == '#') continue;
        const std::wstring at = L"line " + std::to_wstring(number) + L": ";
        if (fields.size() != 4) return refuse(at + L"four fields expected");
        BusCommand c;
        if (std::wstring why = parse_fields(fields[0], fields[1], fields[2], fields[3], c); !why.empty())
            return refuse(at + why);
        if (r.commands.size() >= max_commands) return refuse(L"too many commands");
        r.commands.push_back(c);
    }
    if (!head) return refuse(L"empty file");
    r.ok = true;
    return r;
}

command_file_result parse_xmf(const std::string& content)
{
    command_file_result r;
    QXmlStreamReader xml(QByteArray::fromStdString(content));
    if (!xml.readNextStartElement() || xml.name() != u8("commandlist") ||
        xml.attributes().value(u8("version")) != u8("1"))
        return refuse(L"no command list (root element)");
    // readNextStartElement returns false at the end tag of the current element. Each command is
    // therefore read up to its own end tag before the next pass; otherwise that tag would be taken
    // for the end of the list.
    while (xml.readNextStartElement()) {
        if (xml.name() != u8("command")) return refuse(L"unknown element " + xml.name().toString().toStdWString());
        const QXmlStreamAttributes a = xml.attributes();
        // Unknown names are refused first, then missing ones, so a command passes only with
        // exactly these four attributes.
        for (const QXmlStreamAttribute& attr : a) {
            const auto n = attr.name();
            if (n != u8("kind") && n != u8("frame") && n != u8("extra") && n != u8("delay"))
                return refuse(L"unknown attribute " + n.toString().toStdWString());
        }
        for (const char* name : {"kind", "frame", "extra", "delay"})
            if (!a.hasAttribute(u8(name))) return refuse(L"command without " + widen(name));
        const std::string kind = a.value(u8("kind")).toString().toStdString();
        const std::string frame = a.value(u8("frame")).toString().toStdString();
        const std::string extra = a.value(u8("extra")).toString().toStdString();
        const std::string delay = a.value(u8("delay")).toString().toStdString();
        BusCommand c;
        const std::wstring at = L"line " + std::to_wstring(xml.lineNumber()) + L": ";
        if (std::wstring why = parse_fields(kind, frame, extra, delay, c); !why.empty()) return refuse(at + why);
        if (r.commands.size() >= max_commands) return refuse(L"too many commands");
        r.commands.push_back(c);
        // <command> holds nothing.
        if (xml.readNextStartElement()) return refuse(at + L"command with content");
    }
    // The loop also stops without a word on broken XML, such as a file cut off in the middle, so
    // the error state has to be asked for here.
    if (xml.hasError()) return refuse(L"XML: " + xml.errorString().toStdWString());
    // Nothing after the root element.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() || (xml.isCharacters() && !xml.isWhitespace()))
            return refuse(L"content after the command list");
    }
    // Asked again because reading on past the root element can meet errors of its own.
    if (xml.hasError()) return refuse(L"XML: " + xml.errorString().toStdWString());
    r.ok = true;
    return r;
}

}  // namespace

command_file_result parse_command_list(const std::string& content)
{
    // Leading blanks are skipped only for this test. Empty or blank content goes to parse_cot,
    // which refuses it.
    const size_t start = content.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && content[start] == '<') return parse_xmf(content);
    // A byte-order mark before the text layout is taken as UTF-8 text.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) return parse_cot(content.substr(3));
    return parse_cot(content);
}

command_file_result read_command_list_file(const std::filesystem::path& path)
{
    // Binary mode keeps line ends untranslated, so the count of bytes read can be compared with
    // the file size.
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(L"OpenFile failed");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) return refuse(L"OpenFile failed");
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (size > max_file_bytes) return refuse(L"file too large");
    std::string content(static_cast<size_t>(size), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.gcount() != static_cast<std::streamsize>(content.size())) return refuse(L"OpenFile failed");
    return parse_command_list(content);
}

std::string format_command_list(const std::vector<BusCommand>& commands, command_file_format format)
{
    std::string out;
    if (format == command_file_format::cot) {
        out = std::string(cot_head) + "\n";
        for (const BusCommand& c : commands) {
            // The longest line has 5 + 8 + 11 + 11 characters, three blanks and a line end, 39 in
            // all, so it fits with its terminator.
            char line[64];
            std::snprintf(line, sizeof line, "%u %08X %d %d\n", unsigned{c.kind}, c.frame, c.extra, c.delay_ms);
            out += line;
        }
        return out;
    }
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u8("commandlist"));
    xml.writeAttribute(u8("version"), u8("1"));
    for (const BusCommand& c : commands) {
        // The attributes written next belong to this empty element, which needs no
        // writeEndElement.
        xml.writeEmptyElement(u8("command"));
        xml.writeAttribute(u8("kind"), QString::number(c.kind));
        xml.writeAttribute(u8("frame"), QString::asprintf("%08X", c.frame));
        xml.writeAttribute(u8("extra"), QString::number(c.extra));
        xml.writeAttribute(u8("delay"), QString::number(c.delay_ms));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString();
}

bool write_command_list_file(const std::filesystem::path& path, const std::vector<BusCommand>& commands,
                             command_file_format format)
{
    // QSaveFile writes to a temporary file, and only commit puts it in place of the old one.
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string content = format_command_list(commands, format);
    if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

