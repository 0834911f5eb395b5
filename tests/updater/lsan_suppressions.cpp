// Leak-sanitizer suppressions built into the updater's test binary (used by
// the address-sanitizer configuration only; elsewhere nothing calls it).
// Qt's network layer does its HTTP work on a thread of its own, whose TLS
// connection cache is torn down as that thread ends; now and then, at
// process exit, OpenSSL's own session and context allocations are still
// held there. They are allocated inside libcrypto, never by this project,
// so a leak of the project's objects still shows.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libcrypto.so\n";
}
