/*
 * Writes each log line to stderr and to any number of size-rotated files, with a separate
 * verbosity limit for each destination. A line enters through write(), which stores its exact
 * verbosity in a thread-local and hands the text to spdlog; each sink then runs on the same thread
 * and compares that value with its own limit. Lower numbers are more severe. A shared mutex lets
 * threads write together, while adding or removing files excludes them. Calling init() before
 * add_log_file() puts the program's arguments into the file's header.
 */
#include "platform/logging/logger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <fcntl.h>
#include <unistd.h>

namespace logging {

namespace fs = std::filesystem;

namespace {

thread_local std::string tls_thread_name;
// Sinks run on the logging thread, so the exact verbosity of the line being
// written can travel beside spdlog's coarser level.
thread_local int tls_line_verbosity = verbosity_info;

std::string g_arguments;
std::atomic<int> g_console_level{verbosity_info};
std::atomic<bool> g_console_on{true};
// Highest level among the open files, kept as an atomic so that enabled() needs no lock. One below
// verbosity_error means that no file is open or none takes error lines.
std::atomic<int> g_max_file_level{verbosity_error - 1};

// Gives spdlog only a coarse level: everything strictly between info and verbosity_max becomes
// debug. The sinks filter by tls_line_verbosity, so nothing is lost by this.
spdlog::level::level_enum spdlog_level(int verbosity)
{
    if (verbosity <= verbosity_error) return spdlog::level::err;
    if (verbosity == verbosity_warning) return spdlog::level::warn;
    if (verbosity == verbosity_info) return spdlog::level::info;
    if (verbosity >= verbosity_max) return spdlog::level::trace;
    return spdlog::level::debug;
}

std::string verbosity_column(int verbosity)
{
    if (verbosity <= verbosity_error) return " ERR";
    if (verbosity == verbosity_warning) return "WARN";
    if (verbosity == verbosity_info) return "INFO";
    return fmt::format("{:>4}", verbosity);
}

// Builds the fixed-width start of a line. The name is cut and padded to 16 characters, and an
// unnamed thread shows its id; a line at 45 ms past the second gets ".045", and a verbosity of 3,
// if it is above info, is shown as "   3".
std::string preamble(const spdlog::details::log_msg& msg, int verbosity)
{
    using namespace std::chrono;
    const auto t = system_clock::to_time_t(msg.time);
    const auto ms = duration_cast<milliseconds>(msg.time.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string name = tls_thread_name.empty() ? fmt::format("{}", msg.thread_id) : tls_thread_name;
    if (name.size() > 16) name.resize(16);
    return fmt::format("{}.{:03d} [{:<16}] {}| ", stamp, ms, name, verbosity_column(verbosity));
}

class console_sink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // Checked again here because a line may have passed enabled() only for the sake of a file.
        if (!g_console_on || tls_line_verbosity > g_console_level) return;
        std::string line = preamble(msg, tls_line_verbosity);
        line.append(msg.payload.data(), msg.payload.size());
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    void flush_() override { std::fflush(stderr); }
};

// Owns the FILE it is given and closes it on destruction. base_sink holds its mutex around
// sink_it_() and flush_(), so writing and rotating never overlap within one file.
class rotating_file_sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    rotating_file_sink(std::FILE* file, fs::path path, int level, uint64_t rotate_size)
        : file_(file), path_(std::move(path)), level_(level), rotate_size_(rotate_size) {}
    ~rotating_file_sink() override
    {
        if (file_) std::fclose(file_);
    }
    int level() const { return level_; }

    // Prints straight to the file, past the level check and the preamble. It takes no lock, so it
    // runs either before the sink is shared or from rotate(), under the sink's mutex.
    void write_header()
    {
        if (!g_arguments.empty()) std::fprintf(file_, "arguments: %s\n", g_arguments.c_str());
        std::error_code ec;
        auto cwd = fs::current_path(ec);
        if (!ec) std::fprintf(file_, "Current dir: %s\n", cwd.c_str());
        std::fprintf(file_, "File verbosity level: %d\n", level_);
        // The column titles line up with the widths that preamble() uses; a change to one needs
        // the same change in the other.
        std::fprintf(file_, "date       time         [%-16s]    v| \n", " thread name/id");
        std::fflush(file_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (!file_ || tls_line_verbosity > level_) return;
        std::string line = preamble(msg, tls_line_verbosity);
        line.append(msg.payload.data(), msg.payload.size());
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
        const long size = std::ftell(file_);
        // The size is tested after the write, so a file can pass the limit by its last line, and a
        // size exactly equal to the limit does not rotate yet.
        if (size > 0 && static_cast<uint64_t>(size) > rotate_size_) {
            std::fprintf(file_, "max filesize %llu reached. Performing logfile rotation.\n",
                         static_cast<unsigned long long>(rotate_size_));
            std::fflush(file_);
            rotate();
        }
    }
    void flush_() override
    {
        if (file_) std::fflush(file_);
    }

private:
    // For "logs/app.log" and n = 1 this gives "logs/app_001.log"; a higher number means an older
    // file.
    fs::path numbered(int n) const
    {
        return path_.parent_path() / fmt::format("{}_{:03d}{}", path_.stem().string(), n, path_.extension().string());
    }

    // Drops the oldest copy, then shifts the others from the highest number down, so that no
    // rename lands on a file still to be moved. With a count of 3: 003 is removed, 002 becomes
    // 003, 001 becomes 002, and the live file is copied to 001. The live file is copied and
    // truncated rather than renamed, which keeps file_ open on the same path.
    void rotate()
    {
        std::error_code ec;
        fs::remove(numbered(rotated_file_count), ec);
        for (int n = rotated_file_count - 1; n >= 1; --n) {
            if (fs::exists(numbered(n), ec)) fs::rename(numbered(n), numbered(n + 1), ec);
        }
        fs::copy_file(path_, numbered(1), fs::copy_options::overwrite_existing, ec);
        if (ftruncate(fileno(file_), 0) != 0) {
            // Keep logging into the oversized file rather than lose lines.
            std::fprintf(file_, "resize_file failed for %s: %s\n", path_.c_str(), std::strerror(errno));
        }
        // Truncating does not move the file position. Without this seek, a file opened without
        // append would go on at its old offset and leave a gap of zero bytes before the header.
        std::fseek(file_, 0, SEEK_END);
        write_header();
    }

    std::FILE* file_;
    fs::path path_;
    int level_;
    uint64_t rotate_size_;
};

struct logger_state {
    std::shared_mutex mutex;  // shared while writing, exclusive while sinks change
    std::shared_ptr<console_sink> console = std::make_shared<console_sink>();
    std::shared_ptr<spdlog::logger> logger;
    std::vector<std::shared_ptr<rotating_file_sink>> files;

    logger_state() : logger(std::make_shared<spdlog::logger>("tavrish", console))
    {
        // spdlog must let every level through, since the sinks do the real filtering; flushing
        // from trace up means that every line is flushed at once.
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
    }
};

logger_state& state()
{
    // Never destroyed: threads may still log while the program exits.
    static logger_state* s = new logger_state;
    return *s;
}

// Call with the state mutex held exclusively, after each change to files. With files at levels 1
// and 5 the result is 5: a line at 3 passes enabled(), and the first file then drops it itself.
void update_max_file_level()
{
    int max = verbosity_error - 1;
    for (const auto& f : state().files) max = std::max(max, f->level());
    g_max_file_level = max;
}

}  // namespace

// Removes the verbosity options from args but records the full command line. From "app -v 2 x",
// args keeps "app" and "x", the console level becomes 2, and the joined text stays "app -v 2 x". A
// "-v" in last place has no value and is kept as an ordinary argument.
void init(std::vector<std::string>& args, std::string_view main_thread_name)
{
    std::vector<std::string> kept;
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!joined.empty()) joined += ' ';
        joined += args[i];
        const std::string& a = args[i];
        if (a == "-v" && i + 1 < args.size()) {
            joined += ' ' + args[i + 1];
            set_console_level(std::atoi(args[++i].c_str()));
            continue;
        }
        if (a.size() > 2 && a.compare(0, 2, "-v") == 0) {
            const std::string v = a.substr(2);
            if (v == "OFF") set_console_level(verbosity_error - 1);
            else if (v == "ERROR") set_console_level(verbosity_error);
            else if (v == "WARNING") set_console_level(verbosity_warning);
            else if (v == "INFO") set_console_level(verbosity_info);
            else set_console_level(std::atoi(v.c_str()));
            continue;
        }
        kept.push_back(a);
    }
    args = std::move(kept);
    {
        std::lock_guard lock(state().mutex);
        g_arguments = joined;
    }
    set_thread_name(main_thread_name);
}

void set_thread_name(std::string_view name)
{
    tls_thread_name = std::string(name);
    // Linux limits a thread name to 15 characters plus the terminator and refuses longer ones, so
    // the system gets a shortened name while the log keeps its own copy.
    std::string short_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), short_name.c_str());
}

std::string thread_name() { return tls_thread_name; }

void set_console_level(int level) { g_console_level = level; }
int console_level() { return g_console_level; }
void enable_console(bool on) { g_console_on = on; }

bool add_log_file(const fs::path& path, bool append, int level, uint64_t rotate_size)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            error("Failed to create directories to '{}' - {}", path.string(), ec.message());
            return false;
        }
    }
    // Owner-only: log lines can tell more about the installation than others need to see.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    std::FILE* file = fd >= 0 ? fdopen(fd, append ? "a" : "w") : nullptr;
    if (!file) {
        // When fdopen fails it does not take over the descriptor, which must then be closed here.
        if (fd >= 0) ::close(fd);
        error("Failed to open '{}'", path.string());
        return false;
    }
    // The position after opening for append need not be the end, so seek there before ftell tells
    // whether the file already had content.
    std::fseek(file, 0, SEEK_END);
    const bool had_content = std::ftell(file) > 0;
    auto sink = std::make_shared<rotating_file_sink>(file, path, level, rotate_size);
    if (append && had_content) std::fputs("\n\n\n", file);
    // Written before the sink joins the logger, so no other thread's line can come ahead of the
    // header.
    sink->write_header();
    {
        // The block ends the exclusive lock before the log call below: write() takes the same
        // mutex, which is not recursive.
        std::lock_guard lock(state().mutex);
        state().files.push_back(sink);
        state().logger->sinks().push_back(sink);
        update_max_file_level();
    }
    log(1, "Logging to '{}', mode: '{}', verbosity: {}", path.string(), append ? 1 : 0, level);
    return true;
}

// Both lists hold a reference to each sink, so both must let go before the file closes. The
// exclusive lock waits for lines still being written; the console sink stays.
void remove_log_files()
{
    std::lock_guard lock(state().mutex);
    auto& sinks = state().logger->sinks();
    for (const auto& f : state().files) std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(f));
    state().files.clear();
    update_max_file_level();
}

// A quick test without a lock, true if at least one destination may want the line. write() does
// not call it.
bool enabled(int verbosity)
{
    return (g_console_on && verbosity <= g_console_level) || verbosity <= g_max_file_level;
}

void write(int verbosity, std::string_view message)
{
    // Must be set before the logger runs, because the sinks read it during the call.
    tls_line_verbosity = verbosity;
    std::shared_lock lock(state().mutex);
    // The message is passed as an argument, not as the format, so braces in it are printed as they
    // are.
    state().logger->log(spdlog_level(verbosity), "{}", message);
}

void flush()
{
    std::shared_lock lock(state().mutex);
    state().logger->flush();
}

}  // namespace logging
