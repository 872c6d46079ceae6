// At the end of a test program, before the leak check: Qt's network threads
// may still be finishing after their manager asked them to quit (a manager
// waits for its thread only so long). The leak check scanning a thread that
// is half gone reports its objects as leaked, or fails outright, so the
// program waits for them first.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool finishingThreadsLeft()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    const std::string self = std::to_string(getpid());
    bool left = false;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name)
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // The network manager's thread and the pooled workers: both are told
        // to end before the program does.
        if (name.rfind("QNetworkAccess", 0) == 0 || name.rfind("Thread (pooled)", 0) == 0) {
            left = true;
            break;
        }
    }
    closedir(tasks);
    return left;
}

void settle()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finishingThreadsLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Registered after the sanitizers' own exit handler, so it runs before it.
[[maybe_unused]] const int registered = std::atexit(settle);

} // namespace
