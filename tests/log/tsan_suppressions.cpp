// Under ThreadSanitizer: the loopback report server (cpp-httplib, a library built without the
// sanitizer) serves concurrent connections on its own thread pool, whose hand-offs the sanitizer
// cannot see. Its reports there are about the test's peer, not about the code under test.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
