#pragma once
// A registry for a system that has none: keys named by backslash-separated paths under two roots,
// each key holding named values of two kinds, text and 32-bit integer. Names of keys and values match
// without regard to ASCII letter case. Each root is one SQLite database: the current user's under
// $XDG_CONFIG_HOME/pelmora (or ~/.config/pelmora), the machine's under /etc/pelmora, which only the
// administrator can write. Writes made through one object form one transaction, committed by CloseKey;
// a store that fails part-way leaves the database as it was. Two programs writing at once wait for each
// other (busy time-out) instead of failing.
//
// Threading: one object belongs to one thread; objects on other threads or in other processes may use
// the same databases at the same time.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The folders that hold the two databases.
struct RegistryFolders {
    std::string currentUser;
    std::string localMachine;

    static RegistryFolders Default();
};

class RegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Registry {
  public:
    static constexpr const char* kDatabaseName = "registry.sqlite3";
    static constexpr int kBusyTimeoutMilliseconds = 10000;

    explicit Registry(RegistryFolders folders = RegistryFolders::Default());
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    // Closes the key; writes not yet committed by CloseKey are rolled back.
    ~Registry();

    RegistryRoot RootKey() const { return root_; }
    // Closes the current key (without committing) when the root changes.
    void SetRootKey(RegistryRoot root);

    // Makes the key current, creating it and the keys above it when create is set. False when the path
    // is malformed (empty, or an empty name between backslashes), the key is missing, or the database
    // cannot be opened or written; no key is current then. A key already current is closed first, as
    // by CloseKey.
    bool OpenKey(std::string_view path, bool create);
    bool HasCurrentKey() const { return !currentKey_.empty(); }
    const std::string& CurrentPath() const { return currentKey_; }
    // Commits the writes made since the key was opened and closes it; throws RegistryError when the
    // commit fails. Does nothing without a current key.
    void CloseKey();

    // Value operations on the current key; each throws RegistryError when there is no current key or the
    // database fails.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, int32_t value);
    bool ValueExists(std::string_view name);
    // A missing value reads as empty text; an integer value throws.
    std::string ReadString(std::string_view name);
    // A missing value or a text value throws.
    int32_t ReadInteger(std::string_view name);

  private:
    bool OpenDatabase(bool create);
    void BeginWrites();
    void Rollback() noexcept;
    void CloseDatabase() noexcept;

    RegistryFolders folders_;
    RegistryRoot root_ = RegistryRoot::CurrentUser;
    sqlite3* database_ = nullptr;
    bool writable_ = false;
    bool inTransaction_ = false;
    std::string currentKey_;
};

} // namespace platform
