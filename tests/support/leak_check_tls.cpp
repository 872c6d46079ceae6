// The leak check at exit scans every thread, with the blocks of thread-local
// data it was given at run time. This runtime took a block that starts 16
// bytes into a page for one with an old glibc header, read the words before
// it as a range and its tracer crashed ("Tracer caught signal 11"), now and
// then across the suite. Here the block sits there on purpose, and the
// program must end cleanly in the suite's environment.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<char *(*)()>(dlsym(module, "touchBlock"));
    if (!touch)
        return 2;
    std::atomic<std::uintptr_t> offset{0};
    std::atomic<bool> ready{false};
    std::thread([&] {
        offset = reinterpret_cast<std::uintptr_t>(touch()) % 4096;
        ready = true;
        // Still running when the leak check stops the threads.
        std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    while (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (offset != 16) {
        std::printf("the block is %u bytes into its page, not 16: nothing to check here\n", unsigned(offset.load()));
        return 77;
    }
    std::printf("block 16 bytes into its page; the leak check follows\n");
    return 0;
}
