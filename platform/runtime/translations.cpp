/*
 * Translates messages through gettext, searching the disk for a domain's catalogue folder on first
 * use and remembering the answer under a mutex. Both lookups bind the domain themselves, so no
 * set-up call has to come first.
 */
#include "platform/runtime/translations.h"

#include <clocale>
#include <filesystem>
#include <libintl.h>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#ifndef PELMORA_INSTALL_LOCALEDIR
#define PELMORA_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

std::mutex bindingMutex;
// Guarded by bindingMutex. An empty folder is recorded as well, so a failed search is not
// repeated.
std::map<std::string, std::string> boundFolders;

// One language with the domain's .mo file is enough; a folder that cannot be opened counts as
// holding none.
bool HoldsCatalogue(const fs::path& folder, const std::string& domain) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    for (const fs::directory_entry& language : fs::directory_iterator(folder, error))
        if (fs::exists(language.path() / "LC_MESSAGES" / (domain + ".mo"), error)) return true;
    return false;
}

std::string FindCatalogueFolder(const std::string& domain) {
    std::error_code error;
    fs::path programDir = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::vector<fs::path> candidates;
    if (!error) {
        fs::path dir = programDir;
        // For /opt/app/bin/prog the levels are /opt/app/bin, /opt/app and /opt, each adding two
        // candidates, nearest first.
        for (int level = 0; level < 3 && !dir.empty(); ++level, dir = dir.parent_path()) {
            candidates.push_back(dir / "locale");
            candidates.push_back(dir / ".." / "share" / "locale");
        }
    }
    candidates.emplace_back(PELMORA_INSTALL_LOCALEDIR);
    for (const fs::path& candidate : candidates)
        if (HoldsCatalogue(candidate, domain)) return fs::weakly_canonical(candidate, error).string();
    return {};
}

void FollowEnvironmentLocale() {
    // Only the message category: numbers and collation of the rest of the program stay as they are.
    if (!std::setlocale(LC_MESSAGES, "")) std::setlocale(LC_MESSAGES, "C.UTF-8");
}

} // namespace

void BindTextDomain(const std::string& domain) {
    std::lock_guard lock(bindingMutex);
    if (boundFolders.count(domain)) return;
    static std::once_flag localeOnce;
    std::call_once(localeOnce, FollowEnvironmentLocale);
    std::string folder = FindCatalogueFolder(domain);
    // Without a folder, gettext keeps its own default directory for the domain.
    if (!folder.empty()) bindtextdomain(domain.c_str(), folder.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    boundFolders[domain] = folder;
}

std::string Translate(const std::string& domain, const char* message) {
    BindTextDomain(domain);
    return dgettext(domain.c_str(), message);
}

std::string CatalogueFolder(const std::string& domain) {
    // Must come before the lock: BindTextDomain takes the same non-recursive mutex. It also leaves
    // an entry for the lookup below.
    BindTextDomain(domain);
    std::lock_guard lock(bindingMutex);
    return boundFolders[domain];
}

} // namespace platform
