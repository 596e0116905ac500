#pragma once
// Files the commands write whole. A file is first written to a temporary
// file beside it, then renamed to its name, so that a failed write leaves
// the old file untouched. A symbolic link is followed (the link stays), a
// file written again keeps its permissions and its owner. Where the folder
// or the file does not allow that (a folder the program may not create in,
// a file with other hard links, an owner the program cannot give the
// temporary), the file is written in place: complete, or left empty when
// the write fails. A name that stands for an open descriptor (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) is written through that descriptor, after
// what it holds already; a pipe, a device or a socket takes the bytes as
// they come. Neither is ever replaced.
#include <string>
#include <vector>

namespace mirdal::cli {

// The empty string when the file was written, else the system's reason.
std::string write_file(const std::string& path, const std::string& bytes);

// An output file a command is asked for: its option and its name.
struct NamedOutput {
    std::string option;  // "--plot"
    std::string path;
};

// Why two of the outputs, or an output and an input, or an output and the
// file standard output is written to, are one file (compared as files:
// device and inode, or for a name that does not exist yet its folder and
// its name); the empty string when none is. Outputs into a descriptor, a
// pipe or a device take one after the other and are not compared.
std::string same_file_clash(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs);

}  // namespace mirdal::cli
