// Private-profile files, read and rewritten line by line so that every byte
// outside the written key's line stays as it was.
#include "platform/ini.h"

#include "platform/display.h"
#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct Line {
    std::string body;   // without the line end
    std::string end;    // "\r\n", "\n", "\r" or "" (last line without one)
};

// The type bits of a name that exists and is no regular file (a FIFO would
// hold the reader until some writer came, a device or socket has no
// settings to give); 0 for a regular file or no file.
mode_t other_than_a_file(const char* file)
{
    struct stat st;
    return ::stat(file, &st) == 0 && !S_ISREG(st.st_mode) ? st.st_mode & S_IFMT : 0;
}

bool read_lines(const char* file, std::vector<Line>& lines)
{
    lines.clear();
    if (other_than_a_file(file) != 0) return false;
    FILE* f = file_open(file, "rb");
    if (!f) return false;
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
    std::fclose(f);
    size_t i = 0;
    // A byte-order mark that some editors begin a file with is a line of its
    // own, without an end, so that the first header is read and the mark kept.
    static const char mark[] = "\xEF\xBB\xBF";
    if (data.compare(0, 3, mark) == 0) {
        lines.push_back(Line{mark, ""});
        i = 3;
    }
    while (i < data.size()) {
        size_t j = data.find_first_of("\r\n", i);
        Line l;
        if (j == std::string::npos) {
            l.body = data.substr(i);
            i = data.size();
        } else {
            l.body = data.substr(i, j - i);
            if (data[j] == '\r' && j + 1 < data.size() && data[j + 1] == '\n') {
                l.end = "\r\n";
                i = j + 2;
            } else {
                l.end = data.substr(j, 1);
                i = j + 1;
            }
        }
        lines.push_back(std::move(l));
    }
    return true;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The section name of a header line, or false.
bool section_of(const std::string& body, std::string& name)
{
    std::string t = trim(body);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a key line, or false (comments, blank lines).
bool key_of(const std::string& body, std::string& key, std::string& value)
{
    std::string t = trim(body);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

bool same(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// Index range [first, last) of the section's lines after its header; first
// is the header's index.  False when the section is missing.
bool find_section(const std::vector<Line>& lines, const char* section, size_t& header, size_t& end)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (section_of(lines[i].body, name) && same(name, section)) {
            header = i;
            end = i + 1;
            while (end < lines.size() && !section_of(lines[end].body, name)) ++end;
            return true;
        }
    }
    return false;
}

int16_t copy_out(const std::string& s, char* out, int16_t size)
{
    if (!out || size <= 0) return 0;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<int16_t>(n);
}

// A list of zero-terminated names with a second zero at the end, cut to size.
int16_t copy_list(const std::vector<std::string>& names, char* out, int16_t size)
{
    if (!out || size <= 0) return 0;
    std::string all;
    for (const std::string& n : names) {
        all += n;
        all += '\0';
    }
    size_t cap = size >= 2 ? static_cast<size_t>(size) - 2 : 0;
    if (all.size() > cap) all.resize(cap);
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    if (static_cast<size_t>(size) > all.size() + 1) out[all.size() + 1] = '\0';
    return static_cast<int16_t>(all.size());
}

std::string line_end_of(const std::vector<Line>& lines)
{
    for (const Line& l : lines)
        if (!l.end.empty()) return l.end;
    return "\r\n";
}

bool write_lines(const char* file, const std::vector<Line>& lines)
{
    // Such a name is not replaced by a file of settings.
    if (const mode_t type = other_than_a_file(file)) {
        errno = S_ISDIR(type) ? EISDIR : EINVAL;
        return false;
    }
    std::string tmp = file;
    size_t slash = tmp.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : tmp.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? tmp : tmp.substr(slash + 1);
    // A name of this process's own, made exclusively, so that two programs
    // that write the same file at once never write into one copy.
    static unsigned copies = 0;
    FILE* f = nullptr;
    for (int attempt = 0; attempt < 100 && !f; ++attempt) {
        tmp = dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(copies++) + ".new";
        f = file_open(tmp.c_str(), "wbx");
        if (!f && errno != EEXIST) return false;
    }
    if (!f) return false;
    bool ok = true;
    int reason = 0;
    auto failed = [&reason]() {
        if (reason == 0) reason = errno;
        return false;
    };
    errno = 0;
    for (const Line& l : lines) {
        if (std::fwrite(l.body.data(), 1, l.body.size(), f) != l.body.size()) ok = failed();
        if (std::fwrite(l.end.data(), 1, l.end.size(), f) != l.end.size()) ok = failed();
    }
    if (std::fflush(f) != 0) ok = failed();
    if (std::ferror(f)) ok = failed();
    if (std::fclose(f) != 0) ok = failed();
    if (!ok || file_rename(tmp.c_str(), file) != 0) {
        if (ok) failed();
        file_remove(tmp.c_str());
        errno = reason;   // what went wrong, for the caller's message
        return false;
    }
    return true;
}

int32_t lock_wait_ms = 5000;
std::string lock_missed;
// Lock files whose wait ran out: their next writes do not wait again until
// one of them has the lock, so that a program that keeps the lock does not
// stall every write.
std::set<std::string> locks_given_up;
void (*write_observer)(ProfileWriteStep, const char*) = nullptr;

void observe(ProfileWriteStep step, const char* file)
{
    if (write_observer) write_observer(step, file);
}

// The advisory lock of one write: held from construction (when it could be
// had) to destruction, which removes the lock file while still holding it.
// A later writer that opened the file before it was removed, and locked it
// after, finds the name gone or naming another file, and opens it again.
class WriteLock {
public:
    explicit WriteLock(const char* file) : path_(std::string(file) + ".lock")
    {
        const bool wait = locks_given_up.count(path_) == 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
        for (;;) {
            bool waiting = false;
            int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            // A lock file of another user's may only be readable: flock takes it all the same.
            if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;   // no lock to be had here (the write itself says what is wrong)
            int got;
            while ((got = ::flock(fd, LOCK_EX | LOCK_NB)) != 0) {
                if (errno == EINTR) continue;
                if (errno != EWOULDBLOCK || !wait) break;
                if (!waiting) observe(ProfileWriteStep::WaitingForLock, file);
                waiting = true;
                if (std::chrono::steady_clock::now() >= deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (got != 0) {
                const bool held_elsewhere = errno == EWOULDBLOCK;
                ::close(fd);
                if (held_elsewhere && wait) {
                    lock_missed = path_;
                    locks_given_up.insert(path_);
                }
                return;
            }
            struct stat held, named;
            if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                fd_ = fd;
                locks_given_up.erase(path_);
                return;
            }
            ::close(fd);
        }
    }
    ~WriteLock()
    {
        if (fd_ < 0) return;
        const int reason = errno;   // the write's, for the caller's message
        ::unlink(path_.c_str());
        ::close(fd_);
        errno = reason;
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};
}   // namespace

void set_profile_lock_wait(int32_t milliseconds) { lock_wait_ms = milliseconds < 0 ? 0 : milliseconds; }

int32_t profile_lock_wait() { return lock_wait_ms; }

const std::string& profile_lock_missed() { return lock_missed; }

void set_profile_write_observer(void (*observer)(ProfileWriteStep, const char*)) { write_observer = observer; }

int16_t GetPrivateProfileString(const char* section, const char* key, const char* default_text, char* out,
                                int16_t size, const char* file_name)
{
    std::vector<Line> lines;
    read_lines(file_name, lines);
    std::string name, k, v;
    if (!section) {
        std::vector<std::string> names;
        for (const Line& l : lines)
            if (section_of(l.body, name)) names.push_back(name);
        return copy_list(names, out, size);
    }
    size_t header = 0, end = 0;
    bool have = find_section(lines, section, header, end);
    if (!key) {
        std::vector<std::string> keys;
        if (have)
            for (size_t i = header + 1; i < end; ++i)
                if (key_of(lines[i].body, k, v)) keys.push_back(k);
        return copy_list(keys, out, size);
    }
    if (have)
        for (size_t i = header + 1; i < end; ++i)
            if (key_of(lines[i].body, k, v) && same(k, key)) return copy_out(v, out, size);
    return copy_out(default_text ? default_text : "", out, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int16_t default_value, const char* file_name)
{
    char buf[64];
    if (GetPrivateProfileString(section, key, "", buf, sizeof(buf), file_name) == 0)
        return static_cast<UINT>(default_value);
    const char* p = buf;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return static_cast<UINT>(default_value);
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    return static_cast<UINT>(neg ? -static_cast<int32_t>(v) : static_cast<int32_t>(v));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file_name)
{
    if (!section || !file_name) return FALSE;
    lock_missed.clear();
    // The file is read under the lock, so that the change goes onto what the
    // last writer left.
    WriteLock lock(file_name);
    std::vector<Line> lines;
    const bool existed = read_lines(file_name, lines);
    observe(ProfileWriteStep::FileRead, file_name);
    bool changed = false;
    std::string eol = line_end_of(lines);
    size_t header = 0, end = 0;
    bool have = find_section(lines, section, header, end);
    std::string k, v;
    if (!key) {
        if (have) {
            lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
            changed = true;
        }
    } else {
        size_t found = lines.size();
        size_t last_key = header;
        if (have) {
            for (size_t i = header + 1; i < end; ++i) {
                if (key_of(lines[i].body, k, v)) {
                    last_key = i;
                    if (same(k, key)) {
                        found = i;
                        break;
                    }
                }
            }
        }
        std::string text = std::string(key) + "=" + (value ? value : "");
        if (found < lines.size()) {
            changed = !value || lines[found].body != text;
            if (value) lines[found].body = text;
            else lines.erase(lines.begin() + static_cast<long>(found));
        } else if (value) {
            changed = true;
            if (have) {
                if (lines[last_key].end.empty()) lines[last_key].end = eol;
                lines.insert(lines.begin() + static_cast<long>(last_key + 1), Line{text, eol});
            } else {
                if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
                if (!lines.empty() && !trim(lines.back().body).empty()) lines.push_back(Line{"", eol});
                lines.push_back(Line{"[" + std::string(section) + "]", eol});
                lines.push_back(Line{text, eol});
            }
        }
    }
    // A write that changes no byte leaves the file as it is.
    if ((changed || !existed) && !write_lines(file_name, lines)) return FALSE;
    display::notify(display::ChangeKind::IniWrite, 0, 0,
                    std::string(file_name) + "|" + section + "|" + (key ? key : "") + "|" + (value ? value : ""));
    return TRUE;
}

int16_t GetProfileString(const char* section, const char* key, const char* default_text, char* out, int16_t size)
{
    return GetPrivateProfileString(section, key, default_text, out, size, "win.ini");
}

UINT GetProfileInt(const char* section, const char* key, int16_t default_value)
{
    return GetPrivateProfileInt(section, key, default_value, "win.ini");
}

BOOL WriteProfileString(const char* section, const char* key, const char* value)
{
    return WritePrivateProfileString(section, key, value, "win.ini");
}
