#pragma once
// The Remote Monitor's static files: which file a request path names inside the
// remote folder, its bytes, and the content type of its extension.

#include <optional>
#include <string>

namespace kalvex {

// The full path of the regular file that `requestPath` (decoded, without the query)
// names below `remoteFolder`; "\" counts as "/". None when there is no such file or the
// path leaves the folder in any way (".." segments, symbolic links pointing out, NUL).
std::optional<std::string> ResolveRemoteFile(const std::string& remoteFolder,
                                             const std::string& requestPath);

// The bytes of the file ResolveRemoteFile would name; none where it names none. The
// file is opened without a second path walk that could be raced. Raises when the
// file cannot be read.
std::optional<std::string> ReadRemoteFile(const std::string& remoteFolder,
                                          const std::string& requestPath);

// The content type of a file name's extension; "application/octet-stream" when unknown.
std::string ContentTypeForFile(const std::string& fileName);

}  // namespace kalvex
