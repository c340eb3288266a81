// Runs a fuzz target over stored inputs (its seed corpus and the inputs of past findings),
// for builds without libFuzzer. Each argument is a file or a folder of files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Expands the arguments into one list of paths, then loads each file whole and hands it to the
// fuzz target in this same process. The list is complete before the first input runs, so an
// argument that does not exist ends the run with status 2 before anything is replayed. A broken
// property aborts the process, so inputs after it are not reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Weak, so a target without this hook still links; its address is then null, which main tests
// before the call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static bool readFile(const std::string &path, std::vector<uint8_t> *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (::stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "replay: %s: not found\n", argv[i]);
            return 2;
        }
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(argv[i]);
            continue;
        }
        DIR *dir = ::opendir(argv[i]);
        std::vector<std::string> inside;
        while (dirent *e = dir ? ::readdir(dir) : nullptr) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                inside.push_back(std::string(argv[i]) + "/" + name);
        }
        if (dir)
            ::closedir(dir);
        // readdir gives no particular order; sorting within each folder makes runs repeatable,
        // while the arguments keep their own order.
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    std::vector<uint8_t> data;
    for (const std::string &f : files) {
        if (!readFile(f, &data)) {
            std::fprintf(stderr, "replay: %s: cannot read\n", f.c_str());
            return 2;
        }
        // Printed before the call, so that after an abort the log already names the input that
        // caused it.
        std::fprintf(stderr, "replay: %s\n", f.c_str());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    // A wrong path must not pass as "nothing failed".
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
