#include "os/boundary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "os/fs.h"
#include "os/fs_internal.h"

namespace tarnwell::fs {

namespace {

// The confinement in force, if any (see WriteConfinement).
std::optional<WriteConfinement::Bounds> gConfinement;

bool isInside(std::string_view folder, std::string_view path) {
    if (folder == "/") return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

Error refusal(std::string_view op, std::string_view path, std::string_view why, int err) {
    std::string m;
    m.append(op);
    m.push_back(' ');
    m.append(path);
    m.append(": ");
    m.append(why);
    return Error{std::move(m), err, ErrorKind::Other};
}

Error refusedUnknownWorkspace(std::string_view op, std::string_view path) {
    const Error& cause = *gConfinement->error;
    return refusal(op, path, "refused, the workspace's real path is unknown: " + cause.message, cause.sysErrno);
}

Error refusedOutside(std::string_view op, std::string_view path, std::string_view landed) {
    return refusal(op, path, "leads to " + std::string(landed) + ", outside the workspace " + gConfinement->folder,
                   EXDEV);
}

// A link whose target cannot even be resolved as text (a chain of links
// whose real path is longer than the system takes, a loop): where it leads
// is unknown, so nothing is done there.
Error refusedUnresolvable(std::string_view op, std::string_view path, const Error& cause) {
    return refusal(op, path,
                   "cannot be resolved inside the workspace " + gConfinement->folder + ": " +
                       std::strerror(cause.sysErrno != 0 ? cause.sysErrno : EINVAL),
                   cause.sysErrno != 0 ? cause.sysErrno : EINVAL);
}

// The path as an absolute text; a relative one counts from the current folder.
Result<std::string> absoluteText(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return fail(sysError("getcwd", path, errno));
    std::string full = cwd;
    full.push_back('/');
    full.append(path);
    return full;
}

// The path's components, "." left out.
std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> parts = splitElements(path);
    std::erase(parts, std::string_view("."));
    return parts;
}

// How many of the components lie on `base`'s own path (text only), when
// they all do; nothing when the path does not begin with `base`.
std::optional<std::size_t> componentsWithin(const std::vector<std::string_view>& parts, std::string_view base) {
    const std::vector<std::string_view> baseParts = componentsOf(base);
    if (baseParts.size() > parts.size() || std::ranges::find(baseParts, "..") != baseParts.end()) return std::nullopt;
    if (!std::equal(baseParts.begin(), baseParts.end(), parts.begin())) return std::nullopt;
    return baseParts.size();
}

// Puts the components of `path` on the walk stack, "." left out, so that
// the first one is taken next.
void pushComponents(std::vector<std::string>& todo, std::string_view path) {
    const std::vector<std::string_view> parts = componentsOf(path);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.emplace_back(*it);
}

// The path's text up to the end of its n-th component ("." not counted).
std::string prefixOf(std::string_view path, std::size_t n) {
    std::size_t i = 0;
    while (i < path.size() && n > 0) {
        while (i < path.size() && path[i] == '/') ++i;
        const std::size_t j = std::min(path.find('/', i), path.size());
        if (path.substr(i, j - i) != ".") --n;
        i = j;
    }
    return std::string(path.substr(0, i));
}

Result<std::string> readLinkAt(int folder, const std::string& name, std::size_t sizeHint,
                               std::string_view shownPath) {
    std::size_t size = std::max<std::size_t>(sizeHint + 1, PATH_MAX);
    for (;;) {
        std::string target(size, '\0');
        ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0) return fail(sysError("readlink", shownPath, errno));
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        size *= 2;
    }
}

// The real path of the entry itself: its folder resolved, its name kept.
Result<std::string> resolveEntry(std::string_view path) {
    auto folder = resolvePath(dirName(path));
    TW_TRY(folder);
    std::string landed = *folder;
    if (landed != "/") landed.push_back('/');
    landed.append(baseName(path));
    return landed;
}

// Folders are walked through descriptors that name the folder itself, never
// a link, and that need no permission to read it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxLinks = 40;

// The confined folder's descriptor, opened at the first write that needs
// it and kept for the confinement's life. Its real path holds no link, so
// each of its components is opened without following one; with `create`, a
// missing folder is made on the way, the workspace itself among them.
Result<int> confinedRoot(std::string_view op, std::string_view path, bool create, mode_t mode) {
    WriteConfinement::Bounds& bounds = *gConfinement;
    if (bounds.rootFd >= 0) return bounds.rootFd;
    OwnedFd cur(::open("/", kFolderFlags));
    if (cur.get() < 0) return fail(sysError(op, path, errno));
    const std::vector<std::string_view> parts = componentsOf(bounds.folder);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name(parts[i]);
        int fd = ::openat(cur.get(), name.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(cur.get(), name.c_str(), mode) != 0 && errno != EEXIST) {
                return fail(sysError("mkdir", prefixOf(bounds.folder, i + 1), errno));
            }
            fd = ::openat(cur.get(), name.c_str(), kFolderFlags);
        }
        if (fd < 0) return fail(sysError(op, path, errno));
        cur = OwnedFd(fd);
    }
    bounds.rootFd = cur.release();
    return bounds.rootFd;
}

}  // namespace

Error hardLinked(std::string_view op, std::string_view path, nlink_t links) {
    return refusal(op, path,
                   "has " + std::to_string(links) +
                       " hard links, refused: a write would reach the file under its other names too",
                   EMLINK);
}

// Walks to the entry `path` names the way the kernel would, one component
// at a time from a folder descriptor: each folder is opened without
// following a link, and each link met is read and its target walked in
// turn. Under a confinement the walk starts at the workspace's descriptor
// and never leaves it: a ".." above it, or an absolute link target, is
// walked from the workspace's descriptor again when its text lies on the
// workspace's path; any other is resolved as text first and walked the same
// way when that leads back inside, else refused. So a path is never handed
// to the kernel whole, however long its real path grows, and a link swapped
// while the walk runs can only send it elsewhere inside. Errors name the
// path in the words of `op`.
Result<Reached> reach(std::string_view op, std::string_view path, const WalkMode& how) {
    auto abs = absoluteText(path);
    TW_TRY(abs);
    const std::size_t pathParts = componentsOf(path).size();

    struct Level {
        OwnedFd fd;
        std::string text;
    };
    std::vector<Level> levels;       // the folders entered below the top one
    std::vector<std::string> todo;  // the components still to take, the next one last
    OwnedFd topHeld;
    int top = -1;
    std::string topText;  // empty for "/"
    bool straight = true;  // no link taken yet: the components are the path's own
    int links = 0;

    auto current = [&] { return levels.empty() ? top : levels.back().fd.get(); };
    auto currentText = [&]() -> const std::string& { return levels.empty() ? topText : levels.back().text; };
    // A failure while folders are made names the folder that could not be,
    // as the path names it; otherwise the path.
    auto failure = [&](int err, const std::string& part) -> Error {
        if (!how.createFolders) return sysError(op, path, err);
        if (straight && todo.size() < pathParts) return sysError("mkdir", prefixOf(path, pathParts - todo.size()), err);
        return sysError("mkdir", currentText() + "/" + part, err);
    };
    // Goes on from the text instead: the rest of the walk as a path that no
    // descriptor held yet names, from the top.
    auto reenter = [&](std::string text) -> Status {
        for (auto it = todo.rbegin(); it != todo.rend(); ++it) text.append("/").append(*it);
        todo.clear();
        levels.clear();
        if (!gConfinement) {
            pushComponents(todo, text);
            return {};
        }
        // A target on the workspace's own path is walked from its descriptor
        // as it stands; only another one needs its text resolved first.
        const std::vector<std::string_view> parts = componentsOf(text);
        std::optional<std::size_t> within = componentsWithin(parts, gConfinement->folder);
        if (!within) within = componentsWithin(parts, gConfinement->given);
        if (within) {
            for (auto it = parts.rbegin(); it != parts.rend() - static_cast<std::ptrdiff_t>(*within); ++it) {
                todo.emplace_back(*it);
            }
            return {};
        }
        straight = false;
        auto real = how.followFinal ? resolvePath(text) : resolveEntry(text);
        if (!real) return fail(refusedUnresolvable(op, path, real.error()));
        const std::string& folder = gConfinement->folder;
        if (!isInside(folder, *real)) return fail(refusedOutside(op, path, *real));
        pushComponents(todo, std::string_view(*real).substr(folder == "/" ? 0 : folder.size()));
        return {};
    };

    if (!gConfinement) {
        topHeld = OwnedFd(::open("/", kFolderFlags));
        if (topHeld.get() < 0) return fail(sysError(op, path, errno));
        top = topHeld.get();
    } else {
        if (gConfinement->error) return fail(refusedUnknownWorkspace(op, path));
        auto root = confinedRoot(op, path, how.createFolders, how.folderMode);
        TW_TRY(root);
        top = *root;
        topText = gConfinement->folder == "/" ? "" : gConfinement->folder;
    }
    TW_TRY(reenter(*abs));

    Reached out;
    bool ended = false;  // the walk ended on an entry named in a folder
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        if (part == "..") {
            if (!levels.empty()) {
                levels.pop_back();
            } else if (gConfinement) {
                straight = false;
                TW_TRY(reenter(dirName(topText.empty() ? "/" : topText)));
            }
            continue;
        }
        if (last && !how.followFinal) {
            out.name = std::move(part);
            ended = true;
            break;
        }
        if (!last) {
            int fd = ::openat(current(), part.c_str(), kFolderFlags);
            if (fd < 0 && errno == ENOENT && how.createFolders) {
                if (::mkdirat(current(), part.c_str(), how.folderMode) != 0 && errno != EEXIST) {
                    return fail(failure(errno, part));
                }
                fd = ::openat(current(), part.c_str(), kFolderFlags);
            }
            if (fd >= 0) {
                levels.push_back({OwnedFd(fd), currentText() + "/" + part});
                continue;
            }
            // Anything but a folder or a link to one cannot be walked through.
            if (errno != ENOTDIR) return fail(failure(errno, part));
        }
        struct stat st {};
        if (::fstatat(current(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return fail(failure(errno, part));
            st.st_mode = 0;
        } else if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return fail(sysError(op, path, ELOOP));
            auto target = readLinkAt(current(), part, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), path);
            TW_TRY(target);
            if (target->empty()) return fail(sysError(op, path, ENOENT));
            straight = false;
            if (target->front() == '/') {
                TW_TRY(reenter(*target));
            } else {
                pushComponents(todo, *target);
            }
            continue;
        } else if (!last) {
            return fail(failure(ENOTDIR, part));
        }
        out.name = std::move(part);
        out.entry = st;
        ended = true;
        break;
    }

    out.folder = current();
    if (!levels.empty()) {
        out.held = std::move(levels.back().fd);
    } else if (topHeld.get() >= 0) {
        out.held = std::move(topHeld);
    }
    const std::string& where = levels.empty() ? topText : levels.back().text;
    if (ended) {
        out.landed = where + "/" + out.name;
    } else {
        // The path names a folder the walk stands in (the top, or one reached
        // by "..").
        out.name = ".";
        out.landed = where.empty() ? "/" : where;
        if (::fstat(out.folder, &out.entry) != 0) return fail(sysError(op, path, errno));
    }
    return out;
}

WriteConfinement::WriteConfinement(std::string_view folder) : previous(std::move(gConfinement)) {
    Bounds bounds;
    auto given = absoluteText(folder);
    auto real = given ? resolvePath(*given) : Result<std::string>(std::unexpected(given.error()));
    if (real) {
        bounds.folder = std::move(*real);
        bounds.given = std::move(*given);
    } else {
        bounds.error = wrapError("resolve " + std::string(folder), real.error());
    }
    gConfinement = std::move(bounds);
}

WriteConfinement::~WriteConfinement() {
    if (gConfinement && gConfinement->rootFd >= 0) ::close(gConfinement->rootFd);
    gConfinement = std::move(previous);
}

Result<std::string> resolvePath(std::string_view path) {
    TW_TRY(checkPath(path));
    auto full = absoluteText(path);
    TW_TRY(full);
    std::vector<std::string> todo;
    pushComponents(todo, *full);
    std::string resolved;  // empty stands for "/"
    bool missing = false;  // from here on nothing exists: no link left to follow
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == "..") {
            resolved.resize(std::min(resolved.rfind('/'), resolved.size()));
            continue;
        }
        std::string next = resolved + "/" + part;
        if (!missing) {
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0) {
                if (errno != ENOENT) return fail(sysError("lstat", next, errno));
                missing = true;
            } else if (S_ISLNK(st.st_mode)) {
                if (++links > kMaxLinks) return fail(sysError("readlink", path, ELOOP));
                auto target = readLinkAt(AT_FDCWD, next, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), next);
                TW_TRY(target);
                if (target->empty()) return fail(sysError("readlink", next, ENOENT));
                if (target->front() == '/') resolved.clear();
                pushComponents(todo, *target);
                continue;
            }
        }
        resolved = std::move(next);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

}  // namespace tarnwell::fs
