#pragma once
// The file work of the file-backed repository. Paths are UTF-8 text handed to
// the file system byte for byte.
#include <string>
#include <vector>

namespace ombrix::repository {

// Classroom ids become file names and user ids become document keys and XML
// element names, and both arrive from peers and documents: only 1 to 64
// characters of A-Z, a-z, 0-9, '_' and '-' are taken (every id this system
// makes is a GUID).
bool IsStorableId(const std::string& id);

// True when anything exists at the path.
bool FileExists(const std::string& path);
// Creates the folder and its missing parents; true when it created the folder.
// Throws on failure and for an empty path.
bool CreateFolder(const std::string& path);
// True when nothing was there or the file was removed; throws on failure.
bool RemoveFileIfExists(const std::string& path);
// RemoveFileIfExists of path + ".bak".
bool RemoveBackupFile(const std::string& path);
// Copies an existing file to path + ".bak" (replaced in one step, with the
// file's own mode); a missing file is not copied. False when the copy failed.
bool BackupFile(const std::string& path);
// Replaces files with the paths (folder joined with the name, byte-wise
// ascending) of the folder's regular files whose extension, from the last '.'
// of the name, equals extension exactly and whose name does not begin with
// "._". Subfolders are not entered. False when folder is not a folder; throws
// when it cannot be read.
bool ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& files);

}  // namespace ombrix::repository
