/*
 * Keeps a registry-like tree of keys and values in SQLite, one database per root, each in its own
 * folder. OpenKey opens the database when needed and sets the current key, under which the read
 * and write methods then work. Creating a key or writing a value starts a transaction that later
 * writes join; CloseKey commits it, while SetRootKey to another root and the destructor roll it
 * back. SQLite errors surface as RegistryError, which OpenKey turns into false while it looks up
 * or creates the key.
 */
#include "platform/store/registry_store.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The value kinds keep the numbers of the registry they stand in for.
constexpr int kKindText = 1;    // REG_SZ
constexpr int kKindInteger = 4; // REG_DWORD

// COLLATE NOCASE makes paths and names match without regard to ASCII letter case, also in the
// primary keys. The value column has no declared type, so SQLite stores the blob or integer as
// bound, without converting it.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS registry_keys("
                                "  path TEXT PRIMARY KEY COLLATE NOCASE) WITHOUT ROWID;"
                                "CREATE TABLE IF NOT EXISTS registry_values("
                                "  key_path TEXT NOT NULL COLLATE NOCASE,"
                                "  name TEXT NOT NULL COLLATE NOCASE,"
                                "  kind INTEGER NOT NULL,"
                                "  value,"
                                "  PRIMARY KEY (key_path, name)) WITHOUT ROWID;";

class Statement {
  public:
    Statement(sqlite3* database, const char* sql) : database_(database) {
        // SQLite sets statement_ to null when preparing fails, so nothing is left to finalise
        // although the destructor does not run after a throw here.
        if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK)
            Fail("preparing a statement");
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }

    Statement& Bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT has SQLite copy the bytes at once, so the caller's text may go away
        // before Step.
        Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, std::string_view bytes) {
        // A zero-length blob, not NULL, for the empty text.
        Check(bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                            : sqlite3_bind_blob(statement_, index, bytes.data(),
                                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    // True while a row is ready.
    bool Step() {
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) Fail("running a statement");
        return false;
    }
    void Reset() { sqlite3_reset(statement_); }
    int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Bytes(int column) const {
        // SQLite gives a null pointer for a zero-length blob, which becomes the empty string. The
        // bytes are copied because the pointer is valid only until the statement moves on or is
        // finalised.
        const void* data = sqlite3_column_blob(statement_, column);
        int size = sqlite3_column_bytes(statement_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }

  private:
    void Check(int result) {
        if (result != SQLITE_OK) Fail("binding a value");
    }
    [[noreturn]] void Fail(const char* what) const {
        throw RegistryError(std::string("registry store: ") + what + ": " + sqlite3_errmsg(database_));
    }

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

void Execute(sqlite3* database, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw RegistryError("registry store: " + text);
    }
}

// The key path with single backslashes between non-empty names; a trailing backslash is allowed.
// Empty when the path is malformed.
std::string NormalisedPath(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // With one trailing backslash gone, "Software\" passes as "Software", while "\Software" and
    // "A\\B" yield the empty string that OpenKey refuses.
    if (path.empty() || path.front() == '\\' || path.find("\\\\") != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return {};
    return std::string(path);
}

bool MakeFolders(const std::string& folder, mode_t mode) {
    // Creates each level from the top, as mkdir makes only one: "/a/b/c" gives "/a", "/a/b" and
    // "/a/b/c". Starting at 1 skips the root slash, and a level that exists already is no failure.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return ".";
}

} // namespace

RegistryFolders RegistryFolders::Default() {
    RegistryFolders folders;
    // XDG asks that a relative XDG_CONFIG_HOME be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = (config && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
    folders.currentUser = base + "/pelmora";
    folders.localMachine = "/etc/pelmora";
    return folders;
}

Registry::Registry(RegistryFolders folders) : folders_(std::move(folders)) {}

// Writes not committed by CloseKey are dropped here, so a caller that wants them kept must call it
// first.
Registry::~Registry() {
    Rollback();
    CloseDatabase();
}

void Registry::SetRootKey(RegistryRoot root) {
    if (root == root_) return;
    Rollback();
    CloseDatabase();
    currentKey_.clear();
    root_ = root;
}

bool Registry::OpenDatabase(bool create) {
    // A read-only connection serves lookups, but a request to create closes it and tries again for
    // write access.
    if (database_ && (writable_ || !create)) return true;
    CloseDatabase();
    const bool machine = root_ == RegistryRoot::LocalMachine;
    const std::string& folder = machine ? folders_.localMachine : folders_.currentUser;
    const std::string file = folder + "/" + kDatabaseName;
    if (create) MakeFolders(folder, machine ? 0755 : 0700);

    // Read-write when allowed; read-only (the machine's store for an ordinary user) otherwise.
    const int writeFlags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    for (int flags : {writeFlags, SQLITE_OPEN_READONLY}) {
        sqlite3* database = nullptr;
        // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so two threads must not use
        // one Registry at the same time.
        int result = sqlite3_open_v2(file.c_str(), &database, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(database, kBusyTimeoutMilliseconds);
            database_ = database;
            // SQLite falls back to read-only by itself when the file may not be written.
            writable_ = flags != SQLITE_OPEN_READONLY && sqlite3_db_readonly(database, "main") == 0;
            try {
                // Running the schema also makes SQLite read the file, which exposes one that is no
                // database; sqlite3_open_v2 alone can succeed on it.
                if (writable_) Execute(database_, kSchema);
                return true;
            } catch (const RegistryError&) {
                // Not a database, or a file this user may read but not write.
                CloseDatabase();
                // CloseDatabase has already closed this handle, so the close after this block must
                // be skipped.
                continue;
            }
        }
        sqlite3_close(database);
    }
    return false;
}

void Registry::CloseDatabase() noexcept {
    sqlite3_close(database_);
    database_ = nullptr;
    writable_ = false;
}

void Registry::BeginWrites() {
    if (inTransaction_) return;
    if (!writable_) throw RegistryError("registry store: the store cannot be written");
    // IMMEDIATE takes the write lock now, so that two writers queue on the busy time-out instead of
    // deadlocking when both try to upgrade a read lock.
    Execute(database_, "BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void Registry::Rollback() noexcept {
    if (!inTransaction_) return;
    // The result is ignored: SQLite may have rolled back by itself after an error, and then there
    // is nothing left to undo.
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

bool Registry::OpenKey(std::string_view path, bool create) {
    // Switching keys commits the previous key's writes; a failed commit throws from here, outside
    // the try block.
    if (HasCurrentKey()) CloseKey();
    std::string key = NormalisedPath(path);
    if (key.empty() || !OpenDatabase(create)) return false;
    try {
        {
            Statement exists(database_, "SELECT 1 FROM registry_keys WHERE path = ?1");
            if (exists.Bind(1, key).Step()) {
                currentKey_ = key;
                return true;
            }
        }
        if (!create) return false;
        BeginWrites();
        Statement insert(database_, "INSERT OR IGNORE INTO registry_keys(path) VALUES (?1)");
        // Adds a row for each ancestor and the key itself: "A\B\C" inserts "A", "A\B" and "A\B\C".
        // OR IGNORE passes over those already there.
        for (std::size_t slash = key.find('\\');; slash = key.find('\\', slash + 1)) {
            insert.Bind(1, std::string_view(key).substr(0, slash)).Step();
            insert.Reset();
            if (slash == std::string::npos) break;
        }
        currentKey_ = key;
        return true;
    } catch (const RegistryError&) {
        Rollback();
        return false;
    }
}

void Registry::CloseKey() {
    if (inTransaction_) {
        try {
            Execute(database_, "COMMIT");
        } catch (...) {
            // Ends the transaction and forgets the key before passing the error on, so the object
            // can open another key.
            Rollback();
            currentKey_.clear();
            throw;
        }
        inTransaction_ = false;
    }
    currentKey_.clear();
}

void Registry::WriteString(std::string_view name, std::string_view value) {
    if (!HasCurrentKey()) throw RegistryError("registry store: no key is open");
    BeginWrites();
    // The primary key ignores case, so writing "Width" replaces a value named "width" whole, its
    // kind included.
    Statement write(database_, "INSERT OR REPLACE INTO registry_values(key_path, name, kind, value) "
                               "VALUES (?1, ?2, ?3, ?4)");
    write.Bind(1, currentKey_).Bind(2, name).Bind(3, int64_t{kKindText}).BindBlob(4, value).Step();
}

void Registry::WriteInteger(std::string_view name, int32_t value) {
    if (!HasCurrentKey()) throw RegistryError("registry store: no key is open");
    BeginWrites();
    Statement write(database_, "INSERT OR REPLACE INTO registry_values(key_path, name, kind, value) "
                               "VALUES (?1, ?2, ?3, ?4)");
    // Widening keeps the sign: -1 is stored as -1, not 4294967295, and ReadInteger narrows it back
    // unchanged.
    write.Bind(1, currentKey_).Bind(2, name).Bind(3, int64_t{kKindInteger}).Bind(4, int64_t{value}).Step();
}

bool Registry::ValueExists(std::string_view name) {
    if (!HasCurrentKey()) throw RegistryError("registry store: no key is open");
    // Either kind counts, and a value written in the pending transaction is found too, since it is
    // the same connection.
    Statement read(database_, "SELECT 1 FROM registry_values WHERE key_path = ?1 AND name = ?2");
    return read.Bind(1, currentKey_).Bind(2, name).Step();
}

std::string Registry::ReadString(std::string_view name) {
    if (!HasCurrentKey()) throw RegistryError("registry store: no key is open");
    Statement read(database_, "SELECT kind, value FROM registry_values WHERE key_path = ?1 AND name = ?2");
    // A missing value reads as empty text, whereas ReadInteger throws; ValueExists tells missing
    // from empty.
    if (!read.Bind(1, currentKey_).Bind(2, name).Step()) return {};
    if (read.Integer(0) != kKindText)
        throw RegistryError("registry store: value " + std::string(name) + " is not text");
    return read.Bytes(1);
}

int32_t Registry::ReadInteger(std::string_view name) {
    if (!HasCurrentKey()) throw RegistryError("registry store: no key is open");
    Statement read(database_, "SELECT kind, value FROM registry_values WHERE key_path = ?1 AND name = ?2");
    if (!read.Bind(1, currentKey_).Bind(2, name).Step())
        throw RegistryError("registry store: value " + std::string(name) + " is missing");
    // The kind is checked first, as SQLite would otherwise convert a text value to some number
    // without complaint.
    if (read.Integer(0) != kKindInteger)
        throw RegistryError("registry store: value " + std::string(name) + " is not an integer");
    return static_cast<int32_t>(read.Integer(1));
}

} // namespace platform
