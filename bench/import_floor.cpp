// The floor an import is measured against: the same note files with the same bytes,
// written into an empty folder by the plainest fast means. One pack file is read, as an
// import reads one outline; the files are created and written on two threads; the
// filesystem is synced once, as the import makes its batch durable. No journal, no staged
// names, no renames, no Qt.
//
// Usage: import_floor PACK DIRECTORY
// PACK holds, for each file: its name, a NUL, its size in decimal, a newline, its bytes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PackedFile {
    std::string name;
    std::string_view bytes;
};

[[noreturn]] void fail(const char *what, const std::string &subject)
{
    std::fprintf(stderr, "import_floor: %s %s: %s\n", what, subject.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string readWhole(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        fail("cannot read", path);
    std::string bytes(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            fail("cannot read", path);
        done += size_t(got);
    }
    ::close(fd);
    return bytes;
}

std::vector<PackedFile> unpack(const std::string &pack)
{
    std::vector<PackedFile> files;
    size_t at = 0;
    while (at < pack.size()) {
        const size_t nameEnd = pack.find('\0', at);
        const size_t sizeEnd = pack.find('\n', nameEnd);
        if (nameEnd == std::string::npos || sizeEnd == std::string::npos) {
            errno = EINVAL;
            fail("malformed pack at byte", std::to_string(at));
        }
        const size_t size = std::strtoull(pack.c_str() + nameEnd + 1, nullptr, 10);
        files.push_back({pack.substr(at, nameEnd - at), std::string_view(pack).substr(sizeEnd + 1, size)});
        at = sizeEnd + 1 + size;
    }
    return files;
}

void writeFiles(int directory, const std::vector<PackedFile> &files, size_t first, size_t step)
{
    for (size_t i = first; i < files.size(); i += step) {
        const PackedFile &file = files[i];
        const int fd = ::openat(directory, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, file.bytes.data(), file.bytes.size()) != ssize_t(file.bytes.size()))
            fail("cannot write", file.name);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_floor PACK DIRECTORY\n");
        return 2;
    }
    const std::string pack = readWhole(argv[1]);
    const std::vector<PackedFile> files = unpack(pack);
    const int directory = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        fail("cannot open", argv[2]);
    std::thread second(writeFiles, directory, std::cref(files), size_t(1), size_t(2));
    writeFiles(directory, files, 0, 2);
    second.join();
    if (::syncfs(directory) != 0)
        fail("cannot sync", argv[2]);
    ::close(directory);
    return 0;
}
