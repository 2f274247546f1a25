// stdin_check: the child of the Win32 process tests. Reads its whole stdin in binary and
// ends with 0 when it got exactly BYTES bytes of the pattern i % 251 and the arguments after
// BYTES are the ones the tests pass (3: wrong bytes, 4: wrong arguments). "quit" as the
// only argument after BYTES ends at once without reading anything.
//
//   stdin_check BYTES ARGS...
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc == 3 && !strcmp(argv[2], "quit")) return 5;
    const std::vector<std::string> expected = {
        "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slashes\\\"q", "tab\tx",
    };
    std::vector<std::string> got(argv + 2, argv + argc);
    _setmode(_fileno(stdin), _O_BINARY);
    long long count = 0;
    bool pattern = true;
    unsigned char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        for (size_t i = 0; i < n; ++i)
            if (buffer[i] != (unsigned char)((count + (long long)i) % 251)) pattern = false;
        count += (long long)n;
    }
    if (count != atoll(argv[1]) || !pattern) return 3;
    return got == expected ? 0 : 4;
}
