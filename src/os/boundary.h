#pragma once
// The workspace boundary, in one place to be read and audited. While a
// WriteConfinement is in force, nothing is written, created, appended to or
// removed outside its folder, and no file's times are set there. This holds
// where the kernel resolves paths, not in a look at a path's text: every
// write of os/fs.h walks to its file through folder descriptors (openat with
// O_PATH | O_NOFOLLOW; each link met is read with readlinkat and its target
// walked in turn) and acts on the last name in the folder reached without
// following a link there (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW). An append or a
// touch also refuses a file with another hard link. boundary.cpp holds the
// walk and the wording of its refusals; fs.cpp the operations that use it.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwell::fs {

// The real path of `path`: every symbolic link in it resolved, a chain of
// them too, also in the middle of the path. The part that does not exist
// yet (the end of a dangling link among it) is kept as text, cleaned of "."
// and "..". Relative paths and link texts count from the current folder and
// the link's folder. More than 40 links fail with ELOOP.
Result<std::string> resolvePath(std::string_view path);

// Keeps every write of the process inside one folder for as long as it
// lives: makeDirectories, touchFile, appendFile, withFileLock,
// writeFileAtomically, replaceFileFollowingLinks, replaceSnapshotFile,
// the write-only open of openFileSnapshotToEmpty, setModifiedTime and the
// removals reach their file through descriptors from the folder's own
// descriptor, one component at a time, never following a link by the
// kernel's hand: each link met is read and its target walked in turn, and
// one whose target climbs out of the folder, or is absolute and does not
// lead back inside it, is refused with an error naming the path and where
// it leads. So the boundary holds however long the real path grows, and
// whatever a link is swapped for while the walk runs. A target that cannot
// be resolved at all is refused as well: nothing ever falls back to handing
// the kernel the path whole. The folder itself and the missing parents on
// its own path may be created. Reads are not confined.
//
// Outside any confinement the same walk starts at "/" and follows every
// link.
//
// The dispatcher puts each event under the workspace's confinement once, at
// the top, so that no caller, today's or a later one, can reach outside the
// workspace through a link by forgetting a check. When the folder's real
// path cannot be resolved, every write is refused. Confinements nest: the
// end of one puts the previous one back (none at all by default).
struct WriteConfinement {
    explicit WriteConfinement(std::string_view folder);
    ~WriteConfinement();
    WriteConfinement(const WriteConfinement&) = delete;
    WriteConfinement& operator=(const WriteConfinement&) = delete;

    struct Bounds {
        std::string folder;          // the real path writes must stay inside
        std::string given;           // the folder as it was named (made absolute), which resolves to `folder`
        std::optional<Error> error;  // set when that path could not be resolved
        int rootFd = -1;             // the folder's descriptor, once a write has opened it
    };
    std::optional<Bounds> previous;
};

}  // namespace tarnwell::fs
