// The least a C++ program costs to start here: the C++ runtime loaded and one line printed with
// a std::string. What dornick's start costs beyond this is its own; the rest, beside the C
// client, is the runtime's.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string name = argc > 0 ? argv[0] : "cxx_floor";
    std::puts(name.c_str());
    return 0;
}
