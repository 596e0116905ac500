#include "outfile/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "touchstone/text.h"

namespace mirdal::cli {

namespace {

constexpr int kMaxLinks = 40;  // as the system's own limit of links in a path

// What an output's name stands for.
struct Target {
    std::string name;     // the file, symbolic links followed
    int descriptor = -1;  // an open descriptor of this process it names
    int error = 0;        // why it stands for nothing (a loop of links)
};

std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

std::string base_of(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// The descriptor a name in this process's descriptor folder stands for
// (/proc/self/fd/N, and /dev/fd/N, /dev/stdout, which lead there), or -1.
int own_descriptor(const std::string& name) {
    const std::string base = base_of(name);
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos) return -1;
    char folder[PATH_MAX];
    if (::realpath(folder_of(name).c_str(), folder) == nullptr) return -1;
    const std::string real = folder, own = "/proc/" + std::to_string(::getpid());
    const bool task = real.rfind(own + "/task/", 0) == 0 && real.size() > 3 && real.substr(real.size() - 3) == "/fd";
    return real == own + "/fd" || task ? std::atoi(base.c_str()) : -1;
}

// The file a name stands for: a symbolic link followed to its target (also
// one that does not exist yet), so that the link stays a link; a name of an
// open descriptor stops there.
Target target_of(const std::string& path) {
    std::string name = path;
    for (int hops = 0;; ++hops) {
        if (const int fd = own_descriptor(name); fd >= 0) return {name, fd};
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {name};
        if (hops == kMaxLinks) return {name, -1, ELOOP};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return {name};
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = name.rfind('/');
        name = link.front() == '/' || slash == std::string::npos ? link : name.substr(0, slash + 1) + link;
    }
}

// Writes all of bytes to fd; 0 or the errno of the failure.
int write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string reason(int error) { return error == 0 ? "" : std::strerror(error); }

// A socket's name: the bytes go to whoever listens there.
int connect_to(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A pipe, a device or a socket takes the bytes as they come: it is not a
// file that a rename may replace.
std::string write_through(const std::string& name, const struct stat& st, const std::string& bytes) {
    const int fd = S_ISSOCK(st.st_mode) ? connect_to(name) : ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    int error = write_all(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    return reason(error);
}

// The file itself, opened for writing: its bytes replaced by these, or, if
// the write fails, none left (never a part of the output under its name).
std::string write_in_place(int fd, const std::string& bytes) {
    int error = ::ftruncate(fd, 0) == 0 ? 0 : errno;
    const bool begun = error == 0;
    if (begun) error = write_all(fd, bytes);
    const bool emptied = begun && error != 0 && ::ftruncate(fd, 0) == 0;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return "";
    return reason(error) + (emptied ? " (written in place: the file is left empty)"
                            : begun ? " (written in place: the file holds a part of it)"
                                    : "");
}

// A new file beside name, its name cut short where the folder's limit
// leaves no room for the suffix; -1 with errno when the folder refuses it.
int make_temporary(const std::string& name, std::string& temporary) {
    const std::string folder = folder_of(name);
    std::string base = base_of(name);
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(name_max > 7 ? name_max : 255) - 7;
    if (base.size() > room) base.resize(room);
    temporary = name.substr(0, name.size() - base_of(name).size()) + base + ".XXXXXX";
    return ::mkstemp(temporary.data());
}

// The temporary made like the file it replaces: its permissions, and its
// owner and group where they differ from the program's. False where the
// system does not allow that.
bool dress_like(int fd, const struct stat* existing) {
    mode_t mode = 0;
    if (existing) {
        mode = existing->st_mode & 07777;
        struct stat made {};
        if (::fstat(fd, &made) != 0) return false;
        if ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
            ::fchown(fd, existing->st_uid, existing->st_gid) != 0)
            return false;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

std::string write_file(const std::string& path, const std::string& bytes) {
    const Target target = target_of(path);
    if (target.error != 0) return reason(target.error);
    if (target.descriptor >= 0) return reason(write_all(target.descriptor, bytes));
    const std::string& name = target.name;
    struct stat existing {};
    const bool exists = ::stat(name.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return reason(errno);
    if (exists && S_ISDIR(existing.st_mode)) return reason(EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) return write_through(name, existing, bytes);

    // What the file's mode refuses is refused: by the system's own check,
    // and a mode that lets no one write (0444) also for root, whom the
    // system would let through.
    std::optional<int> in_place;
    if (exists) {
        if ((existing.st_mode & 0222) == 0) return reason(EACCES);
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return reason(errno);
        in_place = fd;
        // A rename would leave the file's other names with the old bytes.
        if (existing.st_nlink > 1) return write_in_place(fd, bytes);
    }
    std::string temporary;
    const int fd = make_temporary(name, temporary);
    if (fd < 0 || !dress_like(fd, exists ? &existing : nullptr)) {
        // The folder takes no new file, or not one like this: the file itself.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        const int own = in_place ? *in_place : ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        return own < 0 ? reason(errno) : write_in_place(own, bytes);
    }
    int error = write_all(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), name.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    if (in_place) {
        // The rename alone may be refused (a file of another user in a
        // sticky folder): the file itself then, which the program may write.
        if (error == EACCES || error == EPERM || error == EBUSY) return write_in_place(*in_place, bytes);
        ::close(*in_place);
    }
    return reason(error);
}

namespace {

// A file compared as a file: its device and inode, or, for a name that does
// not exist yet, its folder's and its own name.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, ""};
}

std::optional<Identity> input_identity(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? identity_of(st) : std::nullopt;
}

// An output's identity; stream is set for a descriptor, a pipe or a device,
// which take outputs one after the other.
std::optional<Identity> output_identity(const std::string& path, bool& stream) {
    const Target target = target_of(path);
    struct stat st {};
    stream = target.descriptor >= 0;
    if (target.error != 0) return std::nullopt;
    if (stream) return ::fstat(target.descriptor, &st) == 0 ? identity_of(st) : std::nullopt;
    if (::stat(target.name.c_str(), &st) == 0) {
        stream = !S_ISREG(st.st_mode);
        return identity_of(st);
    }
    if (errno != ENOENT || ::stat(folder_of(target.name).c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, base_of(target.name)};
}

std::string quoted(const std::string& s) { return "'" + touchstone::printable_name(s) + "'"; }

}  // namespace

std::string same_file_clash(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs) {
    struct stat st {};
    const std::optional<Identity> standard_output = ::fstat(1, &st) == 0 ? identity_of(st) : std::nullopt;
    std::vector<std::optional<Identity>> input_ids;
    for (const std::string& in : inputs) {
        input_ids.push_back(input_identity(in));
        if (input_ids.back() && input_ids.back() == standard_output)
            return "standard output is written to the input file " + quoted(in);
    }
    std::vector<std::optional<Identity>> files;  // the outputs that replace a file
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedOutput& o = outputs[i];
        bool stream = false;
        const std::optional<Identity> id = output_identity(o.path, stream);
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (id && id == input_ids[k])
                return o.option + " " + quoted(o.path) + " names the input file " + quoted(inputs[k]);
        files.push_back(stream ? std::nullopt : id);
        if (!files.back()) continue;
        if (files.back() == standard_output)
            return o.option + " " + quoted(o.path) + " names the file standard output is written to (" + o.option +
                   " /dev/stdout adds it there)";
        for (std::size_t k = 0; k < i; ++k)
            if (files[k] == files.back())
                return outputs[k].option + " " + quoted(outputs[k].path) + " and " + o.option + " " + quoted(o.path) +
                       " name the same file";
    }
    return "";
}

}  // namespace mirdal::cli
