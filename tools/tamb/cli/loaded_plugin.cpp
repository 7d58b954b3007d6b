/*
 * Finds the plug-in module, loads it, and matches file contents against the formats it registers.
 * Plugin::open has to succeed first: it fills formats_, which identify, is_animated and extensions
 * walk in registration order. In identify a format's own check function decides when it has one;
 * its signature is consulted only otherwise.
 */
#include "tools/tamb/cli/loaded_plugin.h"

#include <climits>
#include <unistd.h>

#include "plugin/codes.h"
#include "stream/mem_stream.h"

namespace tamb {

std::string format_label(uint32_t formatId) {
    switch (formatId) {
        case FORMAT_ICO: return "ICO";
        case FORMAT_CUR: return "CUR";
        case FORMAT_ANI: return "ANI";
        default: break;
    }
    std::string code = host::fourcc(formatId);
    // A code padded in front loses its leading spaces; one made of spaces alone is kept whole,
    // since substr with npos would throw.
    size_t first = code.find_first_not_of(' ');
    return first == std::string::npos ? code : code.substr(first);
}

std::vector<std::string> plugin_search_paths() {
    char self[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned count. On
    // failure dir stays the current folder.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string exe(self, static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        // For /tamb the slash is at 0, and keeping one character gives "/" rather than an empty
        // folder.
        if (slash != std::string::npos) dir = exe.substr(0, slash == 0 ? 1 : slash);
    }
    std::vector<std::string> paths = {dir + "/libtamb.so", dir + "/" TAMB_MODULE_FROM_BINDIR "/libtamb.so"};
    const std::string installed = TAMB_INSTALLED_MODULE;
    if (installed != paths[1]) paths.push_back(installed);
    return paths;
}

std::string find_plugin(std::string* looked) {
    looked->clear();
    for (const std::string& path : plugin_search_paths()) {
        // Existence is the whole test: a file that is there but will not load ends the search all
        // the same.
        if (::access(path.c_str(), F_OK) == 0) return path;
        *looked += (looked->empty() ? "" : ", ") + path;
    }
    return "";
}

std::vector<std::string> Plugin::extensions() const {
    std::vector<std::string> out;
    for (const Format& f : formats_)
        if (!f.extension.empty()) out.push_back(f.extension);
    return out;
}

bool Plugin::open(const std::string& path, std::string* error) {
    // dlopen searches the library path for a bare name; a name given on the
    // command line means the file of that name.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    if (!host::load_module(file, &exports_, error)) return false;

    registry_.reset(new host::FilterRegistry());
    exports_.getFilterInfo(0, &registry_->list);
    const gen::array_ptr<FilterDesc>& filters = registry_->filters;
    // Entry i of created is paired with entry i of filters, so the shorter list bounds the walk.
    for (size_t i = 0; i < registry_->created.size() && i < filters.count; ++i) {
        const host::CreateCall& call = registry_->created[i];
        Format f;
        f.id = call.formatId;
        f.label = format_label(call.formatId);
        f.extension = call.extension;
        // The text "(null)" counts as no signature; left empty, it can never match in
        // signature_matches.
        if (call.signature != "(null)") f.signature = call.signature;
        f.signatureLength = call.signatureLength;
        f.check = filters.data[i]->checkFormat;
        formats_.push_back(f);
    }
    if (formats_.empty()) {
        *error = path + " registers no formats";
        return false;
    }
    return true;
}

namespace {

bool signature_matches(const Format& f, const Bytes& bytes) {
    if (f.signatureLength <= 0 || f.signature.size() < static_cast<size_t>(f.signatureLength)) return false;
    const size_t n = static_cast<size_t>(f.signatureLength);
    if (bytes.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (f.signature[i] != '?' && static_cast<uint8_t>(f.signature[i]) != bytes[i]) return false;
    return true;
}

}  // namespace

const Format* Plugin::identify(const Bytes& bytes, uint32_t* answer) const {
    *answer = NSUP;
    // The check functions read through a stream of the host's own, over a
    // private copy (a fixed memory stream may be written through).
    Bytes copy = bytes;
    // Gives data() a real byte to point at; length below still says 0.
    if (copy.empty()) copy.push_back(0);
    const u32 length = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<u32>(bytes.size());
    for (const Format& f : formats_) {
        if (f.check != nullptr) {
            VMemStream stream(copy.data(), length);
            uint32_t r = f.check(&stream, f.id);
            if (r == RCOK) {
                *answer = RCOK;
                return &f;
            }
            // BADI is remembered, not returned, since a later format may still claim the bytes.
            if (r == BADI) *answer = BADI;
        } else if (signature_matches(f, bytes)) {
            *answer = RCOK;
            return &f;
        }
    }
    return nullptr;
}

bool Plugin::is_animated(const Bytes& head) const {
    // An ANI format that brings a check function is passed over: only signatures are compared, so
    // the first bytes suffice.
    for (const Format& f : formats_)
        if (f.id == FORMAT_ANI && f.check == nullptr && signature_matches(f, head)) return true;
    return false;
}

}  // namespace tamb
