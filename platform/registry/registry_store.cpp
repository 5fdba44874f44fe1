/*
 * Keeps a per-user tree of keys and values in one text file that several processes can share.
 * modify_tree takes an exclusive lock, loads the tree, runs the caller's change and replaces the
 * file through a temporary and a rename. read_tree loads without the lock and takes it only when
 * the file proves damaged. serialize_tree and parse_tree are mirror images, so a change to one
 * needs the same change in the other. Keys are indexed by folded path, while the path as written
 * is kept beside it for output.
 */
#include "platform/registry/registry_store.h"

#include "platform/text/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// File format, version 1 (UTF-8 text, one item per line):
//
//   # comment lines and blank lines are ignored
//   tavrish-registry 1
//   key "Software\Tavrish\Braxmoor"
//     value "OstrevanDLLPath" sz "/usr/lib/tavrish/libostrevan.so"
//     value "port" dword 4840
//     value "cred_data" binary 01ABFF
//     value "list" multi_sz "first%00second%00"
//   end
//
// A key line names a key by its full path under HKEY_CURRENT_USER; the value
// lines below it belong to it. Types: sz, expand_sz, multi_sz (a quoted
// string holding the stored code units; the data's final terminator is not
// written, and data without one is marked by the word "unterminated"), dword and
// qword (decimal), binary (hex digits, "-" when empty) and type:<n> (bytes of
// any other type, as binary). Inside quotes, '%', '"', control characters and
// DEL are written %XX, and code units that are no Unicode scalar values
// %{XXXXXXXX}; everything else is plain UTF-8. The "end" line guards against a
// truncated file. A reader refuses anything else, so damage is never taken for
// an empty or partial tree.

namespace platform::registry_detail {
namespace {

constexpr int format_version = 1;
constexpr const char* file_name = "current_user.reg";
// write_tree builds its temporary names from this marker and remove_stale_temporaries deletes by
// it, so the two must keep sharing it.
constexpr const char* temp_marker = ".tmp-";
constexpr const char* header_word = "tavrish-registry";

// Created once, on first use, and independent of the locale the process has set. It is null when
// the system lacks C.UTF-8; fold then handles ASCII letters only.
locale_t case_locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

bool is_scalar(uint32_t cp) { return platform::utf8::is_scalar_value(cp); }

// Strict decoder for the file: false on any ill-formed sequence.
bool decode_one(std::string_view s, size_t& i, uint32_t& cp) { return platform::utf8::decode(s, i, cp); }

void append_utf8(std::string& out, uint32_t cp) { platform::utf8::append(out, cp); }

// Writes one quoted string that line_reader::quoted can turn back into the same code units. A
// newline becomes %0A, a percent sign %25, the control character 0x85 %{85} and a lone surrogate
// 0xD800 %{D800}. Escaping newlines is what keeps every item on one line.
void append_quoted(std::string& out, std::wstring_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    for (wchar_t wc : s) {
        const auto cp = static_cast<uint32_t>(wc);
        if (!is_scalar(cp) || (cp >= 0x80 && cp < 0xA0)) {
            // The longest result, a percent sign and eight digits in braces, takes 11 characters
            // and the terminator.
            char buf[16];
            std::snprintf(buf, sizeof buf, "%%{%X}", cp);
            out += buf;
        } else if (cp < 0x20 || cp == 0x7F || cp == '%' || cp == '"') {
            // Values here are at most 0x7F, so two digits are enough.
            out += '%';
            out += hex[cp >> 4];
            out += hex[cp & 0xF];
        } else {
            append_utf8(out, cp);
        }
    }
    out += '"';
}

// Returns -1 for anything that is no hex digit. Lower case is accepted too, though the writer
// produces upper case only.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the items of one line.
class line_reader {
public:
    // Keeps a view, not a copy, so the text must outlive the reader and every word taken from it.
    explicit line_reader(std::string_view line) : s_(line) {}

    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    // Skips blanks first, so trailing spaces or tabs still count as the end of the line.
    bool at_end() {
        skip_space();
        return i_ >= s_.size();
    }
    // Gives an empty view at the end of the line. Callers rely on the number and hex parsers
    // refusing an empty word, which is how a missing item is caught.
    std::string_view word() {
        skip_space();
        const size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\t') ++i_;
        return s_.substr(start, i_ - start);
    }
    // Reads a quoted string and stops just behind its closing quote. On false, `out` may hold the
    // part decoded so far and the position is somewhere inside the string, so the line has to be
    // given up.
    bool quoted(std::wstring& out) {
        out.clear();
        skip_space();
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '%') {
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '{') {
                    const size_t close = s_.find('}', i_ + 2);
                    // One to eight digits are allowed, so the value fits in 32 bits. In %{D800}
                    // the brace closes at offset 6 and 6 - 2 leaves four digits.
                    if (close == std::string_view::npos || close == i_ + 2 || close - (i_ + 2) > 8) return false;
                    uint32_t cp = 0;
                    for (size_t k = i_ + 2; k < close; ++k) {
                        const int d = hex_digit(s_[k]);
                        if (d < 0) return false;
                        cp = (cp << 4) | static_cast<uint32_t>(d);
                    }
                    out += static_cast<wchar_t>(cp);
                    i_ = close + 1;
                } else {
                    // Both digits must lie inside the line. %41 gives 4 * 16 + 1 = 65, the letter
                    // A, so escapes are accepted even for characters the writer leaves plain.
                    if (i_ + 2 >= s_.size()) return false;
                    const int h = hex_digit(s_[i_ + 1]), l = hex_digit(s_[i_ + 2]);
                    if (h < 0 || l < 0) return false;
                    out += static_cast<wchar_t>(h * 16 + l);
                    i_ += 3;
                }
                continue;
            }
            // The writer escapes these, so a raw one, even a tab, means the line was not written
            // in this format.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
            uint32_t cp;
            // A successful decode also moves i_ past the sequence, which is what advances the
            // loop.
            if (!decode_one(s_, i_, cp)) return false;
            out += static_cast<wchar_t>(cp);
        }
        // The line ended before a closing quote.
        return false;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

// The whole word must be a number that fits T: from_chars takes no leading blanks or plus sign,
// reports overflow, and the pointer check refuses trailing characters. For a uint32_t, 4294967295
// passes, while 4294967296 and 12x fail.
template <typename T>
bool parse_decimal(std::string_view w, T& out) {
    if (w.empty()) return false;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// Two digits make one byte, so 01AB gives 0x01 and 0xAB, and an odd count is refused. Empty data
// needs the explicit "-", which keeps it distinct from a missing word.
bool parse_hex_bytes(std::string_view w, std::vector<uint8_t>& out) {
    out.clear();
    if (w == "-") return true;
    if (w.empty() || w.size() % 2) return false;
    for (size_t i = 0; i < w.size(); i += 2) {
        const int h = hex_digit(w[i]), l = hex_digit(w[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(static_cast<uint8_t>(h * 16 + l));
    }
    return true;
}

void append_hex(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (bytes.empty()) {
        out += '-';
        return;
    }
    for (uint8_t b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
}

// Adds the missing ancestors of every key (a hand-edited file may leave some
// out). Folding keeps lengths, so a folded prefix matches the path's prefix.
void add_ancestors(tree& t) {
    // Collected separately, so the map is not extended while it is being walked.
    std::map<std::wstring, std::wstring> missing;
    for (const auto& [folded, key] : t.keys) {
        // Each separator ends one ancestor: A\B\C yields A at offset 1 and A\B at offset 3. The
        // root needs no entry here, since the tree constructor adds it.
        for (size_t p = folded.find(L'\\'); p != std::wstring::npos; p = folded.find(L'\\', p + 1)) {
            const std::wstring ancestor = folded.substr(0, p);
            // When several keys spell a missing ancestor differently, the first in folded order
            // decides its spelling.
            if (!t.keys.count(ancestor)) missing.try_emplace(ancestor, key.path.substr(0, p));
        }
    }
    for (auto& [folded, path] : missing) t.keys.try_emplace(folded, stored_key{path, {}});
}

// ---- files ----

std::string env_or_empty(const char* name) {
    // An unset variable and an empty one look the same to the callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string home_folder() {
    // HOME wins over the password database; the result is empty when neither names a folder.
    std::string home = env_or_empty("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
    return {};
}

// Creates one level only, so the parent must exist. A folder that is already there, or a link to
// one, counts as success; any other kind of file under that name does not.
bool make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_CONFIG_HOME when absolute (as the XDG rules ask), else ~/.config;
// empty when the user has no home folder.
std::string config_folder() {
    const std::string config = env_or_empty("XDG_CONFIG_HOME");
    if (!config.empty() && config[0] == '/') return config;
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config";
}

bool make_store_folder() {
    const std::string config = config_folder();
    if (config.empty() || !make_folder(config)) return false;
    // Outer folder first, because make_folder does not create parents. The configuration folder
    // itself is not in this list, so its permissions are left alone.
    for (const std::string& ours : {config + "/tavrish", store_folder()}) {
        if (!make_folder(ours)) return false;
        // A folder of ours that an older tool left open to others is closed.
        struct stat st;
        // The mask 077 picks the group and other bits: 0755 & 077 is 055, so such a folder is
        // narrowed to 0700, and only if this user owns it.
        if (::stat(ours.c_str(), &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077))
            ::chmod(ours.c_str(), 0700);
    }
    return true;
}

// A missing file means a new, empty store, while a failed read must stay an error: treating it as
// empty would let the next change overwrite the settings.
enum class read_status { ok, missing, failed };

read_status read_whole(const std::string& path, std::string& out, uint64_t& mtime_100ns) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? read_status::missing : read_status::failed;
    struct stat st;
    // Taken from the open descriptor, so the time belongs to the content being read even if a
    // writer renames a new file into place meanwhile. Unix time 0 becomes 11644473600 * 10000000 =
    // 116444736000000000.
    if (::fstat(fd, &st) == 0) {
        // FILETIME counts 100 ns steps from 1601-01-01.
        mtime_100ns = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                      static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return read_status::failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return read_status::ok;
}

// write may accept only part of the data, so the loop goes on from what was taken. A signal before
// any byte was written just repeats the call.
bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Exact to the second only, so two calls can give the same stamp; set_aside adds a number for that
// case.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Moves a damaged file out of the way, keeping it for inspection. Must run
// under the exclusive lock.
void set_aside(const std::string& file, const std::string& reason) {
    std::string target = file + ".damaged-" + utc_stamp();
    // rename would silently replace an existing target, so a name not yet in use is looked for to
    // keep earlier damaged copies.
    for (int n = 1; ::access(target.c_str(), F_OK) == 0 && n < 1000; ++n)
        target = file + ".damaged-" + utc_stamp() + "-" + std::to_string(n);
    // Once this succeeds the store file no longer exists, and the next load sees a new, empty
    // store.
    if (::rename(file.c_str(), target.c_str()) == 0) {
        std::fprintf(stderr,
                     "registry: %s is damaged (%s); it was kept as %s and the settings start empty\n",
                     file.c_str(), reason.c_str(), target.c_str());
    } else {
        std::fprintf(stderr, "registry: %s is damaged (%s) and could not be set aside: %s\n", file.c_str(),
                     reason.c_str(), std::strerror(errno));
    }
}

// The file is neither moved nor rewritten, so the newer program still finds its settings.
void report_newer(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "registry: %s: %s; it is left as it is\n", file.c_str(), reason.c_str());
}

// Reads and parses the file; a damaged file is set aside when `locked`.
LSTATUS load(tree& out, bool locked, std::string* damage_reason) {
    const std::string file = store_file();
    std::string text;
    // Early returns leave the caller with a bare root, not with the content of an earlier read.
    out = tree();
    if (file.empty()) {
        std::fprintf(stderr, "registry: no home folder for the settings\n");
        return ERROR_CANTOPEN;
    }
    const read_status rs = read_whole(file, text, out.last_write_100ns);
    // No file yet: success with just the root key and a write time of 0.
    if (rs == read_status::missing) return ERROR_SUCCESS;
    if (rs == read_status::failed) {
        std::fprintf(stderr, "registry: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return ERROR_CANTREAD;
    }
    std::string reason;
    // parse_tree resets the whole tree, including the time, so the stamp is saved here and put
    // back afterwards.
    const uint64_t stamp = out.last_write_100ns;
    const LSTATUS status = parse_tree(text, out, reason);
    out.last_write_100ns = stamp;
    // Not damage. Returning the error also makes modify_tree stop before it could overwrite the
    // newer file.
    if (status == ERROR_BADDB) {
        report_newer(file, reason);
        return status;
    }
    if (status != ERROR_SUCCESS) {
        // Without the lock, a writer could have put a good file in place since the read, and the
        // rename would move that one away.
        if (locked) set_aside(file, reason);
        if (damage_reason) *damage_reason = reason;
        // Drops the keys parsed before the error, so a partial tree never reaches the caller.
        out = tree();
        return ERROR_REGISTRY_CORRUPT;
    }
    return ERROR_SUCCESS;
}

// Holds the exclusive lock for its lifetime. The lock sits on a separate file because the store
// file is replaced by rename: a lock on the old file would not stop a writer that opens the new
// one. Each object opens the file anew, so threads of one process exclude each other as well, and
// taking a second lock while holding one would wait forever.
class store_lock {
public:
    // Waits until the lock is free. Any failure leaves fd_ at -1, so callers must check held()
    // before touching the store.
    store_lock() {
        if (!make_store_folder()) return;
        const std::string path = store_folder() + "/lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // A signal can interrupt the wait, which is then resumed; other errors give up.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~store_lock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    // A copy would close the same descriptor twice.
    store_lock(const store_lock&) = delete;
    store_lock& operator=(const store_lock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Temporary files left by writers that died; only called under the lock, when
// no other writer can be busy with one.
void remove_stale_temporaries() {
    const std::string folder = store_folder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Neither the store file itself, the lock file nor the damaged copies start with this prefix.
    const std::string prefix = std::string(file_name) + temp_marker;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Needs the lock to be held. The data is flushed before the rename, so after a crash the store
// name refers to either the old content or the complete new one. On a failed write or rename the
// old file is untouched.
LSTATUS write_tree(const tree& t) {
    const std::string file = store_file();
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one. The temporary
    // lies in the store folder because rename replaces atomically only within one file system.
    const std::string temp = file + temp_marker + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const std::string data = serialize_tree(t);
    // O_EXCL refuses an existing name. A dead writer with the same process id could have left one,
    // which is why modify_tree clears stale temporaries first.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "registry: cannot create %s: %s\n", temp.c_str(), std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    ::fchmod(fd, 0600);
    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    // close can change errno, so the cause of a failed write is kept for the message below.
    const int saved_errno = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
        std::fprintf(stderr, "registry: cannot write %s: %s\n", file.c_str(),
                     std::strerror(written ? errno : saved_errno));
        ::unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    // The rename itself must reach the disk before the change counts as made.
    const int dir = ::open(store_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ERROR_SUCCESS;
}

}  // namespace

// ---- model ----

tree::tree() { keys.emplace(std::wstring(), stored_key{}); }

// Compares folded names, so "Port" finds "PORT". The pointer is into the vector and is valid only
// until a value is added or removed.
stored_value* stored_key::find_value(std::wstring_view name) {
    const std::wstring folded = fold(name);
    for (auto& v : values)
        if (fold(v.name) == folded) return &v;
    return nullptr;
}

// The path must already be folded; an unfolded one is simply not found. The pointer survives the
// insertion of other keys, since std::map does not move its nodes.
stored_key* tree::find(const std::wstring& folded_path) {
    const auto it = keys.find(folded_path);
    return it == keys.end() ? nullptr : &it->second;
}

std::vector<const stored_key*> tree::children(const std::wstring& folded_path) const {
    std::vector<const stored_key*> out;
    // The separator belongs to the prefix, so the children of A do not include its sibling AB.
    const std::wstring prefix = folded_path.empty() ? std::wstring() : folded_path + L'\\';
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
        const std::wstring& k = it->first;
        // Keys sharing a prefix are adjacent in the sorted map, so the first mismatch ends the
        // search.
        if (k.compare(0, prefix.size(), prefix) != 0) break;
        if (k.size() == prefix.size()) continue;  // the root itself
        // A further separator marks a deeper descendant: with the prefix A\, A\B is kept and A\B\C
        // is skipped.
        if (k.find(L'\\', prefix.size()) == std::wstring::npos) out.push_back(&it->second);
    }
    return out;
}

// Tells which member of stored_value holds the data: text for these types, bytes for the others.
bool is_string_type(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Maps one character to one character, so the length never changes; add_ancestors depends on that.
// "Software\Tavrish" becomes "SOFTWARE\TAVRISH".
std::wstring fold(std::wstring_view name) {
    std::wstring out(name);
    const locale_t loc = case_locale();
    for (auto& c : out) {
        if (loc)
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return out;
}

// "Software\Tavrish" gives "Tavrish"; a path without a separator, the empty root path included,
// comes back whole.
std::wstring last_component(const std::wstring& path) {
    const size_t pos = path.rfind(L'\\');
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

std::wstring utf8_to_wide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp;
        // Shows whether a failed decode moved i. If it did not, one byte is skipped by hand, so
        // the loop always ends.
        const size_t start = i;
        if (decode_one(utf8, i, cp)) {
            out += static_cast<wchar_t>(cp);
        } else {
            // One replacement per maximal ill-formed subpart.
            if (i == start) ++i;
            out += static_cast<wchar_t>(0xFFFD);
        }
    }
    return out;
}

// Loses information for invalid code units, which is why the file format uses the escapes of
// append_quoted instead.
std::string wide_to_utf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        const auto cp = static_cast<uint32_t>(wc);
        append_utf8(out, is_scalar(cp) ? cp : 0xFFFD);
    }
    return out;
}

// Keys come out in folded order, a parent before its descendants, and values in the order they are
// stored.
std::string serialize_tree(const tree& t) {
    std::string out;
    out += "# Settings of the Tavrish programs for this user. The programs rewrite\n"
           "# this file as a whole; edit it only while none of them runs.\n";
    out += header_word;
    out += ' ';
    out += std::to_string(format_version);
    out += '\n';
    for (const auto& [folded, key] : t.keys) {
        // An empty root is left out because parse_tree starts with one anyway; a root with values
        // is written under the path "".
        if (folded.empty() && key.values.empty()) continue;
        out += "key ";
        append_quoted(out, key.path);
        out += '\n';
        for (const auto& v : key.values) {
            out += "  value ";
            append_quoted(out, v.name);
            out += ' ';
            if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) {
                out += v.type == REG_SZ ? "sz " : v.type == REG_EXPAND_SZ ? "expand_sz " : "multi_sz ";
                // Exactly one final NUL is dropped and restored on reading. "abc" with its NUL is
                // written plainly, without it the marker follows, and empty data becomes ""
                // unterminated, distinct from a lone NUL.
                const bool terminated = !v.text.empty() && v.text.back() == L'\0';
                append_quoted(out, terminated ? std::wstring_view(v.text).substr(0, v.text.size() - 1)
                                              : std::wstring_view(v.text));
                if (!terminated) out += " unterminated";
            } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
                // The lowest byte comes first: 90 01 00 00 gives 0x190 = 400. Data of any other
                // length cannot be shown as a number and takes the hex form below, which keeps its
                // exact size.
                const uint32_t n = v.bytes[0] | (v.bytes[1] << 8) | (v.bytes[2] << 16) |
                                   (static_cast<uint32_t>(v.bytes[3]) << 24);
                out += "dword " + std::to_string(n);
            } else if (v.type == REG_QWORD && v.bytes.size() == 8) {
                uint64_t n = 0;
                // Starts at the highest byte, so byte 0 ends up lowest.
                for (int i = 7; i >= 0; --i) n = (n << 8) | v.bytes[i];
                out += "qword " + std::to_string(n);
            } else {
                out += v.type == REG_BINARY ? std::string("binary ") : "type:" + std::to_string(v.type) + " ";
                append_hex(out, v.bytes);
            }
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

// Accepts the text only as a whole. After an error `out` may hold the keys read so far, so the
// caller must not use it.
LSTATUS parse_tree(std::string_view text, tree& out, std::string& reason) {
    out = tree();
    bool header_seen = false, end_seen = false;
    stored_key* current = nullptr;
    size_t line_no = 0;
    size_t pos = 0;
    // Reads the line number when called. Blank and comment lines are counted as well, so it
    // matches what an editor shows.
    auto fail = [&](const std::string& why) {
        reason = why + " at line " + std::to_string(line_no);
        return ERROR_REGISTRY_CORRUPT;
    };
    if (text.empty()) {
        reason = "the file is empty";
        return ERROR_REGISTRY_CORRUPT;
    }
    // This also guarantees that the search for a newline in the loop always finds one.
    if (text.back() != '\n') {
        reason = "the file does not end with a complete line";
        return ERROR_REGISTRY_CORRUPT;
    }
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        // Lets a file saved with CRLF line ends through.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line_reader r(line);
        if (r.at_end()) continue;
        // The at_end check has ruled out blank lines, so a first visible character exists.
        // Comments are skipped before the header and end checks and may therefore stand anywhere.
        if (line[line.find_first_not_of(" \t")] == '#') continue;
        if (end_seen) return fail("text after the end line");
        const std::string_view word = r.word();
        if (!header_seen) {
            if (word != header_word) return fail("not a settings file (no header)");
            int version = 0;
            if (!parse_decimal(r.word(), version) || !r.at_end() || version < 1)
                return fail("bad header");
            // Stops before reading further lines, since a later version may give them another
            // form.
            if (version > format_version) {
                reason = "written in format version " + std::to_string(version) +
                         " by a newer program; this program reads version " + std::to_string(format_version);
                return ERROR_BADDB;
            }
            header_seen = true;
        } else if (word == "key") {
            std::wstring path;
            if (!r.quoted(path) || !r.at_end()) return fail("bad key line");
            // Each of these forms would create a key with an empty name component. The empty path
            // itself is fine and names the root.
            if (!path.empty() && (path.front() == L'\\' || path.back() == L'\\' ||
                                  path.find(L"\\\\") != std::wstring::npos))
                return fail("bad key path");
            const std::wstring folded = fold(path);
            auto [it, inserted] = out.keys.try_emplace(folded, stored_key{path, {}});
            // The root exists from the start, so its own key line is never an insertion and is
            // accepted while it has no values. Other paths that differ only in case collide here.
            if (!inserted && !(folded.empty() && it->second.values.empty())) return fail("key listed twice");
            it->second.path = path;
            // Stays valid while later keys are inserted, because map nodes do not move.
            current = &it->second;
        } else if (word == "value") {
            if (!current) return fail("value outside a key");
            stored_value v;
            if (!r.quoted(v.name)) return fail("bad value name");
            if (current->find_value(v.name)) return fail("value listed twice");
            const std::string_view type = r.word();
            bool ok = false;
            if (type == "sz" || type == "expand_sz" || type == "multi_sz") {
                v.type = type == "sz" ? REG_SZ : type == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
                ok = r.quoted(v.text);
                // A further word must be the marker, and the text then stays as read. Otherwise
                // the final NUL is put back, so sz "abc" stores four code units.
                if (ok && !r.at_end()) {
                    ok = r.word() == "unterminated";
                } else {
                    v.text.push_back(L'\0');
                }
            } else if (type == "dword") {
                uint32_t n = 0;
                ok = parse_decimal(r.word(), n);
                v.type = REG_DWORD;
                // Lowest byte first on every machine, as serialize_tree expects: 400 becomes 90 01
                // 00 00.
                for (int i = 0; i < 4; ++i) v.bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
            } else if (type == "qword") {
                uint64_t n = 0;
                ok = parse_decimal(r.word(), n);
                v.type = REG_QWORD;
                for (int i = 0; i < 8; ++i) v.bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
            } else if (type == "binary") {
                v.type = REG_BINARY;
                ok = parse_hex_bytes(r.word(), v.bytes);
            } else if (type.substr(0, 5) == "type:") {
                // The number has to be parsed before its type is tested. String types are refused
                // because their data belongs in text, not in bytes.
                ok = parse_decimal(type.substr(5), v.type) && !is_string_type(v.type) &&
                     parse_hex_bytes(r.word(), v.bytes);
            }
            // An unknown type word leaves ok false and ends here too, as does anything left over
            // on the line.
            if (!ok || !r.at_end()) return fail("bad value line");
            current->values.push_back(std::move(v));
        } else if (word == "end") {
            if (!r.at_end()) return fail("bad end line");
            end_seen = true;
        } else {
            return fail("unknown line");
        }
    }
    if (!header_seen) {
        reason = "not a settings file (no header)";
        return ERROR_REGISTRY_CORRUPT;
    }
    if (!end_seen) {
        reason = "the file is cut short (no end line)";
        return ERROR_REGISTRY_CORRUPT;
    }
    // Done last, because a file may list a child before its parent.
    add_ancestors(out);
    return ERROR_SUCCESS;
}

// Empty when there is no configuration folder; callers must check before adding a file name.
std::string store_folder() {
    const std::string config = config_folder();
    return config.empty() ? std::string() : config + "/tavrish/registry";
}

std::string store_file() {
    const std::string folder = store_folder();
    return folder.empty() ? std::string() : folder + "/" + file_name;
}

LSTATUS read_tree(tree& out) {
    std::string reason;
    // The common case needs no lock, since rename swaps the file in one step and a reader sees
    // either the old or the new one.
    const LSTATUS status = load(out, false, &reason);
    if (status != ERROR_REGISTRY_CORRUPT) return status;
    // Damage is handled under the lock, where no writer is replacing the file
    // and only one process sets it aside.
    store_lock lock;
    if (!lock.held()) {
        std::fprintf(stderr, "registry: %s is damaged (%s)\n", store_file().c_str(), reason.c_str());
        return ERROR_REGISTRY_CORRUPT;
    }
    // Reads again, because a writer may have replaced the file before the lock was obtained. If it
    // is still damaged, it is set aside and this call reports the damage; later reads find an
    // empty store.
    return load(out, true, nullptr);
}

// `change` must set `changed` for anything to be written, and must not call modify_tree itself,
// since the second lock would wait for the first.
LSTATUS modify_tree(const std::function<LSTATUS(tree&, bool& changed)>& change) {
    store_lock lock;
    if (!lock.held()) {
        std::fprintf(stderr, "registry: cannot lock %s: %s\n", store_folder().c_str(), std::strerror(errno));
        return ERROR_CANTOPEN;
    }
    tree t;
    // Loading under the lock makes the change start from the latest state; a tree read earlier
    // could undo another writer's work.
    const LSTATUS status = load(t, true, nullptr);
    if (status != ERROR_SUCCESS) return status;
    bool changed = false;
    const LSTATUS result = change(t, changed);
    // The tree is a local copy, so a change that fails halfway leaves no trace in the file.
    if (result != ERROR_SUCCESS || !changed) return result;
    remove_stale_temporaries();
    return write_tree(t);
}

}  // namespace platform::registry_detail
