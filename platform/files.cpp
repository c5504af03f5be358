// File services with injectable failures: streams, remove, rename, search,
// attributes, directories, free space, environment, module name and the
// handle files of the 16-bit system.
#include "platform/files.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {
// One armed fault. Entries keep the order they were armed in, and count is what is left of it,
// changed in place by take_fault.
struct Fault {
    FileOp op;
    std::string pattern;
    int16_t count;
    bool kill = false;   // the process is killed instead
};
std::mutex g_fault_lock;
std::vector<Fault> g_faults;
// Equals the number of entries in g_faults, so that take_fault can return without the lock while
// nothing is armed. Code that changes the list must change this with it.
std::atomic<int32_t> g_armed{0};
std::atomic<int32_t> g_injected{0};
// Negative means the file system is asked; zero or more is reported as the free space.
std::atomic<int64_t> g_free_disk{-1};
// The opens counted for count_file_opens.
std::atomic<bool> g_counting{false};
// Guarded by g_fault_lock, as the fault list is.
std::string g_count_pattern;
std::atomic<int32_t> g_counted{0};

std::mutex g_env_lock;
// Overrides that win over the process environment. set_test_environment keeps a name in at most
// one of these two maps; in g_env_unset only the presence of the key counts.
std::map<std::string, std::string> g_env;
std::map<std::string, bool> g_env_unset;
std::string g_module_name;

const char* last_part(const char* path)
{
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

// The pattern may fit the whole path or just its last part: "b.tmp" hits "/a/b.tmp" through the
// last part. Without FNM_PATHNAME a "*" also crosses slashes. Case matters here, unlike in
// wild_match.
bool matches(const std::string& pattern, const char* path)
{
    return ::fnmatch(pattern.c_str(), path, 0) == 0 || ::fnmatch(pattern.c_str(), last_part(path), 0) == 0;
}

// True when an armed fault of this kind matches; consumes one use.
bool take_fault(FileOp op, const char* path, const char* other = nullptr)
{
    if (g_armed.load(std::memory_order_acquire) == 0 || !path) return false;
    std::lock_guard<std::mutex> guard(g_fault_lock);
    for (size_t i = 0; i < g_faults.size(); ++i) {
        Fault& f = g_faults[i];
        if (f.op != op) continue;
        // A rename passes both its names; a match on either, or on both, takes one use.
        if (matches(f.pattern, path) || (other && matches(f.pattern, other))) {
            if (f.kill) {
                // With a count of 3, two matches pass and the third kills the process before the
                // operation is carried out.
                if (--f.count <= 0)
                    ::raise(SIGKILL);
                // A kill that is not yet due lets the search go on, so a later entry can still
                // fail this same operation.
                continue;
            }
            // With a count of 2, the first match leaves 1 and the entry stays; the second reaches
            // 0 and removes it. The reference f is dead after the erase, and the loop is left at
            // once.
            if (--f.count <= 0) {
                g_faults.erase(g_faults.begin() + static_cast<long>(i));
                g_armed.fetch_sub(1);
            }
            g_injected.fetch_add(1);
            return true;
        }
    }
    return false;
}

// Arms a fault: `count` failures, or a kill at the `count`th match.
void arm_fault(FileOp op, const char* pattern, int16_t count, bool kill)
{
    // A count of zero or less arms nothing.
    if (!pattern || count <= 0) return;
    std::lock_guard<std::mutex> guard(g_fault_lock);
    g_faults.push_back(Fault{op, pattern, count, kill});
    g_armed.fetch_add(1, std::memory_order_release);
}

// Streams opened for writing run through this cookie so that a write fault
// armed at any time hits the next write of the file.
struct Cookie {
    // Owned by the cookie once the stream exists; cookie_close closes it when the stream is
    // closed.
    int fd = -1;
    std::string path;
};

ssize_t cookie_read(void* c, char* buf, size_t size)
{
    for (;;) {
        ssize_t n = ::read(static_cast<Cookie*>(c)->fd, buf, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t cookie_write(void* c, const char* buf, size_t size)
{
    Cookie* k = static_cast<Cookie*>(c);
    // A cookie write reports an error by returning 0, never a negative count.
    if (take_fault(FileOp::Write, k->path.c_str())) {
        // The caller sees a full disk, and nothing of this block reaches the file.
        errno = ENOSPC;
        return 0;
    }
    // The system may take only part of a block, so the rest is offered again until all is written
    // or an error comes.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(k->fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error after some bytes gives a short count; an error at the very start gives 0,
            // which is the stream's sign of failure.
            return static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int cookie_seek(void* c, off64_t* pos, int whence)
{
    off_t r = ::lseek(static_cast<Cookie*>(c)->fd, static_cast<off_t>(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int cookie_close(void* c)
{
    Cookie* k = static_cast<Cookie*>(c);
    int r = ::close(k->fd);
    // The cookie goes even when close reports an error, since the stream makes no further call
    // with it.
    delete k;
    return r;
}

// Hours from bit 11, minutes from bit 5, seconds halved to fit five bits: 13:45:30 gives 26624 +
// 1440 + 15 = 28079. An odd second is rounded down.
uint16_t dos_time(const struct tm& t) { return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2)); }
uint16_t dos_date(const struct tm& t)
{
    // Years count from 1980: 15 March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639. An earlier year
    // becomes 1980, with its month and day kept.
    int y = t.tm_year + 1900 - 1980;
    if (y < 0) y = 0;
    return static_cast<uint16_t>((y << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// False, with out untouched, when the file cannot be examined. stat follows links, so a link to a
// directory counts as a directory.
bool fill_entry(const std::string& full, const char* name, FileFindData* out)
{
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) return false;
    *out = FileFindData{};
    if (S_ISDIR(st.st_mode)) out->attributes = FA_DIREC;
    else out->attributes = FA_ARCH;
    if (::access(full.c_str(), W_OK) != 0) out->attributes |= FA_RDONLY;
    struct tm t {};
    std::time_t mt = st.st_mtime;
    ::localtime_r(&mt, &t);
    out->time = dos_time(t);
    out->date = dos_date(t);
    // The field holds 32 bits: a file of 5 GB is reported as 4294967295 bytes.
    out->size = static_cast<uint32_t>(st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFll : st.st_size);
    std::snprintf(out->name, sizeof(out->name), "%s", name);
    return true;
}

// file_find_first gathers the whole result and next walks through it, so files made or removed
// during the walk do not change it.
struct Search {
    std::vector<FileFindData> found;
    size_t next = 0;
};
// The one search of the process, used without a lock: a new file_find_first discards the search
// before it.
Search g_search;

bool wild_match(const std::string& pattern, const char* name)
{
    // "*.*" takes names without a dot too, as on DOS; fnmatch would insist on the dot.
    if (pattern == "*.*" || pattern == "*") return true;
    return ::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}
}   // namespace

FILE* file_open(const char* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    // Counted ahead of the fault check, so an open that is then refused counts as well.
    if (g_counting.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(g_fault_lock);
        if (matches(g_count_pattern, path))
            g_counted.fetch_add(1);
    }
    if (take_fault(FileOp::Open, path)) {
        errno = EACCES;
        return nullptr;
    }
    bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        // A stream that only reads needs no cookie, as no write fault can hit it. Without "b" in
        // the mode it starts behind a UTF-8 mark.
        if (!plus) {
            FILE* f = std::fopen(path, "rb");
            if (f && !std::strchr(mode, 'b')) file_rewind_text(f);
            return f;
        }
        flags = O_RDWR;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    // Together with O_CREAT this makes the open fail when the file exists, so "wx" never empties
    // an existing file.
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    Cookie* c = new Cookie{fd, path};
    cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
    // The stream gets only the letter and the plus, so "wb+" becomes "w+"; the other letters have
    // already been dealt with.
    char m[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
    FILE* f = ::fopencookie(c, m, io);
    if (!f) {
        ::close(fd);
        delete c;
        return nullptr;
    }
    // The descriptor starts at offset 0 even with O_APPEND; the seek makes the position reported
    // before the first write the end of the file.
    if (mode[0] == 'a') std::fseek(f, 0, SEEK_END);
    return f;
}

// Leaves the stream behind a UTF-8 byte order mark, or at the start when there is none. The second
// rewind also clears the end-of-file state that a file shorter than three bytes sets.
void file_rewind_text(FILE* stream)
{
    std::rewind(stream);
    unsigned char mark[3] = {};
    if (std::fread(mark, 1, 3, stream) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
        std::rewind(stream);
}

int16_t file_remove(const char* path)
{
    if (!path) return -1;
    if (take_fault(FileOp::Remove, path)) return -1;
    return ::remove(path) == 0 ? 0 : -1;
}

int16_t file_rename(const char* old_path, const char* new_path)
{
    if (!old_path || !new_path) return -1;
    if (take_fault(FileOp::Rename, old_path, new_path)) {
        errno = EACCES;   // refused, as in a directory that cannot be written
        return -1;
    }
    return ::rename(old_path, new_path) == 0 ? 0 : -1;
}

bool file_exists(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

int16_t file_attributes(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return -1;
    int16_t a = S_ISDIR(st.st_mode) ? FA_DIREC : FA_ARCH;
    if (::access(path, W_OK) != 0) a |= FA_RDONLY;
    return a;
}

// -1 when the file cannot be examined; sizes beyond 2147483647 are reported as that number.
int32_t file_size(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return -1;
    return st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(st.st_size);
}

// Returns 0 with the first match, 2 for a null argument, and 18 when nothing matches or the
// directory cannot be opened.
int16_t file_find_first(const char* pattern, uint8_t attributes, FileFindData* found)
{
    // Cleared before the arguments are checked, so file_find_next cannot go on with an older
    // search after a failed call.
    g_search = Search{};
    if (!pattern || !found) return 2;
    std::string p = pattern;
    for (char& ch : p)
        if (ch == '\\') ch = '/';
    std::string dir, name;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = p;
    } else {
        // "data\*.txt" gives the directory "data" and the name "*.txt"; "/x*" gives "/" and "x*".
        dir = slash == 0 ? "/" : p.substr(0, slash);
        name = p.substr(slash + 1);
    }
    bool wild = name.find_first_of("*?") != std::string::npos;
    bool want_dirs = (attributes & FA_DIREC) != 0;
    // A name without wildcards is looked up directly, so here case counts, and a dot file is found
    // without FA_HIDDEN.
    if (!wild) {
        FileFindData d;
        if (!name.empty() && fill_entry(p, name.c_str(), &d) && (want_dirs || !(d.attributes & FA_DIREC))) {
            g_search.found.push_back(d);
        }
    } else {
        DIR* dp = ::opendir(dir.c_str());
        if (dp) {
            std::vector<std::string> names;
            while (struct dirent* e = ::readdir(dp)) names.emplace_back(e->d_name);
            ::closedir(dp);
            // readdir promises no order; sorting by byte value makes the sequence of results
            // repeatable.
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                bool dots = n == "." || n == "..";
                if (!dots && n[0] == '.' && !(attributes & FA_HIDDEN)) continue;
                if (dots && !want_dirs) continue;
                if (!dots && !wild_match(name, n.c_str())) continue;
                if (dots && !(name == "*" || name == "*.*" || wild_match(name, n.c_str()))) continue;
                FileFindData d;
                std::string full = (dir == "/" ? std::string("/") : dir + "/") + n;
                // A file removed since the listing, or a link that leads nowhere, is passed over.
                if (!fill_entry(full, n.c_str(), &d)) continue;
                if ((d.attributes & FA_DIREC) && !want_dirs) continue;
                g_search.found.push_back(d);
            }
        }
    }
    return file_find_next(found);
}

int16_t file_find_next(FileFindData* found)
{
    if (!found || g_search.next >= g_search.found.size()) return 18;   // DOS: no more files
    *found = g_search.found[g_search.next++];
    return 0;
}

bool get_current_directory(char* out, int16_t size)
{
    if (!out || size <= 0) return false;
    return ::getcwd(out, static_cast<size_t>(size)) != nullptr;
}

int16_t set_current_directory(const char* path) { return path && ::chdir(path) == 0 ? 0 : -1; }

int16_t make_directory(const char* path) { return path && ::mkdir(path, 0777) == 0 ? 0 : -1; }

int64_t disk_free_bytes(const char* path)
{
    int64_t v = g_free_disk.load();
    if (v >= 0) return v;
    struct statvfs s;
    // A path that cannot be examined counts as having no free space.
    if (::statvfs(path && *path ? path : ".", &s) != 0) return 0;
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

const char* get_environment(const char* name)
{
    if (!name) return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_env_lock);
        auto it = g_env.find(name);
        // The pointer leads into the map's own string, so it holds only until this name is set
        // again, unset or cleared.
        if (it != g_env.end()) return it->second.c_str();
        if (g_env_unset.count(name)) return nullptr;
    }
    return std::getenv(name);
}

void set_test_environment(const char* name, const char* value)
{
    if (!name) return;
    std::lock_guard<std::mutex> guard(g_env_lock);
    if (value) {
        g_env[name] = value;
        g_env_unset.erase(name);
    } else {
        g_env.erase(name);
        g_env_unset[name] = true;
    }
}

void clear_test_environment()
{
    std::lock_guard<std::mutex> guard(g_env_lock);
    g_env.clear();
    g_env_unset.clear();
}

int16_t GetModuleFileName(HINSTANCE, char* out, int16_t size)
{
    if (!out || size <= 0) return 0;
    std::string name = g_module_name;
    if (name.empty()) {
        char buf[4096];
        // readlink adds no terminator, hence the assignment by length. When it fails the name
        // stays empty and the result is 0.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n > 0) name.assign(buf, static_cast<size_t>(n));
    }
    // One byte is kept for the terminator: a size of 8 takes at most 7 characters, and the
    // returned length leaves the terminator out.
    size_t len = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, name.data(), len);
    out[len] = '\0';
    return static_cast<int16_t>(len);
}

std::string file_name_too_long()
{
    return "the file name is longer than " + std::to_string(file_name_limit) + " characters";
}

// Cuts a longer name without a word; file_name_fault is what reports it. dest needs room for
// file_name_limit characters and the terminator, and may overlap source.
void copy_file_name(char* dest, const char* source)
{
    const size_t n = std::min(std::strlen(source), size_t(file_name_limit));
    std::memmove(dest, source, n);
    dest[n] = '\0';
}

std::string file_name_fault(const char* name)
{
    const size_t length = std::strlen(name);
    if (length > size_t(file_name_limit))
        return file_name_too_long();
    size_t part = 0;
    // Runs one step past the last character so that the final part is checked too: "ab/cde" is
    // measured as 2 at the slash and 3 at the end.
    for (size_t k = 0; k <= length; ++k) {
        if (k == length || name[k] == '/' || name[k] == '\\') {
            if (part > size_t(file_name_part_limit))
                return "a part of the file name is longer than " + std::to_string(file_name_part_limit) +
                       " characters";
            part = 0;
        } else {
            ++part;
        }
    }
    return "";
}

// Null or an empty path brings back the lookup of the running program's own file.
void set_module_file_name(const char* path) { g_module_name = path ? path : ""; }

// ---- Handle files ----
namespace {
std::mutex g_handle_lock;
// The path behind each open handle: _lwrite matches faults against it, and _lclose refuses a
// handle that is not in it.
std::map<int, std::string> g_handle_paths;

HFILE open_handle(const char* path, int flags)
{
    if (take_fault(FileOp::Open, path)) return HFILE_ERROR;
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) return HFILE_ERROR;
    // A handle has to fit 16 signed bits; a larger descriptor is closed again so that it does not
    // leak.
    if (fd > 0x7FFF) {
        ::close(fd);
        return HFILE_ERROR;
    }
    std::lock_guard<std::mutex> guard(g_handle_lock);
    g_handle_paths[fd] = path;
    return static_cast<HFILE>(fd);
}

int mode_flags(UINT style)
{
    switch (style & 3) {
    case OF_WRITE: return O_WRONLY;
    case OF_READWRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}
}   // namespace

// The style bits are tried in order: parse, delete, exist, then open. The 1 returned for delete
// and exist only means success and is no handle to read or close.
HFILE OpenFile(const char* path, OFSTRUCT* info, UINT style)
{
    if (!path) return HFILE_ERROR;
    if (info) {
        char full[4096];
        std::string name = path;
        if (path[0] != '/' && ::getcwd(full, sizeof(full))) name = std::string(full) + "/" + path;
        // Cut to fit szPathName with its terminator. Only the stored name is cut; the file itself
        // is opened by path.
        name.resize(std::min(name.size(), sizeof(info->szPathName) - 1));
        std::memcpy(info->szPathName, name.c_str(), name.size() + 1);
        info->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT) & 0xFF);
        info->nErrCode = 0;
    }
    if (style & OF_PARSE) return 0;
    if (style & OF_DELETE) {
        if (file_remove(path) != 0) {
            if (info) info->nErrCode = 2;
            return HFILE_ERROR;
        }
        return 1;
    }
    if (style & OF_EXIST) {
        if (!file_exists(path)) {
            if (info) info->nErrCode = 2;
            return HFILE_ERROR;
        }
        return 1;
    }
    // A file created with the read style is opened for writing as well, since it starts out empty.
    int flags = (style & OF_CREATE) ? (O_CREAT | O_TRUNC | ((style & 3) == OF_READ ? O_RDWR : mode_flags(style)))
                                    : mode_flags(style);
    HFILE h = open_handle(path, flags);
    if (h == HFILE_ERROR && info) info->nErrCode = 2;
    return h;
}

HFILE _lcreat(const char* path, int16_t) { return path ? open_handle(path, O_RDWR | O_CREAT | O_TRUNC) : HFILE_ERROR; }

HFILE _lopen(const char* path, int16_t mode) { return path ? open_handle(path, mode_flags(static_cast<UINT>(mode))) : HFILE_ERROR; }

UINT _lread(HFILE file, void* buffer, UINT count)
{
    // A single read: the result may be less than count, and 0 means the end of the file. An error
    // is HFILE_ERROR as a UINT, so a test for a negative value would miss it.
    ssize_t n = ::read(file, buffer, count);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count)
{
    std::string path;
    {
        // The path is copied so that the lock is not held during the write.
        std::lock_guard<std::mutex> guard(g_handle_lock);
        auto it = g_handle_paths.find(file);
        if (it != g_handle_paths.end()) path = it->second;
    }
    if (take_fault(FileOp::Write, path.c_str())) return static_cast<UINT>(HFILE_ERROR);
    ssize_t n = ::write(file, buffer, count);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

LONG _llseek(HFILE file, LONG offset, int16_t origin)
{
    // Origins other than 1 and 2 count from the start of the file.
    off_t r = ::lseek(file, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
    return r < 0 ? -1 : static_cast<LONG>(r);
}

HFILE _lclose(HFILE file)
{
    {
        std::lock_guard<std::mutex> guard(g_handle_lock);
        // Forgotten before the descriptor is closed: afterwards another thread's open could get
        // the same number, and a late erase would drop its new path.
        if (!g_handle_paths.erase(file)) return HFILE_ERROR;
    }
    return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

void fail_next_file_op(FileOp op, const char* pattern, int16_t count) { arm_fault(op, pattern, count, false); }

void kill_at_file_op(FileOp op, const char* pattern, int16_t count) { arm_fault(op, pattern, count, true); }

void set_free_disk_space(int64_t bytes) { g_free_disk.store(bytes); }

// Disarms the faults and the fixed disk space. The injected total and the counting of opens stay
// as they are.
void reset_file_faults()
{
    std::lock_guard<std::mutex> guard(g_fault_lock);
    g_faults.clear();
    g_armed.store(0);
    g_free_disk.store(-1);
}

// Grows over the whole process, so a caller compares the values before and after. Kills are not in
// it.
int32_t injected_file_failures() { return g_injected.load(); }

// Covers file_open only, not the handle files. A null pattern stops the counting and also sets the
// count to 0, so it has to be read first.
void count_file_opens(const char* pattern)
{
    std::lock_guard<std::mutex> guard(g_fault_lock);
    g_count_pattern = pattern != nullptr ? pattern : "";
    g_counted.store(0);
    // Raised last, so that a thread seeing the flag finds the new pattern and the cleared count.
    g_counting.store(pattern != nullptr, std::memory_order_release);
}

int32_t counted_file_opens() { return g_counted.load(); }
