// The driver's way into the program under test: preloaded (LD_PRELOAD) into the unchanged
// program, it registers a start-up routine with Qt, which runs it when the program makes its
// application object. Without TAVRIN_ROAD_DRIVER_FD it does nothing.

#include "road/driver/driver_session.h"
#include "road/driver_protocol.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>

namespace tests::road {

namespace {

int driverSocket = -1;
std::string pagesFolder;

// The programs the program under test starts (scripts, CUPS tools) run without the driver.
void leaveOutOfChildren()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&leaveOutOfChildren), &self) && self.dli_fname) {
        if (const char* preload = std::getenv("LD_PRELOAD")) {
            std::string kept;
            std::string list = preload;
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t end = list.find_first_of(": ", start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string entry = list.substr(start, end - start);
                if (!entry.empty() && entry != self.dli_fname)
                    kept += (kept.empty() ? "" : ":") + entry;
                start = end + 1;
            }
            ::setenv("LD_PRELOAD", kept.c_str(), 1);
        }
    }
    ::unsetenv(tests::road::driverSocketVariable);
    ::unsetenv(tests::road::pagesFolderVariable);
}

void startSession()
{
    // Started from the event loop: the application object is complete by then.
    QTimer::singleShot(0, qApp,
                       [] { new tests::road::DriverSession(driverSocket, QString::fromStdString(pagesFolder), qApp); });
}

void registerDriver()
{
    const char* socket = std::getenv(tests::road::driverSocketVariable);
    if (!socket)
        return;
    char* end = nullptr;
    const long fd = std::strtol(socket, &end, 10);
    if (end == socket || *end != '\0' || fd < 0 || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0)
        return;
    driverSocket = static_cast<int>(fd);
    if (const char* folder = std::getenv(tests::road::pagesFolderVariable))
        pagesFolder = folder;
    leaveOutOfChildren();
    qAddPreRoutine(startSession);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerDriver)

} // namespace tests::road
