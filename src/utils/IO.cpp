// File and environment services.
#include "utils/IO.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "utils/ChildProcess.h"
#include "utils/InternalError.h"
#include "utils/OutputFile.h"  // Fd, followLinks
#include "utils/Text.h"

namespace fendo::utils {

namespace {

// The shift by 30 turns bytes into whole GiB and cuts off any fraction, so a limit that is not a
// multiple of 1 GiB would be shown too small.
std::string tooLargeReason() {
  return "larger than " + std::to_string(kMaxInputFileBytes >> 30) + " GiB";
}

}  // namespace

// Failures carry only the reason, without the path. isMissingFileReason and leadsToNoFile
// recognise these texts again, so the reasons taken from strerror must stay unadorned.
Result<std::string> readInputFile(const std::string& path) {
  using Out = Result<std::string>;
  // A NUL would make the C library open a different, shorter path.
  if (path.find('\0') != std::string::npos) return Out::failure(std::strerror(ENOENT));
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, before the type check
  // below can refuse it. O_NOCTTY stops a terminal from becoming the controlling one, and
  // O_CLOEXEC keeps the descriptor out of programs started later.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Out::failure(std::strerror(errno));
  // Checked on the open descriptor, so the path cannot be swapped in between.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Out::failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Out::failure("not a regular file");
  const auto announced = static_cast<std::uint64_t>(info.st_size);
  if (announced > kMaxInputFileBytes) return Out::failure(tooLargeReason());

  // Read to the end whatever the size said: a file may grow while it is read,
  // and some regular files (under /proc) announce no size at all.
  std::string content(static_cast<std::size_t>(announced) + 1, '\0');
  // The buffer has one byte more than the announced size, so an unchanged file ends without
  // growing it. For 10 bytes the buffer holds 11: the first read can take 10, and the next still
  // has room to return 0.
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) {
      if (used > kMaxInputFileBytes) return Out::failure(tooLargeReason());
      // Growth doubles but starts at 64 KiB: a file that announces 0 bytes goes from 1 to 65536
      // and then to 131072. The cap is one byte above the limit, so a file of exactly the limit is
      // accepted and one byte more is noticed.
      const std::size_t grown = std::max<std::size_t>(2 * used, 65536);
      content.resize(std::min<std::size_t>(grown, kMaxInputFileBytes + 1));
    }
    const ssize_t n = ::read(fd.get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Out::failure(std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kMaxInputFileBytes) return Out::failure(tooLargeReason());
  // Cuts off the zero bytes that no read has filled.
  content.resize(used);
  return Out::success(std::move(content));
}

// Only the text of an error survives in a Result, so the text is compared. Both sides must be made
// under the same message locale, or the comparison fails. A path with a NUL counts as missing too,
// because readInputFile gives it the same reason.
bool isMissingFileReason(std::string_view reason) {
  return reason == std::strerror(ENOENT);
}

// Wider than isMissingFileReason: it also covers a file used as a directory, a loop of links and a
// name that is too long. Refused permission is left out, since the file may well exist.
bool leadsToNoFile(std::string_view reason) {
  return isMissingFileReason(reason) || reason == std::strerror(ENOTDIR) ||
         reason == std::strerror(ELOOP) || reason == std::strerror(ENAMETOOLONG);
}

// ---------------------------------------------------------------------------
// Console encoding

std::string localeCodeset() {
  // A private locale object reads the same environment as setlocale(LC_ALL, "")
  // would, without changing number formatting for the rest of the program.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  // An environment that names a locale which is not installed falls back to "C". If even that
  // fails, the empty result is shown by verifyEncoding as "undefined".
  if (locale == locale_t{}) locale = newlocale(LC_CTYPE_MASK, "C", locale_t{});
  if (locale == locale_t{}) return {};
  // The text belongs to the locale object, so it is copied before freelocale.
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

void verifyEncoding(std::ostream& out, std::string_view codeset) {
  if (codeset == "UTF-8") return;
  out << "Beware: stdout encoding is not UTF-8, but: "
      << (codeset.empty() ? std::string_view("undefined") : codeset) << '\n'
      << "Trying to set encoding to UTF-8 ...\n"
      // Fendo writes UTF-8 bytes whatever the locale says, so the switch always takes.
      << "Done\n";
}

void verifyEncoding() {
  verifyEncoding(std::cout, localeCodeset());
}

// ---------------------------------------------------------------------------
// Paths

namespace {

// An absolute path replaces the base, and an empty part adds no separator: "/a" with "b" gives
// "/a/b", and "/a" with "" gives "/a".
std::string joinPath(std::string_view base, std::string_view path) {
  if (path.starts_with('/') || base.empty()) return std::string(path);
  if (path.empty()) return std::string(base);
  if (base.ends_with('/')) return std::string(base) + std::string(path);
  return std::string(base) + "/" + std::string(path);
}

// Works on the spelling alone: "//a/./b//" becomes "/a/b/". A ".." is kept, because removing it
// together with the name before it could lead elsewhere when that name is a link.
std::string normalisePath(std::string_view path) {
  // The search gives npos for an empty path or one made of slashes only; the min below then takes
  // the whole path as the drive, so "//" becomes "/".
  const std::size_t driveEnd = path.find_first_not_of('/');
  const std::string_view drive = path.substr(0, std::min(driveEnd, path.size()));
  const std::string_view rest = path.substr(drive.size());
  std::string result = drive.empty() ? "" : "/";
  bool first = true;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const std::size_t end = std::min(rest.find('/', pos), rest.size());
    const std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (!first) result += '/';
    result += component;
    first = false;
  }
  if (result.empty()) result.push_back('.');
  // "out/" and "out/." name a directory and keep their trailing "/".
  const bool isDirectory = rest.ends_with('/') || rest.ends_with("/.");
  if (isDirectory && !result.ends_with('/')) result += '/';
  return result;
}

std::string makeValidPath(std::string path) {
  if (path.empty()) return "_";
  // A NUL would silently cut the path short when it reaches the C library.
  for (char& c : path) {
    if (c == '\0') c = '_';
  }
  return path;
}

}  // namespace

// Only relative paths are normalised: "/a//b" stays as written, while "./x//y" from "/repo"
// becomes "/repo/x/y". The result is absolute only if the base is.
std::string absoluteFrom(std::string_view base, std::string_view path) {
  if (path.starts_with('/')) return makeValidPath(std::string(path));
  return makeValidPath(normalisePath(joinPath(base, path)));
}

std::string directoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Searching backwards from the last slash skips a whole run of them: "a//b" gives "a". When
  // nothing but slashes is left, as in "/b", the directory is the root.
  const std::size_t end = path.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";
  return std::string(path.substr(0, end + 1));
}

// A fresh resolver holds no remembered directories, so each call sees the file system as it is
// now.
std::vector<std::string> fileKeys(const std::string& path) { return PathResolver().keys(path); }

namespace {

// Inode numbers are unique only within one device, so both numbers are needed. The leading "i"
// keeps these keys apart from the "p" keys made of paths.
std::string inodeKey(const struct stat& info) {
  return "i" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string joinName(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

// The root is its own parent, so a ".." at "/" stays there, as it does in the kernel.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

// Two paths name the same file when they share a key. The path key also works for files that do
// not exist yet; the inode key, present when the file can be examined, brings hard links together.
// The quick way through resolve covers names that are not links, and the rest goes through
// followLinks.
std::vector<std::string> PathResolver::keys(const std::string& path) {
  std::optional<struct stat> info;
  if (std::optional<std::string> resolved = resolve(path, info)) {
    std::vector<std::string> keys = {"p" + *resolved};
    if (info) keys.push_back(inodeKey(*info));
    return keys;
  }
  // A link at the end is followed link by link, as the kernel follows it; a
  // chain that cannot be followed to its end is compared as far as it goes.
  std::string target;
  const int error = followLinks(path, target);
  std::optional<struct stat> ignored;
  std::optional<std::string> resolved = error == 0 ? resolve(target, ignored) : std::nullopt;
  // weakly_canonical resolves the part that exists and keeps the rest lexically. If that fails as
  // well, the target is used as it was spelt.
  if (!resolved) {
    std::error_code failed;
    std::filesystem::path canonical = std::filesystem::absolute(target, failed);
    if (!failed) canonical = std::filesystem::weakly_canonical(canonical, failed);
    resolved = failed ? target : canonical.string();
  }
  std::vector<std::string> keys = {"p" + *resolved};
  struct stat linked {};
  // stat follows links, so the key belongs to the file at the end of the chain and not to the
  // link.
  if (::stat(path.c_str(), &linked) == 0) keys.push_back(inodeKey(linked));
  return keys;
}

std::optional<std::string> PathResolver::resolve(const std::string& path,
                                                 std::optional<struct stat>& info) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  // These endings name a directory rather than an entry in one, so the caller has to resolve them
  // the longer way.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The root keeps its slash: "/a" looks up "/", "x/y" looks up "x", and a bare "a" looks up the
  // empty text, which stands for the working directory.
  const std::size_t end = slash == std::string::npos ? 0 : std::max<std::size_t>(slash, 1);
  const Place& place = directory(std::string_view(path).substr(0, end));
  switch (place.kind) {
    case Place::Kind::Unknown:
      return std::nullopt;
    // missingFrom is an offset into the directory text, which is a prefix of path, so it fits path
    // too. With "/d" present and "/d/new" absent, "/d/new/../f" has offset 3: "/d" and "new/../f"
    // give "/d/f".
    case Place::Kind::Missing:
      // Past the first missing directory only the spelling is left, ".." taken lexically.
      return (std::filesystem::path(place.path) / path.substr(place.missingFrom)).lexically_normal().string();
    case Place::Kind::Found:
      break;
  }
  std::string file = joinName(place.path, name);
  // Nothing lies below a file.
  if (!place.directory) return file;
  struct stat found {};
  if (::lstat(file.c_str(), &found) != 0) {
    // A file that does not exist yet still has a definite path, only no inode. Other errors leave
    // open what is there, so the caller tries the longer way.
    if (errno == ENOENT || errno == ENOTDIR) return file;
    return std::nullopt;
  }
  // keys follows a final link itself, since the link's own inode would not identify the file
  // behind it.
  if (S_ISLNK(found.st_mode)) return std::nullopt;
  info = found;
  return file;
}

// Places are remembered by the spelling of the text, so a resolver does not notice directories
// that are changed after it first met them.
const PathResolver::Place& PathResolver::directory(std::string_view text) {
  if (const auto known = directories_.find(std::string(text)); known != directories_.end()) {
    return known->second;
  }
  Place place;
  if (text.starts_with('/')) {
    place = {Place::Kind::Found, "/", 0, true};
  } else {
    // A relative path lies below the working directory, which the kernel gives resolved.
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (!error) place = {Place::Kind::Found, cwd.string(), 0, true};
  }
  // Every directory on the way is looked up once, whichever path meets it first.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('/', pos), text.size());
    if (end > pos) {
      // The key is the whole prefix up to this component: "/a/b" stores "/a" and then "/a/b", and
      // a later "/a/c" looks up only its last part. The offset passed to step holds for every path
      // with the same prefix.
      const auto [known, added] = directories_.try_emplace(std::string(text.substr(0, end)));
      if (added) known->second = step(place, text.substr(pos, end - pos), pos);
      place = known->second;
    }
    pos = end + 1;
  }
  // The full text needs its own entry, as the loop stores none for "", "/" or a text with a
  // trailing slash.
  return directories_.insert_or_assign(std::string(text), std::move(place)).first->second;
}

PathResolver::Place PathResolver::step(const Place& from, std::string_view component,
                                       std::size_t at) {
  using Kind = Place::Kind;
  // Once the way is lost, later components change nothing, so missingFrom keeps pointing at the
  // first missing one.
  if (from.kind != Kind::Found) return from;
  const Place missing{Kind::Missing, from.path, at, false};
  if (!from.directory) return missing;
  if (component == ".") return from;
  // Cutting the last name is right here because from.path is already free of links.
  if (component == "..") return {Kind::Found, parentOf(from.path), 0, true};
  const std::string path = joinName(from.path, component);
  // Only these two errors show that nothing is there. After others, such as refused permission,
  // the place must not be treated as missing.
  const auto lost = [&missing](int error) {
    return error == ENOENT || error == ENOTDIR ? missing : Place{};
  };
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return lost(errno);
  if (!S_ISLNK(info.st_mode)) return {Kind::Found, path, 0, S_ISDIR(info.st_mode)};
  // A link is resolved whole, as the kernel resolves it on the way to the files below it.
  if (::stat(path.c_str(), &info) != 0) return lost(errno);
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  // info now holds the result of stat, so the directory flag describes the link's target. The path
  // is copied before realpath's buffer is freed.
  Place linked{Kind::Found, real, 0, S_ISDIR(info.st_mode)};
  std::free(real);
  return linked;
}

void FileIndex::add(const std::string& path) {
  std::vector<std::string> keys = resolver_.keys(path);
  // The size before the push is the new file's position, so positions count from 0 in the order of
  // adding.
  for (const std::string& key : keys) byKey_.emplace(key, keys_.size());
  keys_.push_back(std::move(keys));
}

std::vector<std::size_t> FileIndex::find(const std::string& path) const {
  // Uses a resolver of its own, so the lookup does not rely on the directories remembered while
  // adding.
  return positionsOf(fileKeys(path));
}

std::vector<std::size_t> FileIndex::sameFile(std::size_t position) const {
  // Compares the keys noted when the file was added, without another look at the disk; an unknown
  // position throws std::out_of_range.
  return positionsOf(keys_.at(position));
}

std::vector<std::size_t> FileIndex::positionsOf(const std::vector<std::string>& keys) const {
  std::vector<std::size_t> positions;
  for (const std::string& key : keys) {
    const auto [first, last] = byKey_.equal_range(key);
    for (auto it = first; it != last; ++it) positions.push_back(it->second);
  }
  // A path found under both its keys is one position.
  std::ranges::sort(positions);
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// The dot is part of the result: "a.tar.gz" gives ".gz" and ".profile" gives ".profile". A dot in
// a directory name does not count, so "a.d/file" gives an empty text.
std::string fileExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

// ---------------------------------------------------------------------------
// Repository revision

std::optional<std::string> tryGitRevParseHEAD(const std::string& path) {
  // Git runs in the directory that holds path: for "/x/repo/config.yaml" that is "/x/repo". A
  // directory that cannot be used throws, while a git that does not start or fails gives no value.
  const std::string directory = directoryPart(path);
  struct stat info {};
  // Tested before stat, which would see only the part of the name before the NUL.
  if (directory.find('\0') != std::string::npos) {
    throw InternalError("cannot run git in " + showText(directory) + ": invalid path");
  }
  if (::stat(directory.c_str(), &info) != 0) {
    throw InternalError("cannot run git in " + directory + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw InternalError("cannot run git in " + directory + ": " + std::strerror(ENOTDIR));
  }
  ChildProcess git(ChildSpec{{"git", "rev-parse", "HEAD"}, directory, true, true, kGitRepositoryVariables});
  if (git.startError() != 0) return std::nullopt;
  // The output is read before the wait, since a child blocked on a full pipe would never exit.
  const std::string output = git.readOutput();
  const int status = git.wait();
  // The exit code has a meaning only after a normal exit, so a git ended by a signal gives no
  // value, just like one run outside a repository.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::string(trim(output));
}

}  // namespace fendo::utils
