// Program entry. Placeholder until the window arrives: it only proves that the build links.
#include <cstdio>

int main() {
    std::fputs("varnok: not playable yet\n", stderr);
    return 1;
}
