// Whether the display Qt would use can be reached, as the module looks
// before Qt starts: the platforms Qt tries for each environment, and what
// the run is told when none of their displays answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/qt/qt_display_reach.h"
#include "support/scratch_dir.h"

namespace {

// Environment clears and restores exactly these names. A variable used by a new case must be added
// here, or it would stay set for the cases after it.
const char* const variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                 "QT_PLUGIN_PATH"};

// The environment of a case, put back afterwards.
class Environment {
public:
    // Clears the whole list before it sets the case's own values, so a display of the session that
    // runs the tests can't decide the outcome.
    explicit Environment(const std::map<std::string, std::string>& set)
    {
        for (const char* name : variables) {
            // A variable that is not set gives null and isn't saved, so it is absent again
            // afterwards; one set to an empty text is saved and comes back empty. The copy is
            // taken before unsetenv, after which the pointer may no longer hold.
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            unsetenv(name);
        }
        for (const auto& [name, value] : set)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Clears first and restores second, so a variable that the case added and the run never had
    // doesn't remain.
    ~Environment()
    {
        for (const char* name : variables)
            unsetenv(name);
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> saved_;
};

// A display number that no X server of this machine serves.
std::string free_x_display()
{
    for (int n = 271; n < 999; ++n) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // Either file is enough to rule a number out, since a server may have left one without the
        // other.
        if (::stat(socket.c_str(), &st) != 0 && ::stat(lock.c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":998";
}

TEST(DisplayReach, PlatformsQtTriesInItsOrder)
{
    // The last row has two platforms separated by ";", and the options after ":" are not part of
    // the name: "xcb:display=:3" counts as "xcb".
    const struct {
        std::map<std::string, std::string> environment;
        std::vector<std::string> tried;
    } cases[] = {
        {{{"DISPLAY", ":0"}}, {"xcb"}},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, {"wayland", "xcb"}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, {"wayland", "xcb"}},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {"xcb"}},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {"offscreen"}},
        {{{"QT_QPA_PLATFORM", "wayland-egl;xcb:display=:3"}}, {"wayland-egl", "xcb"}},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case starts from the run's own environment.
        Environment e(c.environment);
        EXPECT_EQ(qt_display::platforms_tried(), c.tried);
    }
}

TEST(DisplayReach, ADisplayThatDoesNotAnswerIsNamed)
{
    test_support::ScratchDir run("reach");
    const std::string x = free_x_display();
    // A socket that takes connections, where a compositor's would be, and a
    // folder of platform plugins that holds one for Wayland.
    const std::string socket_path = run.file("wayland-here");
    // The socket listens but nothing accepts: a connection to a Unix socket succeeds once it waits
    // in the queue, which is all that an answering display needs to show here.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    // The file is empty, so its presence under this name is what counts; it could not be loaded as
    // a plugin.
    run.write("plugins/libqwayland-generic.so", "");
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        // With several displays the text names them in the order tried, joined by "nor to". One
        // platform that can start is enough for "", as in "xcb;offscreen", where xcb's display
        // doesn't answer.
        std::string says;   // "" for a display that can be reached
    } cases[] = {
        {"no X server", {{"DISPLAY", x}}, "cannot connect to the display " + x},
        {"no compositor and no X", {{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", run.path()}},
         "cannot connect to the display wayland-none"},
        {"neither answers", {{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", run.path()}, {"DISPLAY", x}},
         "cannot connect to the display wayland-none, nor to the display " + x},
        {"a Wayland session without a socket folder", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", x}},
         "cannot connect to the display wayland-0, nor to the display " + x},
        {"xcb asked for without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}},
         "cannot connect to the display: DISPLAY names none"},
        {"a display of its own", {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
        {"a second platform that needs none", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", x}}, ""},
        {"a compositor and its plugin",
         {{"WAYLAND_DISPLAY", socket_path}, {"DISPLAY", x}, {"QT_QPA_PLATFORM_PLUGIN_PATH", run.file("plugins")}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Environment e(c.environment);
        EXPECT_EQ(qt_display::display_fault_text(), c.says);
    }
    ::close(listening);
}

} // namespace
