// A tiny program for the program-start tests: it writes its directory, its arguments, its open
// descriptors and one environment value into the file $RECORD_ARGS_OUT, as NUL-separated fields,
// and makes the file appear whole (written beside it, then renamed).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* out = std::getenv("RECORD_ARGS_OUT");
    if (!out) return 2;
    std::vector<std::string> fields;
    char cwd[4096];
    fields.push_back(std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?"));
    for (int i = 0; i < argc; ++i) fields.push_back(std::string("arg=") + argv[i]);
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (std::atoi(e->d_name) == dirfd(d)) continue;
            fields.push_back(std::string("fd=") + e->d_name);
        }
        closedir(d);
    }
    const char* mark = std::getenv("RECORD_ARGS_MARK");
    fields.push_back(std::string("env=") + (mark ? mark : ""));
    std::string tmp = std::string(out) + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 3;
    for (const auto& field : fields) std::fwrite(field.c_str(), 1, field.size() + 1, f);
    std::fclose(f);
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}
