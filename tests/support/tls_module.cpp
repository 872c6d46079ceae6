// A library with thread-local data, opened at run time: each thread gets its
// block of it from the allocator (dynamic TLS).
extern "C" char *touchBlock()
{
    static thread_local char block[16];
    block[0] = 1;
    return block;
}
