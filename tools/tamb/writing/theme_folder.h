// A theme folder made whole beside its place, then put there at once: the
// folder it replaces, and nothing of it, is gone when it appears, and a
// run that fails leaves the old one as it was.
#pragma once

#include <string>

namespace tamb {

class ThemeFolder {
public:
    ThemeFolder() = default;
    ThemeFolder(const ThemeFolder&) = delete;
    ThemeFolder& operator=(const ThemeFolder&) = delete;
    // Removes what was made unless it was put in place.
    ~ThemeFolder();

    // Makes the hidden folder DIR/.NAME.XXXXXX to write into.
    bool begin(const std::string& dir, const std::string& name, std::string* error);
    const std::string& path() const { return staging_; }

    // Puts it at DIR/NAME, exchanged with the folder there in one rename
    // (where the file system cannot, moved aside first and back on
    // failure), then removes the old one. Refuses a DIR/NAME that is not a
    // folder (a file, or a link, which may lead anywhere).
    bool commit(std::string* error);

private:
    std::string staging_, final_;
};

}  // namespace tamb
