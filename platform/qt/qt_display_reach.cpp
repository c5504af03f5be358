#include "platform/qt/qt_display_reach.h"

#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/display_module.h"

namespace qt_display {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool is_wayland(const std::string& platform) { return platform.rfind("wayland", 0) == 0; }

// Why the display of a platform is not reached: nothing when it is; an
// empty reason when its connection alone fails.
using Fault = std::optional<std::string>;

// The X server of `display` answers: a connection through libxcb (loaded
// for the look, as the program links no X library).
Fault x_server_fault(const std::string& display)
{
    struct Connection;
    using Connect = Connection* (*)(const char*, int*);
    using HasError = int (*)(Connection*);
    using Disconnect = void (*)(Connection*);
    static void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return "the X client library libxcb.so.1 cannot be loaded";
    const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto has_error = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    if (connect == nullptr || has_error == nullptr || disconnect == nullptr)
        return "the X client library libxcb.so.1 has no xcb_connect";
    int screen = 0;
    Connection* c = connect(display.c_str(), &screen);
    const bool failed = c == nullptr || has_error(c) != 0;
    if (c != nullptr)
        disconnect(c);
    return failed ? Fault("") : std::nullopt;
}

// The compositor's socket takes a connection.
bool wayland_socket_answers(const std::string& name)
{
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// Whether one of the folders Qt loads platform plugins from holds one for
// Wayland (a file whose name holds "wayland").
bool wayland_plugin_installed()
{
    std::vector<std::string> folders;
    if (const std::string direct = environment("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.empty())
        for (const std::string& folder : split(direct, ':'))
            folders.push_back(folder);
    for (const std::string& folder : split(environment("QT_PLUGIN_PATH"), ':'))
        folders.push_back(folder + "/platforms");
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        bool found = false;
        while (const dirent* e = ::readdir(dir))
            if (std::strstr(e->d_name, "wayland") != nullptr)
                found = true;
        ::closedir(dir);
        if (found)
            return true;
    }
    return false;
}

char fault_text[2048];

// Qt's report that the connection to its display broke, which it follows by
// ending the process: the program ends itself first, through display_lost.
QtMessageHandler earlier_handler = nullptr;

void watch_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        display_module::display_lost(environment("DISPLAY").c_str());
    if (message.startsWith(QLatin1String("The Wayland connection broke"))) {
        const std::string name = environment("WAYLAND_DISPLAY");
        display_module::display_lost(name.empty() ? "wayland-0" : name.c_str());
    }
    if (earlier_handler != nullptr)
        earlier_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}   // namespace

std::vector<std::string> platforms_tried()
{
    std::vector<std::string> platforms;
    const std::string asked = environment("QT_QPA_PLATFORM");
    if (!asked.empty()) {
        for (std::string platform : split(asked, ';'))
            platforms.push_back(platform.substr(0, platform.find(':')));
        return platforms;
    }
    if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
        platforms.push_back("wayland");
    platforms.push_back("xcb");
    return platforms;
}

namespace {

// Why the display of one platform cannot be reached (a platform with no
// display of its own, such as offscreen, always can): the X server of
// DISPLAY takes a connection; the Wayland compositor's socket
// ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, wayland-0 when unset, or the absolute
// path) takes one and Qt's plugin for it is installed.  `name` gets the
// display's name (":59", "wayland-0"; empty when the environment names
// none).
Fault platform_fault(const std::string& platform, std::string& name)
{
    name.clear();
    if (platform == "xcb") {
        name = environment("DISPLAY");
        if (name.empty())
            return "";
        return x_server_fault(name);
    }
    if (is_wayland(platform)) {
        if (!environment("WAYLAND_SOCKET").empty())
            return std::nullopt;
        name = environment("WAYLAND_DISPLAY");
        if (name.empty())
            name = "wayland-0";
        if (!wayland_socket_answers(name))
            return "";
        if (!wayland_plugin_installed())
            return "Qt's platform plugin for Wayland is not installed";
        return std::nullopt;
    }
    return std::nullopt;
}

}   // namespace

std::string display_fault_text()
{
    std::string text;
    for (const std::string& platform : platforms_tried()) {
        std::string name;
        const Fault fault = platform_fault(platform, name);
        if (!fault)
            return "";
        if (name.empty())
            continue;
        text += (text.empty() ? "cannot connect to the display " : ", nor to the display ") + name;
        if (!fault->empty())
            text += ": " + *fault;
    }
    return text.empty() ? "cannot connect to the display: DISPLAY names none" : text;
}

const char* display_fault()
{
    const std::string text = display_fault_text();
    if (!text.empty()) {
        std::snprintf(fault_text, sizeof fault_text, "%s", text.c_str());
        return fault_text;
    }
    earlier_handler = qInstallMessageHandler(watch_messages);
    return nullptr;
}

}   // namespace qt_display
